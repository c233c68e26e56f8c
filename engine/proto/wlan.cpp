/*
 * Presents 802.11 management frames as a field table, a one-line summary and detail rows. The
 * texts take type and addresses from the same table, so their wording agrees, and an empty SSID is
 * left out of them.
 */
#include "engine/proto/wlan.hpp"

namespace velicora::engine {

namespace {

using F = WireField<MgmtFrame>;
// Rows follow the order of MgmtF, which val uses as the index.
constexpr F kFields[] = {
    {"kind", "Tipo", "wlan.fc.type_subtype", FieldType::choice, kMgmtKinds,
     [](const MgmtFrame& m) { return FieldValue::pick(m.kind); }},
    {"src", "Trasmettitore", "wlan.ta", FieldType::mac, {}, [](const MgmtFrame& m) { return FieldValue::of(m.src); }},
    {"dst", "Ricevitore", "wlan.ra", FieldType::mac, {}, [](const MgmtFrame& m) { return FieldValue::of(m.dst); }},
    {"ssid", "SSID", "wlan.ssid", FieldType::text, {},
     [](const MgmtFrame& m) { return m.ssid.empty() ? FieldValue{} : FieldValue::text(m.ssid); }},
};

std::string val(MgmtF f, const MgmtFrame& m) { return show<MgmtFrame>(kFields, size_t(f), m); }

}  // namespace

std::span<const WireField<MgmtFrame>> mgmtFields() { return kFields; }

std::string mgmtSumm(const MgmtFrame& m) {
  std::string s = "802.11 " + val(MgmtF::kind, m) + "  " + val(MgmtF::src, m) + " → " + val(MgmtF::dst, m);
  if (!m.ssid.empty()) s += "  SSID «" + m.ssid + "»";
  return s;
}

// Pushes two rows: the addresses, then the frame type with its network.
void mgmtRows(const MgmtFrame& m, PduRows& rows) {
  rows.push_back({"L2 802.11", val(MgmtF::src, m) + " → " + val(MgmtF::dst, m)});
  std::string v = val(MgmtF::kind, m);
  if (!m.ssid.empty()) v += " · SSID «" + m.ssid + "»";
  rows.push_back({kWlanName.label, v});
}

}  // namespace velicora::engine
