/*
 * Encodes a UDP datagram as bytes with a labelled field tree. The payload is built first in its
 * own buffer because the length field needs its size; it is merged behind the header, and the
 * checksum is filled in last.
 */
#include <fmt/format.h>

#include "engine/proto/ip_wire.hpp"
#include "engine/proto/udp_wire.hpp"

namespace velicora::engine {

void encUdp(Buf& b, const IpPacket& p, const Udp& u) {
  Buf pay;
  std::visit(Overload{[&](const DhcpMsg& m) { encDhcp(pay, m); }, [&](const DnsMsg& m) { encDns(pay, m); },
                      [&](const RipMsg& m) { encRip(pay, m); }, [&](const RadiusMsg& m) { encRadius(pay, m); }},
             u.msg);
  auto t = udpFields();
  auto lab = [&](UdpF f) { return std::string(t[size_t(f)].label) + ": "; };
  int len = 8 + pay.size();
  NodePath g = b.grp(fmt::format("{}, porta {} → {}", kUdpName.title, u.sport, u.dport), [&] {
    b.f(fmt::format("{}{}", lab(UdpF::sport), u.sport), [&] { b.u16(uint32_t(u.sport)); });
    b.f(fmt::format("{}{}", lab(UdpF::dport), u.dport), [&] { b.u16(uint32_t(u.dport)); });
    b.f(fmt::format("Lunghezza: {}", len), [&] { b.u16(uint32_t(len)); });
    b.f("", [&] { b.u16(0); });
  });
  b.merge(std::move(pay));
  // Computed while the checksum field still holds 0; 17 is UDP's protocol number.
  uint16_t sum = csum(b.a, 0, b.a.size(), pseudo(p.src, p.dst, 17, len));
  // Zero means "no checksum" in UDP.
  if (sum == 0) sum = 0xffff;
  b.put16(6, sum);
  // Child 3 of the header group is the checksum, unlabelled until its value is known.
  g.push_back(3);
  b.at(g).label = fmt::format("Checksum: {} [corretto]", hx(sum));
}

}  // namespace velicora::engine
