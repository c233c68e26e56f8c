// The DHCP message on the wire (the behaviour is engine/dhcp.hpp).
#pragma once

#include <optional>

#include "engine/proto/field.hpp"

namespace velicora::engine {

struct IpPacket;

enum class DhcpOp : uint8_t { DISCOVER, OFFER, REQUEST, ACK };
inline constexpr ValueName kDhcpOps[] = {
    {1, "DISCOVER", "DISCOVER"}, {2, "OFFER", "OFFER"}, {3, "REQUEST", "REQUEST"}, {5, "ACK", "ACK"}};
// DISCOVER and REQUEST go from the client to the servers.
constexpr bool toServer(DhcpOp op) { return op == DhcpOp::DISCOVER || op == DhcpOp::REQUEST; }

struct DhcpMsg {
  DhcpOp op = DhcpOp::DISCOVER;
  Mac mac;                 // the card that asks
  Ip yip;                  // offered, requested or assigned
  std::optional<int> len;  // prefix length, in answers
  Ip gw, dns;
  Ip server;               // the answering server, or the chosen one
  Ip giaddr;               // the relay interface, when relayed
  bool operator==(const DhcpMsg&) const = default;
};

inline constexpr ProtoName kDhcpName{"DHCP", "dhcp", "Dynamic Host Configuration Protocol"};
enum class DhcpF : uint8_t { op, mac, yip, len, gw, dns, server, giaddr };
std::span<const WireField<DhcpMsg>> dhcpFields();
constexpr int kDhcpSize = 342;

std::string dhcpSumm(const IpPacket& p, const DhcpMsg& m);
void dhcpRows(const DhcpMsg& m, PduRows& rows);

}  // namespace velicora::engine
