/*
 * Gives the readable side of an IPv4 packet: its label, summary line, size and dialog rows. Each
 * function switches on the protocol and passes the payload to that protocol's own function, with a
 * fallback for a payload that is not set. Tunnels recurse into the inner packet, so nested ones
 * are described from the outside in.
 */
#include "engine/proto/ip.hpp"

#include <fmt/format.h>

namespace velicora::engine {

namespace {

using F = WireField<IpPacket>;
// Indexed by the IpF ordinal, so the order of the entries has to follow that enum.
constexpr F kFields[] = {
    {"src", "Sorgente", "ip.src", FieldType::ipv4, {}, [](const IpPacket& p) { return FieldValue::ip(p.src); }},
    {"dst", "Destinazione", "ip.dst", FieldType::ipv4, {}, [](const IpPacket& p) { return FieldValue::ip(p.dst); }},
    {"ttl", "Tempo di vita (TTL)", "ip.ttl", FieldType::num, {}, [](const IpPacket& p) { return FieldValue::num(p.ttl); }},
    {"proto", "Protocollo", "ip.proto", FieldType::choice, kIpProtos,
     [](const IpPacket& p) { return FieldValue::pick(p.proto); }},
};

std::string val(IpF f, const IpPacket& p) { return show<IpPacket>(kFields, size_t(f), p); }
std::string arrow(const IpPacket& p) { return val(IpF::src, p) + " → " + val(IpF::dst, p); }
const char* tunnelName(const IpPacket& p) { return nameOf(kTunnels, p.enc); }

}  // namespace

std::span<const WireField<IpPacket>> ipFields() { return kFields; }

// TCP and UDP may give a more specific label taken from their content; a tunnel is named after its
// encapsulation.
const char* ipLabel(const IpPacket& p) {
  switch (p.proto) {
    case IpProto::icmp: return kIcmpName.label;
    case IpProto::gre: return tunnelName(p);
    case IpProto::ospf: return kOspfName.label;
    case IpProto::tcp: return p.tcp ? tcpLabel(*p.tcp) : kTcpName.label;
    case IpProto::udp: return p.udp ? udpLabel(*p.udp) : kUdpName.label;
  }
  return "IP";
}

std::string summIp(const IpPacket& p) {
  switch (p.proto) {
    case IpProto::icmp:
      // The packet goes along with the message because the line also prints its addresses and TTL.
      if (p.icmp) return icmpSumm(p, *p.icmp);
      break;
    case IpProto::tcp:
      if (p.tcp) return tcpSumm(p, *p.tcp);
      break;
    case IpProto::udp:
      if (p.udp) return udpSumm(p, *p.udp);
      break;
    case IpProto::ospf:
      if (p.ospf) return ospfSumm(*p.ospf);
      break;
    case IpProto::gre:
      // The inner packet's whole summary is appended, so a tunnel inside a tunnel repeats this
      // prefix at each level; "?" stands in when there is no inner packet.
      return std::string("Tunnel ") + tunnelName(p) + " " + arrow(p) + " · all'interno: " +
             (p.inner ? summIp(*p.inner) : std::string("?"));
  }
  // Reached when the payload named by proto is not set: the protocol's key and the two addresses
  // are still shown.
  return std::string(keyOf(kIpProtos, p.proto)) + "  " + arrow(p);
}

int ipSize(const IpPacket& p) {
  switch (p.proto) {
    case IpProto::icmp: return kIcmpSize;
    // Each tunnel level adds 24 to the size of what it carries: an ICMP packet of 98 in one tunnel
    // counts as 122.
    case IpProto::gre: return 24 + (p.inner ? ipSize(*p.inner) : 0);
    case IpProto::tcp: return kTcpHeaderSize + (p.tcp ? p.tcp->len : 0);
    case IpProto::udp: return p.udp ? udpSize(*p.udp) : 110;
    case IpProto::ospf: return kOspfSize;
  }
  return 110;
}

void ipRows(const IpPacket& p, PduRows& rows, const char* title) {
  // Pushed before the payload's rows, so the dialog lists the layers from the outside in.
  rows.push_back({title, fmt::format("{} · TTL {}", arrow(p), p.ttl)});
  switch (p.proto) {
    case IpProto::icmp:
      if (p.icmp) icmpRows(*p.icmp, rows);
      break;
    case IpProto::tcp:
      if (p.tcp) tcpRows(*p.tcp, rows);
      break;
    case IpProto::udp:
      if (p.udp) udpRows(*p.udp, rows);
      break;
    case IpProto::ospf:
      if (p.ospf) ospfRows(*p.ospf, rows);
      break;
    case IpProto::gre:
      rows.push_back({tunnelName(p), "tunnel " + arrow(p)});
      // The different title keeps the inner IPv4 row apart from the outer one; its payload rows
      // follow from the same recursion.
      if (p.inner) ipRows(*p.inner, rows, "IPv4 interno");
      break;
  }
}

}  // namespace velicora::engine
