/*
 * Writes an OSPF message as bytes and labelled fields: a 24-byte header, then either the hello
 * body or the LSAs. Lengths and the message checksum are known only after the body exists, so they
 * start as zero and are patched afterwards. encOspf patches at absolute offsets, so it needs an
 * empty buffer, which encIp gives it.
 */
#include <fmt/format.h>

#include "engine/proto/ip_wire.hpp"

namespace velicora::engine {

namespace {

// The fixed part is 20 bytes and a neighbour adds 4, so a hello that has seen two routers is 24 +
// 20 + 8 = 52 bytes long.
void hello(Buf& b, const OspfMsg& m) {
  b.f("Maschera di rete: 255.255.255.0", [&] { b.u32(0xffffff00u); });
  b.f("Intervallo di Hello: 4 s", [&] { b.u16(4); });
  b.f("Opzioni: 0x02 (E)", [&] { b.u8(2); });
  b.f("Priorità: 1", [&] { b.u8(1); });
  b.f("Intervallo di morte: 16 s", [&] { b.u32(16); });
  b.f("Router designato: nessuno", [&] { b.u32(0); });
  b.f("Router designato di riserva: nessuno", [&] { b.u32(0); });
  for (uint32_t r : m.seen) b.f("Vicino visto: " + I(r), [&] { b.u32(r); });
}

void lsa(Buf& b, const OspfLsa& l) {
  int start = b.size();
  NodePath g = b.grp(fmt::format("Router-LSA di {}, sequenza {}", I(l.rid), l.seq), [&] {
    b.f("Età: 1 s", [&] { b.u16(1); });
    b.f("Opzioni: 0x02", [&] { b.u8(2); });
    b.f("Tipo: 1 (Router-LSA)", [&] { b.u8(1); });
    b.f("Link State ID: " + I(l.rid), [&] { b.u32(l.rid); });
    b.f("Router che annuncia: " + I(l.rid), [&] { b.u32(l.rid); });
    // Sequence numbers count up from 0x80000000, so 1 is written as 0x80000001. The sum is made in
    // 64 bits and then narrowed.
    uint32_t seq = uint32_t(0x80000000ll + l.seq);
    b.f("Sequenza: " + hx(seq), [&] { b.u32(seq); });
    b.f("Checksum (non calcolato)", [&] { b.u16(0); });
    b.f("", [&] { b.u16(0); });
    b.f("Flag: 0", [&] { b.u16(0); });
    // Links and networks share one count, which must match the 12-byte records written by the two
    // loops.
    size_t n = l.links.size() + l.nets.size();
    b.f(fmt::format("Collegamenti: {}", n), [&] { b.u16(uint32_t(n)); });
    for (auto& k : l.links)
      b.f(fmt::format("Punto-punto verso {}, costo {}", I(k.rid), k.cost), [&] {
        b.u32(k.rid);
        b.u32(0);
        b.u8(1);
        b.u8(0);
        b.u16(uint32_t(k.cost));
      });
    for (auto& k : l.nets)
      b.f(fmt::format("Rete {}/{}, costo {}", I(k.net), k.len, k.cost), [&] {
        b.u32(k.net);
        b.u32(len2mask(k.len));
        b.u8(3);
        b.u8(0);
        b.u16(uint32_t(k.cost));
      });
  });
  int len = b.size() - start;
  // The length sits 18 bytes into the LSA and is child 7 of its group. With one link and one
  // network it is 24 + 2 * 12 = 48.
  b.put16(start + 18, uint32_t(len));
  g.push_back(7);
  b.at(g).label = fmt::format("Lunghezza: {}", len);
}

}  // namespace

void encOspf(Buf& b, const OspfMsg& m) {
  auto t = ospfFields();
  auto lab = [&](OspfF f) { return std::string(t[size_t(f)].label) + ": "; };
  bool isHello = m.type == OspfType::hello;
  NodePath g = b.grp(std::string(kOspfName.title) + " · " + (isHello ? "Hello" : "Link State Update"), [&] {
    b.f("Versione: 2", [&] { b.u8(2); });
    b.f(isHello ? "Tipo: 1 (Hello)" : "Tipo: 4 (LS Update)", [&] { b.u8(isHello ? 1 : 4); });
    b.f("", [&] { b.u16(0); });
    b.f(lab(OspfF::rid) + I(m.rid), [&] { b.u32(m.rid); });
    b.f(fmt::format("{}{}", lab(OspfF::area), m.area), [&] { b.u32(m.area); });
    b.f("", [&] { b.u16(0); });
    b.f("Autenticazione: nessuna", [&] {
      b.u16(0);
      b.zero(8);
    });
    if (isHello) {
      hello(b, m);
    } else {
      b.f(fmt::format("{}{}", lab(OspfF::lsas), m.lsas.size()), [&] { b.u32(uint32_t(m.lsas.size())); });
      for (auto& l : m.lsas) lsa(b, l);
    }
  });
  int len = b.size();
  // The length goes in before the sum, because the sum covers it. The checksum field at offset 12
  // is still zero at that point.
  b.put16(2, uint32_t(len));
  uint16_t sum = csum(b.a, 0, size_t(len));
  b.put16(12, sum);
  // Children 2 and 5 are the length and the checksum; adding or moving a header field changes
  // these indexes.
  NodePath pl = g, pc = g;
  pl.push_back(2);
  pc.push_back(5);
  b.at(pl).label = fmt::format("Lunghezza: {}", len);
  b.at(pc).label = "Checksum: " + hx(sum);
}

}  // namespace velicora::engine
