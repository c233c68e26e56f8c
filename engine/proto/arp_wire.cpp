/*
 * Encodes an ARP payload field by field in wire order, pairing each write with its label;
 * reordering the calls would change the packet.
 */
#include "engine/proto/arp_wire.hpp"

#include <fmt/format.h>

namespace velicora::engine {

void encArp(Buf& b, const ArpPayload& a) {
  auto t = arpFields();
  auto lab = [&](ArpF f) { return std::string(t[size_t(f)].label) + ": "; };
  const ValueName& op = valueOf(kArpOps, a.op);
  b.grp(fmt::format("{} ({})", kArpName.title, op.name), [&] {
    b.f("Hardware: Ethernet (1)", [&] { b.u16(1); });
    b.f("Protocollo: IPv4 (0x0800)", [&] { b.u16(0x0800); });
    b.f("Lunghezze: 6 e 4", [&] {
      b.u8(6);
      b.u8(4);
    });
    // Writes the table's code, not the enum value: `req` is 0 in ArpOp but 1 on the wire.
    b.f(fmt::format("{}{} ({})", lab(ArpF::op), op.name, op.code), [&] { b.u16(uint32_t(op.code)); });
    b.f(lab(ArpF::smac) + a.smac.str(), [&] { b.mac(a.smac); });
    b.f(lab(ArpF::sip) + I(a.sip), [&] { b.u32(a.sip); });
    // A request has no `tmac`, so the label shows a default Mac.
    b.f(lab(ArpF::tmac) + a.tmac.value_or(Mac{}).str(), [&] { b.mac(a.tmac); });
    b.f(lab(ArpF::tip) + I(a.tip), [&] { b.u32(a.tip); });
  });
}

}  // namespace velicora::engine
