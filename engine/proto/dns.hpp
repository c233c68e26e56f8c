// The DNS message on the wire: a question, an answer (or its absence) and
// the dynamic update of home gateways.
#pragma once

#include <optional>

#include "engine/proto/field.hpp"

namespace velicora::engine {

struct IpPacket;

enum class DnsType : uint8_t { A, MX, AAAA };
inline constexpr ValueName kDnsTypes[] = {{1, "A", "A"}, {15, "MX", "MX"}, {28, "AAAA", "AAAA"}};

struct DnsMsg {
  int id = 0;
  std::string q;  // lower case, no final dot
  DnsType type = DnsType::A;
  bool resp = false;               // an answer; `ans` empty then means NXDOMAIN
  std::optional<std::string> ans;  // the record's value
  bool upd = false;                // a dynamic update: `ans` is the new address
  bool operator==(const DnsMsg&) const = default;
};

inline constexpr ProtoName kDnsName{"DNS", "dns", "Domain Name System"};
enum class DnsF : uint8_t { id, q, type, ans };
std::span<const WireField<DnsMsg>> dnsFields();
constexpr int kDnsSize = 110;

std::string dnsSumm(const IpPacket& p, const DnsMsg& m);
void dnsRows(const DnsMsg& m, PduRows& rows);

}  // namespace velicora::engine
