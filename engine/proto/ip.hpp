// The IPv4 packet on the wire, and the tunnels that carry one inside
// another.
#pragma once

#include <memory>
#include <optional>

#include "engine/proto/icmp.hpp"
#include "engine/proto/ospf.hpp"
#include "engine/proto/tcp.hpp"
#include "engine/proto/udp.hpp"

namespace velicora::engine {

enum class Tunnel : uint8_t { gre, ipip };
inline constexpr ValueName kTunnels[] = {{47, "gre", "GRE"}, {4, "ipip", "IPIP"}};

// The payload record sits under the field that `proto` names.
struct IpPacket {
  uint32_t src = 0, dst = 0;
  int ttl = 64;
  IpProto proto = IpProto::icmp;
  std::optional<Icmp> icmp;
  std::shared_ptr<const Udp> udp;
  std::shared_ptr<const Tcp> tcp;
  std::shared_ptr<const OspfMsg> ospf;
  std::optional<double> lat;  // extra one-way delay of satellite hops, ms
  Tunnel enc = Tunnel::gre;   // gre: how `inner` is carried
  std::shared_ptr<const IpPacket> inner;
};

inline constexpr ProtoName kIpName{"IPv4", "ip", "Internet Protocol versione 4"};
enum class IpF : uint8_t { src, dst, ttl, proto };
std::span<const WireField<IpPacket>> ipFields();

const char* ipLabel(const IpPacket& p);
std::string summIp(const IpPacket& p);
int ipSize(const IpPacket& p);
// "L3 IPv4" (or the title given, for a tunnel's inner packet) and the rows
// of what it carries.
void ipRows(const IpPacket& p, PduRows& rows, const char* title = "L3 IPv4");

}  // namespace velicora::engine
