/*
 * Writes a configuration BPDU as bytes and labelled fields: the 3-byte LLC header, the 35-byte
 * BPDU and padding. Field labels come from bpduFields, while the timers are constants.
 */
#include "engine/proto/stp_wire.hpp"

#include <fmt/format.h>

namespace velicora::engine {

void encBpdu(Buf& b, const Bpdu& p) {
  b.grp("Logical-Link Control (LLC)", [&] {
    b.f("DSAP: Spanning Tree BPDU (0x42)", [&] { b.u8(0x42); });
    b.f("SSAP: Spanning Tree BPDU (0x42)", [&] { b.u8(0x42); });
    b.f("Controllo: trama non numerata (0x03)", [&] { b.u8(0x03); });
  });
  auto t = bpduFields();
  auto lab = [&](BpduF f) { return std::string(t[size_t(f)].label) + ": "; };
  // The priorities carry the system-id extension of VLAN 1.
  uint32_t rootP = p.rootPrio + 1, ownP = p.prio + 1;
  b.grp(kStpName.title, [&] {
    b.f("Identificativo del protocollo: 0", [&] { b.u16(0); });
    b.f("Versione: 0 (Spanning Tree 802.1D)", [&] { b.u8(0); });
    b.f("Tipo di BPDU: configurazione (0x00)", [&] { b.u8(0); });
    b.f("Flag: nessuno", [&] { b.u8(0); });
    // A bridge identifier is 8 bytes, priority then address. The default priority 32768 appears as
    // 32769.
    b.f(fmt::format("{}priorità {}, indirizzo {}", lab(BpduF::rootMac), rootP, p.rootMac.str()), [&] {
      b.u16(rootP);
      b.mac(p.rootMac);
    });
    b.f(fmt::format("{}{}", lab(BpduF::cost), p.cost), [&] { b.u32(p.cost); });
    b.f(fmt::format("{}priorità {}, indirizzo {}", lab(BpduF::mac), ownP, p.mac.str()), [&] {
      b.u16(ownP);
      b.mac(p.mac);
    });
    b.f(fmt::format("{}0x{:04x}", lab(BpduF::port), p.port), [&] { b.u16(uint32_t(p.port)); });
    // Times are in units of 1/256 s, so 256 means one second. A cost of zero gives age 0 and any
    // other cost gives 1, however many bridges lie between.
    b.f(fmt::format("Età del messaggio: {} s", p.cost ? 1 : 0), [&] { b.u16(p.cost ? 256 : 0); });
    b.f("Età massima: 20 s", [&] { b.u16(20 * 256); });
    b.f("Intervallo di hello: 2 s", [&] { b.u16(2 * 256); });
    b.f("Ritardo di inoltro: 15 s", [&] { b.u16(15 * 256); });
  });
  // 3 + 35 + 8 = 46 bytes, the smallest Ethernet payload.
  b.f("Riempimento fino alla lunghezza minima", [&] { b.zero(8); });
}

}  // namespace velicora::engine
