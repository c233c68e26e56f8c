/*
 * Lays out an IPv4 packet as a 20-byte header followed by the payload that `proto` selects. encIp
 * encodes the payload into a buffer of its own first, since the header needs its size, and merges
 * it in last. For a tunnel, encGre calls encIp again on the inner packet, handing down the nested
 * state, so the recursion is as deep as the tunnels.
 */
#include "engine/proto/ip_wire.hpp"

#include <fmt/format.h>

namespace velicora::engine {

namespace {

std::string protoName(const IpPacket& p) {
  if (p.proto == IpProto::gre) return p.enc == Tunnel::gre ? "GRE (47)" : "IP in IP (4)";
  return fmt::format("{} ({})", nameOf(kIpProtos, p.proto), valueOf(kIpProtos, p.proto).code);
}

// IP in IP adds no bytes here: the inner header follows the outer one directly. GRE puts 4 bytes
// in between.
void encGre(Buf& b, const IpPacket& p, const WireState* st) {
  const WireState* in = st ? st->inner.get() : nullptr;
  if (p.enc == Tunnel::gre)
    b.grp("Generic Routing Encapsulation (IP)", [&] {
      b.f("Flag e versione: 0x0000", [&] { b.u16(0); });
      b.f("Protocollo trasportato: IPv4 (0x0800)", [&] { b.u16(0x0800); });
    });
  if (p.inner) encIp(b, *p.inner, in);
}

}  // namespace

int ipProtoNum(const IpPacket& p) {
  if (p.proto == IpProto::gre) return p.enc == Tunnel::gre ? 47 : 4;
  return valueOf(kIpProtos, p.proto).code;
}

void encIp(Buf& b, const IpPacket& p, const WireState* st) {
  // If the record that `proto` names is absent, this stays empty and the total length is 20.
  Buf l4;
  switch (p.proto) {
    case IpProto::icmp:
      if (p.icmp) encIcmp(l4, p, *p.icmp);
      break;
    case IpProto::tcp:
      if (p.tcp) encTcp(l4, p, *p.tcp, st);
      break;
    case IpProto::udp:
      if (p.udp) encUdp(l4, p, *p.udp);
      break;
    case IpProto::ospf:
      if (p.ospf) encOspf(l4, *p.ospf);
      break;
    case IpProto::gre: encGre(l4, p, st); break;
  }
  auto t = ipFields();
  auto lab = [&](IpF f) { return std::string(t[size_t(f)].label) + ": "; };
  int start = b.size();
  int total = 20 + l4.size();
  int id = st && st->ipid ? *st->ipid : 0;
  NodePath g = b.grp(fmt::format("{}, sorgente {}, destinazione {}", kIpName.title, I(p.src), I(p.dst)), [&] {
    b.f("Versione 4 · intestazione di 20 byte", [&] { b.u8(0x45); });
    b.f("Servizi differenziati: 0x00", [&] { b.u8(0); });
    b.f(fmt::format("Lunghezza totale: {}", total), [&] { b.u16(uint32_t(total)); });
    b.f(fmt::format("Identificativo: {} (simulato)", hx(uint32_t(id))), [&] { b.u16(uint32_t(id)); });
    b.f("Flag: non frammentare · scostamento 0", [&] { b.u16(0x4000); });
    b.f(fmt::format("{}{}", lab(IpF::ttl), p.ttl), [&] { b.u8(uint32_t(p.ttl)); });
    b.f(lab(IpF::proto) + protoName(p), [&] { b.u8(uint32_t(ipProtoNum(p))); });
    // Checksum slot at offset 10, zero while the sum is taken. It is child 7 of the group, and its
    // label is filled in below.
    b.f("", [&] { b.u16(0); });
    b.f(lab(IpF::src) + I(p.src), [&] { b.u32(p.src); });
    b.f(lab(IpF::dst) + I(p.dst), [&] { b.u32(p.dst); });
  });
  // Covers the header alone, so it can be computed before the payload is merged.
  uint16_t c = csum(b.a, size_t(start), size_t(start) + 20);
  b.put16(start + 10, c);
  g.push_back(7);
  b.at(g).label = fmt::format("Checksum dell'intestazione: {} [corretto]", hx(c));
  b.merge(std::move(l4));
}

}  // namespace velicora::engine
