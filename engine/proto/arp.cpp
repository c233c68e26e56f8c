/*
 * Describes ARP payloads for display: a field table, a one-line summary and a detail row. Both
 * texts format their values through the table by way of val, so addresses look the same in each.
 */
#include "engine/proto/arp.hpp"

namespace velicora::engine {

namespace {

using F = WireField<ArpPayload>;
// Same order as ArpF, which val and encArp use as an index.
constexpr F kFields[] = {
    {"op", "Operazione", "arp.opcode", FieldType::choice, kArpOps,
     [](const ArpPayload& a) { return FieldValue::pick(a.op); }},
    {"smac", "MAC di chi invia", nullptr, FieldType::mac, {}, [](const ArpPayload& a) { return FieldValue::of(a.smac); }},
    {"sip", "IP di chi invia", nullptr, FieldType::ipv4, {}, [](const ArpPayload& a) { return FieldValue::ip(a.sip); }},
    {"tmac", "MAC cercato", nullptr, FieldType::mac, {}, [](const ArpPayload& a) { return FieldValue::of(a.tmac); }},
    {"tip", "IP cercato", nullptr, FieldType::ipv4, {}, [](const ArpPayload& a) { return FieldValue::ip(a.tip); }},
};

std::string val(ArpF f, const ArpPayload& a) { return show<ArpPayload>(kFields, size_t(f), a); }

}  // namespace

std::span<const WireField<ArpPayload>> arpFields() { return kFields; }

// A request asks for `tip` and names `sip` as the one to answer; a reply states that `sip` is at
// `smac`.
std::string arpSumm(const ArpPayload& a) {
  if (a.op == ArpOp::req) return "Chi ha " + val(ArpF::tip, a) + "? Rispondere a " + val(ArpF::sip, a);
  return val(ArpF::sip, a) + " si trova a " + val(ArpF::smac, a);
}

// Unlike the summary, starts with the operation's name and gives the requester's MAC too.
void arpRows(const ArpPayload& a, PduRows& rows) {
  std::string op = val(ArpF::op, a);
  if (a.op == ArpOp::req)
    rows.push_back({kArpName.label, op + ": chi ha " + val(ArpF::tip, a) + "? Chiede " + val(ArpF::sip, a) + " (" +
                                        val(ArpF::smac, a) + ")"});
  else
    rows.push_back({kArpName.label, op + ": " + val(ArpF::sip, a) + " si trova a " + val(ArpF::smac, a)});
}

}  // namespace velicora::engine
