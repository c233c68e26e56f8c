// UDP on the wire: ports and exactly one payload record.
#pragma once

#include <variant>

#include "engine/proto/dhcp.hpp"
#include "engine/proto/dns.hpp"
#include "engine/proto/radius.hpp"
#include "engine/proto/rip.hpp"

namespace velicora::engine {

struct IpPacket;

// The payload kinds, in the order of UdpPayload's alternatives.
enum class UdpKind : uint8_t { dhcp, dns, rip, radius };
using UdpPayload = std::variant<DhcpMsg, DnsMsg, RipMsg, RadiusMsg>;

struct Udp {
  int sport = 0, dport = 0;
  UdpPayload msg;
  UdpKind kind() const { return UdpKind(msg.index()); }
  const DhcpMsg* dhcp() const { return std::get_if<DhcpMsg>(&msg); }
  const DnsMsg* dns() const { return std::get_if<DnsMsg>(&msg); }
  const RipMsg* rip() const { return std::get_if<RipMsg>(&msg); }
  const RadiusMsg* radius() const { return std::get_if<RadiusMsg>(&msg); }
};

inline constexpr ProtoName kUdpName{"UDP", "udp", "User Datagram Protocol"};
enum class UdpF : uint8_t { sport, dport };
std::span<const WireField<Udp>> udpFields();

// The event-list label of the payload ("DHCP", "DNS", "RIP", "RADIUS").
const char* udpLabel(const Udp& u);
int udpSize(const Udp& u);
std::string udpSumm(const IpPacket& p, const Udp& u);
void udpRows(const Udp& u, PduRows& rows);

}  // namespace velicora::engine
