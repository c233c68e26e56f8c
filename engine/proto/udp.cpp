/*
 * Describes a UDP datagram to the rest of the program: a table of its two ports as displayable
 * fields, then label, size, summary and detail rows. Whatever depends on the payload is settled by
 * visiting the variant, which hands over to the DHCP, DNS, RIP or RADIUS counterpart. Nothing here
 * keeps state.
 */
#include "engine/proto/udp.hpp"

#include "engine/proto/ip.hpp"

namespace velicora::engine {

namespace {

using F = WireField<Udp>;
// Indexed by casting UdpF to size_t, so the entries must stay in the enum's order: sport at 0,
// dport at 1.
constexpr F kFields[] = {
    {"sport", "Porta sorgente", "udp.srcport", FieldType::num, {}, [](const Udp& u) { return FieldValue::num(u.sport); }},
    {"dport", "Porta di destinazione", "udp.dstport", FieldType::num, {},
     [](const Udp& u) { return FieldValue::num(u.dport); }},
};

}  // namespace

std::span<const WireField<Udp>> udpFields() { return kFields; }

// The visit has no catch-all lambda, so a new alternative in UdpPayload stops the build here until
// it gets a label.
const char* udpLabel(const Udp& u) {
  return std::visit(Overload{[](const DhcpMsg&) { return kDhcpName.label; }, [](const DnsMsg&) { return kDnsName.label; },
                          [](const RipMsg&) { return kRipName.label; }, [](const RadiusMsg&) { return kRadiusName.label; }},
                    u.msg);
}

int udpSize(const Udp& u) {
  return std::visit(Overload{[](const DhcpMsg&) { return kDhcpSize; }, [](const DnsMsg&) { return kDnsSize; },
                          [](const RipMsg&) { return kRipSize; }, [](const RadiusMsg&) { return kRadiusSize; }},
                    u.msg);
}

std::string udpSumm(const IpPacket& p, const Udp& u) {
  return std::visit(Overload{[&](const DhcpMsg& m) { return dhcpSumm(p, m); }, [&](const DnsMsg& m) { return dnsSumm(p, m); },
                          [&](const RipMsg& m) { return ripSumm(p, m); },
                             [&](const RadiusMsg& m) { return radiusSumm(p, m); }},
                    u.msg);
}

// Appends the port row before the payload's rows, so the list reads from outer to inner layer.
void udpRows(const Udp& u, PduRows& rows) {
  rows.push_back({std::string("L4 ") + kUdpName.label, "porta " + show<Udp>(kFields, size_t(UdpF::sport), u) + " → " +
                                                           show<Udp>(kFields, size_t(UdpF::dport), u)});
  std::visit(Overload{[&](const DhcpMsg& m) { dhcpRows(m, rows); }, [&](const DnsMsg& m) { dnsRows(m, rows); },
                   [&](const RipMsg& m) { ripRows(m, rows); },
                      [&](const RadiusMsg& m) { radiusRows(m, rows); }},
             u.msg);
}

}  // namespace velicora::engine
