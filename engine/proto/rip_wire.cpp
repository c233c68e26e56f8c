/*
 * Writes a RIPv2 response as a 4-byte header and 20 bytes per route, so three routes take 64.
 */
#include <fmt/format.h>

#include "engine/proto/udp_wire.hpp"

namespace velicora::engine {

void encRip(Buf& b, const RipMsg& m) {
  b.grp(fmt::format("{}, versione 2 (risposta)", kRipName.title), [&] {
    b.f("Comando: 2 (risposta)", [&] { b.u8(2); });
    b.f("Versione: 2", [&] {
      b.u8(2);
      b.u16(0);
    });
    for (auto& r : m.routes)
      b.f(fmt::format("Rete {}/{}, metrica {}", I(r.net), r.len, r.metric), [&] {
        b.u16(2);
        b.u16(0);
        b.u32(r.net);
        b.u32(len2mask(r.len));
        // A next hop of zero tells the receiver to route through the sender.
        b.u32(0);
        b.u32(uint32_t(r.metric));
      });
  });
}

}  // namespace velicora::engine
