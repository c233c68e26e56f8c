/*
 * Turns a RADIUS message into text: a field table, a one-line summary and a display row. Both
 * texts take code, id and EAP step through val, which reads the table, and append optional parts
 * only when the message has them.
 */
#include "engine/proto/radius.hpp"

#include "engine/proto/ip.hpp"

namespace velicora::engine {

namespace {

using F = WireField<RadiusMsg>;
// An empty string becomes a FieldValue without content instead of an empty text.
FieldValue textOrNone(const std::string& s) { return s.empty() ? FieldValue{} : FieldValue::text(s); }
// The order must follow RadF, because val uses the enumerator as an index. The proof and the
// certificate have no row here.
constexpr F kFields[] = {
    {"code", "Codice", "radius.code", FieldType::choice, kRadCodes, [](const RadiusMsg& m) { return FieldValue::pick(m.code); }},
    {"id", "Identificativo", "radius.id", FieldType::num, {}, [](const RadiusMsg& m) { return FieldValue::num(m.id); }},
    {"nas", "NAS (access point)", nullptr, FieldType::text, {}, [](const RadiusMsg& m) { return textOrNone(m.nas); }},
    {"sta", "Terminale", nullptr, FieldType::text, {}, [](const RadiusMsg& m) { return textOrNone(m.sta); }},
    {"user", "User-Name", "radius.user", FieldType::text, {}, [](const RadiusMsg& m) { return textOrNone(m.user); }},
    {"auth", "Authenticator", nullptr, FieldType::text, {}, [](const RadiusMsg& m) { return textOrNone(m.auth); }},
    {"eap", "EAP", nullptr, FieldType::choice, kRadEaps,
     [](const RadiusMsg& m) { return m.eap == RadEap::none ? FieldValue{} : FieldValue::pick(m.eap); }},
    {"msg", "Reply-Message", nullptr, FieldType::text, {}, [](const RadiusMsg& m) { return textOrNone(m.msg); }},
};

std::string val(RadF f, const RadiusMsg& m) { return show<RadiusMsg>(kFields, size_t(f), m); }

}  // namespace

std::span<const WireField<RadiusMsg>> radiusFields() { return kFields; }

std::string radiusSumm(const IpPacket& p, const RadiusMsg& m) {
  std::string s = "RADIUS " + val(RadF::code, m) + " id " + val(RadF::id, m);
  if (!m.user.empty()) s += " utente " + m.user;
  // The none step has an empty name in kRadEaps, so it is left out rather than printed as a bare
  // "EAP".
  if (m.eap != RadEap::none) s += " · EAP " + val(RadF::eap, m);
  return s + "  " + I(p.src) + " → " + I(p.dst);
}

void radiusRows(const RadiusMsg& m, PduRows& rows) {
  std::string v = val(RadF::code, m) + " · id " + val(RadF::id, m);
  if (!m.nas.empty()) v += " · NAS " + m.nas;
  if (!m.user.empty()) v += " · utente " + m.user;
  if (m.eap != RadEap::none) v += " · EAP " + val(RadF::eap, m);
  // Only the presence of a certificate is told; its subject and issuer appear in the byte view
  // made by encRadius.
  if (!m.cert.is_null()) v += " · con certificato";
  if (!m.msg.empty()) v += " · " + m.msg;
  rows.push_back({kRadiusName.label, v});
}

}  // namespace velicora::engine
