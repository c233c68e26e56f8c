/*
 * Converts IPv4 addresses, prefix lengths and MAC addresses between text and numbers. The parsers
 * return nullopt on malformed text instead of throwing, and an IPv4 value holds its first octet in
 * the top byte. parseCidr builds on ip2int, and mask2len checks its own count against len2mask.
 */
#include "engine/addr.hpp"

#include <fmt/format.h>

namespace velicora::engine {

std::optional<uint32_t> ip2int(std::string_view s) {
  uint32_t out = 0;
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    unsigned v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      v = v * 10 + unsigned(s[i] - '0');
      // Stops at a fourth digit, so v cannot overflow. Leading zeros are read as decimal: "010"
      // gives 10.
      if (i - start >= 3) return std::nullopt;
      ++i;
    }
    size_t digits = i - start;
    if (digits == 0 || digits > 3 || v > 255) return std::nullopt;
    out = (out << 8) | v;
    ++parts;
    if (i == s.size()) break;
    if (s[i] != '.' || parts == 4) return std::nullopt;
    ++i;
  }
  if (parts != 4) return std::nullopt;
  return out;
}

std::string I(uint32_t ip) {
  return fmt::format("{}.{}.{}.{}", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
}

std::string I(Ip ip) { return ip ? I(*ip) : std::string(); }

uint32_t len2mask(int len) {
  // Zero is handled apart because shifting a 32-bit value by 32 is undefined; 24 gives 0xffffff00.
  if (len <= 0) return 0;
  if (len >= 32) return 0xffffffffu;
  return 0xffffffffu << (32 - len);
}

std::optional<int> mask2len(uint32_t mask) {
  int len = 0;
  while (len < 32 && (mask & (0x80000000u >> len))) ++len;
  if (len2mask(len) != mask) return std::nullopt;
  return len;
}

std::optional<Cidr> parseCidr(std::string_view s) {
  auto slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto ip = ip2int(s.substr(0, slash));
  auto n = s.substr(slash + 1);
  if (!ip || n.empty() || n.size() > 2) return std::nullopt;
  int len = 0;
  for (char c : n) {
    if (c < '0' || c > '9') return std::nullopt;
    len = len * 10 + (c - '0');
  }
  if (len > 32) return std::nullopt;
  return Cidr{*ip, len};
}

std::string Mac::str() const {
  return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", b[0], b[1], b[2], b[3], b[4], b[5]);
}

bool Mac::isBroadcast() const { return *this == BCAST; }

std::optional<Mac> Mac::parse(std::string_view s) {
  if (s.size() != 17) return std::nullopt;
  Mac m;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < 6; ++i) {
    int hi = hex(s[i * 3]), lo = hex(s[i * 3 + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    if (i < 5 && s[i * 3 + 2] != ':') return std::nullopt;
    m.b[i] = uint8_t(hi * 16 + lo);
  }
  return m;
}

Mac mkMac(int id, int index) {
  // Ids that differ by a multiple of 65536 give the same bytes; id 258 with index 3 gives
  // 02:00:5e:01:02:03.
  return Mac{{0x02, 0x00, 0x5e, uint8_t((id >> 8) & 255), uint8_t(id & 255), uint8_t(index & 255)}};
}

}  // namespace velicora::engine
