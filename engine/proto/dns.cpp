/*
 * Turns a DNS message into the text that the event list and the PDU dialog show. Values are read
 * through a field table indexed by DnsF, which the wire encoder also uses for its labels. The
 * wording depends on three members together: upd, resp and whether ans is set.
 */
#include "engine/proto/dns.hpp"

#include "engine/proto/ip.hpp"

namespace velicora::engine {

namespace {

using F = WireField<DnsMsg>;
// Kept in the order of DnsF, whose ordinal is the index. Text values are views into the message,
// so it must outlive the FieldValue; val copies them into a string before returning.
constexpr F kFields[] = {
    {"id", "Identificativo", "dns.id", FieldType::num, {}, [](const DnsMsg& m) { return FieldValue::num(m.id); }},
    {"q", "Nome", "dns.qry.name", FieldType::text, {}, [](const DnsMsg& m) { return FieldValue::text(m.q); }},
    {"type", "Tipo", nullptr, FieldType::choice, kDnsTypes, [](const DnsMsg& m) { return FieldValue::pick(m.type); }},
    {"ans", "Risposta", nullptr, FieldType::text, {},
     [](const DnsMsg& m) { return m.ans ? FieldValue::text(*m.ans) : FieldValue{}; }},
};

std::string val(DnsF f, const DnsMsg& m) { return show<DnsMsg>(kFields, size_t(f), m); }

}  // namespace

std::span<const WireField<DnsMsg>> dnsFields() { return kFields; }

std::string dnsSumm(const IpPacket& p, const DnsMsg& m) {
  std::string s;
  // Tested before resp, because an update with resp false would otherwise read as a question.
  if (m.upd) s = "Aggiornamento dinamico (DDNS): " + val(DnsF::q, m) + " ora è " + val(DnsF::ans, m);
  else if (!m.resp) s = "Domanda " + val(DnsF::type, m) + " " + val(DnsF::q, m);
  else if (!m.ans) s = val(DnsF::q, m) + ": nome inesistente (NXDOMAIN)";
  else s = "Risposta " + val(DnsF::type, m) + " " + val(DnsF::q, m) + " = " + val(DnsF::ans, m);
  return s + "  " + I(p.src) + " → " + I(p.dst);
}

void dnsRows(const DnsMsg& m, PduRows& rows) {
  std::string v;
  // An update takes the answer wording here, so one with an address shows as "risposta: name =
  // address".
  if (!m.resp && !m.upd) v = "domanda " + val(DnsF::type, m) + " " + val(DnsF::q, m);
  else if (!m.ans) v = "risposta: " + val(DnsF::q, m) + " non esiste (NXDOMAIN)";
  else v = "risposta: " + val(DnsF::q, m) + " = " + val(DnsF::ans, m);
  rows.push_back({std::string("L7 ") + kDnsName.label, v});
}

}  // namespace velicora::engine
