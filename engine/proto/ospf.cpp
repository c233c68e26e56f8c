/*
 * Turns an OSPF message into text for people: a field table, a one-line summary and the display
 * rows. ospfRows starts from the summary of ospfSumm and adds a line for each LSA.
 */
#include "engine/proto/ospf.hpp"

namespace velicora::engine {

namespace {

using F = WireField<OspfMsg>;
// Rows must keep the order of OspfF, whose enumerators are used as indexes: OspfF::lsas is 4, the
// fifth row. encOspf takes its labels by the same index.
constexpr F kFields[] = {
    {"type", "Tipo", nullptr, FieldType::choice, kOspfTypes, [](const OspfMsg& m) { return FieldValue::pick(m.type); }},
    {"rid", "Router ID", nullptr, FieldType::ipv4, {}, [](const OspfMsg& m) { return FieldValue::ip(m.rid); }},
    {"area", "Area", nullptr, FieldType::num, {}, [](const OspfMsg& m) { return FieldValue::num(m.area); }},
    {"seen", "Vicini visti", nullptr, FieldType::count, {},
     [](const OspfMsg& m) { return FieldValue::num(int64_t(m.seen.size())); }},
    {"lsas", "Numero di LSA", nullptr, FieldType::count, {},
     [](const OspfMsg& m) { return FieldValue::num(int64_t(m.lsas.size())); }},
};

std::string val(OspfF f, const OspfMsg& m) { return show<OspfMsg>(kFields, size_t(f), m); }

std::string seenList(const OspfMsg& m) {
  if (m.seen.empty()) return "nessuno";
  std::string s;
  for (uint32_t r : m.seen) s += (s.empty() ? "" : ", ") + I(r);
  return s;
}

}  // namespace

std::span<const WireField<OspfMsg>> ospfFields() { return kFields; }

std::string ospfSumm(const OspfMsg& m) {
  if (m.type == OspfType::hello)
    return "Hello del router " + val(OspfF::rid, m) + " · area " + val(OspfF::area, m) + " · vicini visti: " + seenList(m);
  // A type other than hello is described as an update.
  return "Link State Update del router " + val(OspfF::rid, m) + " · " + val(OspfF::lsas, m) + " LSA";
}

void ospfRows(const OspfMsg& m, PduRows& rows) {
  std::string v = ospfSumm(m);
  // A message without LSAs adds nothing to its summary.
  for (auto& l : m.lsas) v += "\nLSA del router " + I(l.rid);
  rows.push_back({kOspfName.label, v});
}

}  // namespace velicora::engine
