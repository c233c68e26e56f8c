/*
 * Supplies the field table of a configuration BPDU and its display texts, which are the same for
 * all BPDUs.
 */
#include "engine/proto/stp.hpp"

namespace velicora::engine {

namespace {

using F = WireField<Bpdu>;
// Kept in the order of BpduF: encBpdu picks its labels from this table by enumerator. Priorities
// have no row.
constexpr F kFields[] = {
    {"rootMac", "Root bridge", "stp.root.hw", FieldType::mac, {}, [](const Bpdu& b) { return FieldValue::of(b.rootMac); }},
    {"cost", "Costo del percorso verso il root", "stp.root.cost", FieldType::num, {},
     [](const Bpdu& b) { return FieldValue::num(b.cost); }},
    {"mac", "Bridge che invia", "stp.bridge.hw", FieldType::mac, {}, [](const Bpdu& b) { return FieldValue::of(b.mac); }},
    {"port", "Porta che invia", "stp.port", FieldType::num, {}, [](const Bpdu& b) { return FieldValue::num(b.port); }},
};

}  // namespace

std::span<const WireField<Bpdu>> bpduFields() { return kFields; }

std::string bpduSumm(const Bpdu&) { return "Spanning tree BPDU"; }

void bpduRows(const Bpdu& b, PduRows& rows) { rows.push_back({kStpName.label, bpduSumm(b)}); }

}  // namespace velicora::engine
