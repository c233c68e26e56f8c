/*
 * Turns a DHCP message into the text that the event list and the PDU dialog show. A constant table
 * gives every field a label, a type and a getter; val picks an entry by its DhcpF ordinal and
 * formats it through the shared show. The wire encoder borrows its labels from the same table
 * through dhcpFields.
 */
#include "engine/proto/dhcp.hpp"

#include "engine/proto/ip.hpp"

namespace velicora::engine {

namespace {

using F = WireField<DhcpMsg>;
// Entries stand in the order of DhcpF, because the enum's ordinal is the index: yip is 2, so it
// has to stay third. An unset optional member gives an unset FieldValue, which prints as an empty
// string.
constexpr F kFields[] = {
    {"op", "Opzione 53 · tipo di messaggio DHCP", "dhcp", FieldType::choice, kDhcpOps,
     [](const DhcpMsg& m) { return FieldValue::pick(m.op); }},
    {"mac", "Indirizzo MAC del client", nullptr, FieldType::mac, {}, [](const DhcpMsg& m) { return FieldValue::of(m.mac); }},
    {"yip", "Indirizzo offerto al client", nullptr, FieldType::ipv4, {}, [](const DhcpMsg& m) { return FieldValue::ip(m.yip); }},
    {"len", "Opzione 1 · maschera", nullptr, FieldType::num, {},
     [](const DhcpMsg& m) { return m.len ? FieldValue::num(*m.len) : FieldValue{}; }},
    {"gw", "Opzione 3 · gateway", nullptr, FieldType::ipv4, {}, [](const DhcpMsg& m) { return FieldValue::ip(m.gw); }},
    {"dns", "Opzione 6 · server DNS", nullptr, FieldType::ipv4, {}, [](const DhcpMsg& m) { return FieldValue::ip(m.dns); }},
    {"server", "Indirizzo del server", nullptr, FieldType::ipv4, {}, [](const DhcpMsg& m) { return FieldValue::ip(m.server); }},
    {"giaddr", "Indirizzo del relay (giaddr)", nullptr, FieldType::ipv4, {},
     [](const DhcpMsg& m) { return FieldValue::ip(m.giaddr); }},
};

std::string val(DhcpF f, const DhcpMsg& m) { return show<DhcpMsg>(kFields, size_t(f), m); }

// The address with its prefix length when the message has one.
std::string addrLen(const DhcpMsg& m) {
  std::string s = val(DhcpF::yip, m);
  if (m.len) s += "/" + val(DhcpF::len, m);
  return s;
}

}  // namespace

std::span<const WireField<DhcpMsg>> dhcpFields() { return kFields; }

std::string dhcpSumm(const IpPacket& p, const DhcpMsg& m) {
  std::string s = "DHCP " + val(DhcpF::op, m);
  // A relay address marks a forwarded message, and just then the packet's own source and
  // destination join the line.
  if (m.giaddr) s += " · inoltrato (relay " + val(DhcpF::giaddr, m) + ")  " + I(p.src) + " → " + I(p.dst);
  // When the message carries no address, the client's MAC tells whose message it is.
  if (m.yip) s += "  indirizzo " + addrLen(m);
  else s += "  client " + val(DhcpF::mac, m);
  return s;
}

void dhcpRows(const DhcpMsg& m, PduRows& rows) {
  std::string v = val(DhcpF::op, m) + " · client " + val(DhcpF::mac, m);
  if (m.yip) v += " · indirizzo " + addrLen(m);
  if (m.gw) v += " · gateway " + val(DhcpF::gw, m);
  if (m.dns) v += " · DNS " + val(DhcpF::dns, m);
  rows.push_back({kDhcpName.label, v});
}

}  // namespace velicora::engine
