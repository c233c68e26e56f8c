/*
 * Lays out an ICMP message as bytes and labelled tree nodes. encIcmp writes the common header,
 * then either the echo fields with their data or, for an error, the quoted packet through quote.
 * Both write their checksum field as zero first and fill it in once the covered bytes exist.
 */
#include <fmt/format.h>

#include "engine/proto/ip_wire.hpp"

namespace velicora::engine {

namespace {

// Wire numbers and analyzer wording for each message kind; the rows must keep the order of
// IcmpType, whose ordinal selects them.
struct IcmpWire {
  int type, code;
  const char* name;
};
// Indexed by IcmpType.
constexpr IcmpWire kWire[] = {
    {8, 0, "Echo (ping) request"},
    {0, 0, "Echo (ping) reply"},
    {11, 0, "Time-to-live exceeded"},
    {3, 1, "Destination unreachable (host)"},
};

constexpr char kEchoData[] = "abcdefghijklmnopqrstuvwabcdefghi";

// The header of the packet that caused an error, as the error quotes it.
void quote(Buf& b, const IpPacket& p, const IcmpCause& o) {
  bool echo = o.proto == IpProto::icmp;
  b.grp("Intestazione del pacchetto che ha causato l'errore", [&] {
    // The quote sits inside a larger message, so its checksum offsets count from here and not from
    // the start of the buffer.
    int start = b.size();
    // The error travels back to the sender of the failed packet, so the error's destination is the
    // quoted source.
    b.f(fmt::format("IPv4: {} → {}", I(p.dst), I(o.dst)), [&] {
      b.u8(0x45);
      b.u8(0);
      // For an echo, 60 is 20 bytes of IPv4 header, 8 of ICMP header and 32 of data.
      b.u16(echo ? 60 : 40);
      b.u16(0);
      b.u16(0x4000);
      b.u8(1);
      b.u8(uint32_t(valueOf(kIpProtos, o.proto).code));
      b.u16(0);
      b.u32(p.dst);
      b.u32(o.dst);
    });
    // The checksum sits 10 bytes into the IPv4 header and covers its 20 bytes, still holding zero
    // in its own place at this point.
    b.put16(start + 10, csum(b.a, size_t(start), size_t(start) + 20));
    if (echo) {
      b.f(fmt::format("ICMP Echo: identificativo {}, sequenza {}", o.id, o.seq), [&] {
        b.u8(8);
        b.u8(0);
        b.u16(0);
        b.u16(uint32_t(o.id));
        b.u16(uint32_t(o.seq));
      });
    } else {
      const char* name = o.proto == IpProto::tcp ? "TCP" : "UDP";
      // Only the first 8 bytes after the IP header are quoted: two ports and 4 bytes left at zero.
      b.f(fmt::format("{}: porta {} → {}", name, o.sport, o.dport), [&] {
        b.u16(uint32_t(o.sport));
        b.u16(uint32_t(o.dport));
        b.zero(4);
      });
    }
  });
}

}  // namespace

// The buffer must be empty on entry: the checksum is taken from byte 0 and stored at byte 2.
void encIcmp(Buf& b, const IpPacket& p, const Icmp& c) {
  const IcmpWire& w = kWire[size_t(c.type)];
  bool err = c.type == IcmpType::ttl || c.type == IcmpType::unreach;
  auto t = icmpFields();
  auto lab = [&](IcmpF f) { return std::string(t[size_t(f)].label) + ": "; };
  NodePath g = b.grp(fmt::format("{} · {}", kIcmpName.title, w.name), [&] {
    b.f(fmt::format("{}{} ({})", lab(IcmpF::type), w.type, w.name), [&] { b.u8(uint32_t(w.type)); });
    b.f(fmt::format("Codice: {}", w.code), [&] { b.u8(uint32_t(w.code)); });
    // The label stays empty until the sum is known, then it is replaced through the node's path.
    b.f("", [&] { b.u16(0); });
    if (!err) {
      b.f(fmt::format("{}{} ({})", lab(IcmpF::id), c.id, hx(uint32_t(c.id))), [&] { b.u16(uint32_t(c.id)); });
      b.f(fmt::format("{}{}", lab(IcmpF::seq), c.seq), [&] { b.u16(uint32_t(c.seq)); });
      b.f("Dati (32 byte)", [&] { b.raw(std::string_view(kEchoData, 32)); });
    } else {
      b.f("Non usato", [&] { b.zero(4); });
      if (c.orig) quote(b, p, *c.orig);
    }
  });
  uint16_t sum = csum(b.a, 0, b.a.size());
  b.put16(2, sum);
  // Extends the group's path to its third child, the checksum after type and code. Adding or
  // moving a field before it means changing this index.
  g.push_back(2);
  b.at(g).label = fmt::format("Checksum: {} [corretto]", hx(sum));
}

}  // namespace velicora::engine
