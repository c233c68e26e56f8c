// The IPv4 packet as bytes and fields, with what it carries: ICMP, TCP,
// UDP, OSPF, or a tunnel's inner packet.
#pragma once

#include "engine/proto/buf.hpp"
#include "engine/proto/ip.hpp"

namespace velicora::engine {

// The protocol number on the wire (a tunnel: 47 GRE, 4 IP in IP).
int ipProtoNum(const IpPacket& p);
// `st` is the reconstructed state of the record, or nullptr.
void encIp(Buf& b, const IpPacket& p, const WireState* st);

// The layouts of what an IPv4 packet carries, each in its unit's _wire file.
void encIcmp(Buf& b, const IpPacket& p, const Icmp& c);
void encTcp(Buf& b, const IpPacket& p, const Tcp& t, const WireState* st);
void encUdp(Buf& b, const IpPacket& p, const Udp& u);
void encOspf(Buf& b, const OspfMsg& m);

}  // namespace velicora::engine
