// Address values: IPv4 as 32-bit integers inside, MAC as six bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velicora::engine {

// An IPv4 address; "no address" is nullopt.
using Ip = std::optional<uint32_t>;

std::optional<uint32_t> ip2int(std::string_view s);
// Dotted quad, or the empty string for no address.
std::string I(Ip ip);
std::string I(uint32_t ip);
uint32_t len2mask(int len);
std::optional<int> mask2len(uint32_t mask);
inline uint32_t netOf(uint32_t ip, int len) { return ip & len2mask(len); }

struct Cidr {
  uint32_t ip;
  int len;
  bool operator==(const Cidr&) const = default;
};
std::optional<Cidr> parseCidr(std::string_view s);

struct Mac {
  std::array<uint8_t, 6> b{};
  bool operator==(const Mac& o) const { return b == o.b; }
  bool operator<(const Mac& o) const { return b < o.b; }
  std::string str() const;  // lower case, colon separated
  bool isBroadcast() const;
  bool isMulticast() const { return b[0] & 1; }
  static std::optional<Mac> parse(std::string_view s);
};

inline constexpr Mac BCAST{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};

// Every MAC the system assigns: 02:00:5e, the device id's two low bytes,
// the interface index.
Mac mkMac(int id, int index);

struct MacHash {
  size_t operator()(const Mac& m) const noexcept {
    uint64_t v = 0;
    for (auto x : m.b) v = (v << 8) | x;
    return std::hash<uint64_t>{}(v);
  }
};

}  // namespace velicora::engine
