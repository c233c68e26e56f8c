/*
 * Lays out a DHCP message as bytes and, in the same pass, as labelled nodes of the analyzer's
 * tree. The fixed part comes first, 240 bytes up to and including the magic cookie, then the
 * options, closed by code 255. Whether the message goes to the server or to the client decides
 * which addresses sit in the fixed part and which options follow.
 */
#include <fmt/format.h>

#include "engine/proto/udp_wire.hpp"

namespace velicora::engine {

void encDhcp(Buf& b, const DhcpMsg& m) {
  auto t = dhcpFields();
  auto lab = [&](DhcpF f) { return std::string(t[size_t(f)].label) + ": "; };
  bool client = toServer(m.op);
  const ValueName& op = valueOf(kDhcpOps, m.op);
  // Builds the data in a scratch buffer first, since the length byte precedes it and is known only
  // once the data is complete. An address option 54 thus becomes 54, 4 and the four address bytes.
  auto opt = [&](std::string label, int code, auto&& data) {
    b.f(std::move(label), [&] {
      Buf d;
      data(d);
      b.u8(uint32_t(code));
      b.u8(uint32_t(d.size()));
      b.raw(d.a);
    });
  };
  auto ipOpt = [&](std::string label, int code, uint32_t v) {
    opt(std::move(label), code, [&](Buf& d) { d.u32(v); });
  };
  // A client's message leaves both header addresses at zero; the address and server it asks for
  // travel in options 50 and 54 of a REQUEST instead.
  uint32_t yip = client ? 0 : m.yip.value_or(0);
  uint32_t srv = client ? 0 : m.server.value_or(0);
  int hops = m.giaddr ? 1 : 0;
  b.grp(fmt::format("{} ({})", kDhcpName.title, op.name), [&] {
    b.f(client ? "Tipo di messaggio: richiesta (1)" : "Tipo di messaggio: risposta (2)", [&] { b.u8(client ? 1 : 2); });
    b.f(fmt::format("Hardware: Ethernet, indirizzo di 6 byte · salti: {}", hops), [&] {
      b.u8(1);
      b.u8(6);
      b.u8(uint32_t(hops));
    });
    // Derived from the client's MAC, so every message with the same MAC carries the same
    // transaction number without any stored state.
    uint32_t xid = fnv(m.mac.str());
    b.f("Identificativo della transazione: " + hx(xid, 8), [&] { b.u32(xid); });
    b.f("Secondi: 0 · flag: broadcast", [&] {
      b.u16(0);
      b.u16(0x8000);
    });
    b.f("Indirizzo attuale del client: 0.0.0.0", [&] { b.u32(0); });
    b.f(lab(DhcpF::yip) + I(yip), [&] { b.u32(yip); });
    b.f(lab(DhcpF::server) + I(srv), [&] { b.u32(srv); });
    b.f(lab(DhcpF::giaddr) + I(m.giaddr.value_or(0)), [&] { b.u32(m.giaddr.value_or(0)); });
    // The hardware address field is 16 bytes wide: 6 for the MAC and 10 of filler.
    b.f(lab(DhcpF::mac) + m.mac.str(), [&] {
      b.mac(m.mac);
      b.zero(10);
    });
    b.f("Nome del server e file di avvio: non usati", [&] { b.zero(192); });
    b.f("Magic cookie: DHCP", [&] { b.u32(0x63825363); });
    // Writes the wire code from the value table, not the enum's ordinal: ACK is ordinal 3 but goes
    // out as 5.
    opt(lab(DhcpF::op) + op.name, 53, [&](Buf& d) { d.u8(uint32_t(op.code)); });
    if (m.op == DhcpOp::REQUEST) {
      if (m.yip) ipOpt("Opzione 50 · indirizzo richiesto: " + I(*m.yip), 50, *m.yip);
      if (m.server) ipOpt("Opzione 54 · server scelto: " + I(*m.server), 54, *m.server);
    } else if (!client) {
      if (m.server) ipOpt("Opzione 54 · identificativo del server: " + I(*m.server), 54, *m.server);
      opt("Opzione 51 · durata del prestito: 1 giorno", 51, [&](Buf& d) { d.u32(86400); });
      // The record keeps a prefix length while the option wants a mask, so 24 is written as
      // 255.255.255.0.
      if (m.len) ipOpt(lab(DhcpF::len) + I(len2mask(*m.len)), 1, len2mask(*m.len));
      if (m.gw) ipOpt(lab(DhcpF::gw) + I(*m.gw), 3, *m.gw);
      if (m.dns) ipOpt(lab(DhcpF::dns) + I(*m.dns), 6, *m.dns);
    }
    b.f("Opzione 255 · fine", [&] { b.u8(255); });
  });
}

}  // namespace velicora::engine
