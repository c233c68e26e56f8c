/*
 * Turns an ICMP message into the text that the event list and the PDU dialog show. Simple values
 * go through a field table indexed by IcmpF, shared with the wire encoder for its labels, while
 * the packet quoted by an error is formatted by hand in icmpRows.
 */
#include "engine/proto/icmp.hpp"

#include <fmt/format.h>

#include "engine/proto/ip.hpp"

namespace velicora::engine {

namespace {

using F = WireField<Icmp>;
// The order has to match IcmpF, because val uses the ordinal as the index.
constexpr F kFields[] = {
    {"type", "Tipo", "icmp.type", FieldType::choice, kIcmpTypes, [](const Icmp& c) { return FieldValue::pick(c.type); }},
    {"id", "Identificativo", nullptr, FieldType::num, {}, [](const Icmp& c) { return FieldValue::num(c.id); }},
    {"seq", "Numero di sequenza", nullptr, FieldType::num, {}, [](const Icmp& c) { return FieldValue::num(c.seq); }},
};

std::string val(IcmpF f, const Icmp& c) { return show<Icmp>(kFields, size_t(f), c); }

std::string upper(std::string s) {
  for (auto& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

std::span<const WireField<Icmp>> icmpFields() { return kFields; }

std::string icmpSumm(const IpPacket& p, const Icmp& c) {
  return fmt::format("{}  {} → {}  TTL {}", val(IcmpF::type, c), I(p.src), I(p.dst), p.ttl);
}

void icmpRows(const Icmp& c, PduRows& rows) {
  std::string v = val(IcmpF::type, c);
  // With a quoted packet the row describes that packet, not the message's own id and sequence. An
  // echo is recognised by its sequence, TCP and UDP by the destination port.
  if (c.orig) {
    const IcmpCause& o = *c.orig;
    if (o.proto == IpProto::icmp)
      v += fmt::format(" · riferito alla sequenza {} verso {}", o.seq, I(o.dst));
    else
      v += fmt::format(" · riferito al segmento {} verso {}:{}", upper(keyOf(kIpProtos, o.proto)), I(o.dst), o.dport);
  } else {
    v += fmt::format(" · id {}, sequenza {}", c.id, c.seq);
  }
  rows.push_back({kIcmpName.label, v});
}

}  // namespace velicora::engine
