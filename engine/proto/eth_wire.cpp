/*
 * Builds the bytes and field tree of a whole Ethernet frame. encFrame writes the addresses and the
 * type, then the VLAN tag if there is one, hands the payload to the encoder for its kind, and pads
 * short frames. The buffer must be empty on entry, since the padding is worked out from its total
 * size.
 */
#include "engine/proto/eth_wire.hpp"

#include <fmt/format.h>

#include "engine/proto/arp_wire.hpp"
#include "engine/proto/ip_wire.hpp"
#include "engine/proto/stp_wire.hpp"

namespace velicora::engine {

namespace {

// The Ethernet minimum of 64 bytes less the 4-byte frame check sequence, which is not written
// here.
constexpr int kMinFrame = 60;

const char* typeName(const Frame& fr) {
  switch (fr.type) {
    case FrameType::arp: return "ARP (0x0806)";
    case FrameType::stp: return "lunghezza 38: frame 802.3 con intestazione LLC";
    case FrameType::ip: break;
  }
  return "IPv4 (0x0800)";
}

}  // namespace

int ethType(const Frame& fr) {
  switch (fr.type) {
    case FrameType::arp: return 0x0806;
    // For 802.3 frames this field holds the payload's length; receivers tell the two uses apart by
    // value, as EtherTypes start at 0x0600.
    case FrameType::stp: return 38;
    case FrameType::ip: break;
  }
  return 0x0800;
}

void encFrame(Buf& b, const Frame& fr, const WireState* st) {
  // Frames flagged noAddr show all-zero addresses in both the labels and the bytes.
  Mac src = fr.noAddr ? Mac{} : fr.src, dst = fr.noAddr ? Mac{} : fr.dst;
  const char* head = fr.type == FrameType::stp ? "IEEE 802.3 Ethernet" : kEthName.title;
  b.grp(fmt::format("{}, sorgente {}, destinazione {}", head, src.str(), dst.str()), [&] {
    b.f("Destinazione: " + dst.str() + (dst.isBroadcast() ? " (broadcast)" : ""), [&] { b.mac(dst); });
    b.f("Sorgente: " + src.str(), [&] { b.mac(src); });
    // With a tag, 0x8100 takes the place of the type and the real one follows the tag, making the
    // header 18 bytes instead of 14.
    if (fr.vlan) b.f("Tipo: 802.1Q, frame con etichetta VLAN (0x8100)", [&] { b.u16(0x8100); });
    else b.f(std::string("Tipo: ") + typeName(fr), [&] { b.u16(uint32_t(ethType(fr))); });
  });
  if (fr.vlan)
    b.grp(fmt::format("802.1Q Virtual LAN, ID {}", *fr.vlan), [&] {
      // The VLAN ID has the low 12 bits; the mask keeps the priority bits above it at zero.
      b.f(fmt::format("Priorità 0 · ID della VLAN: {}", *fr.vlan), [&] { b.u16(uint32_t(*fr.vlan) & 0xfff); });
      b.f(std::string("Tipo: ") + typeName(fr), [&] { b.u16(uint32_t(ethType(fr))); });
    });
  switch (fr.type) {
    case FrameType::arp:
      if (fr.arp) encArp(b, *fr.arp);
      break;
    case FrameType::stp:
      if (fr.stp) encBpdu(b, *fr.stp);
      break;
    case FrameType::ip:
      if (fr.ip) encIp(b, *fr.ip, st);
      break;
  }
  // Runs after the payload so that its size is known: a frame of 42 bytes gets 18 zeros, one of 60
  // or more gets none.
  if (b.size() < kMinFrame) {
    int n = kMinFrame - b.size();
    b.f(fmt::format("Riempimento fino a 60 byte ({})", n), [&] { b.zero(n); });
  }
}

}  // namespace velicora::engine
