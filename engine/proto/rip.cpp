/*
 * Turns a RIPv2 response into text: field tables for the message and for a route, a summary with
 * the sender and the number of networks, and a display row listing them.
 */
#include "engine/proto/rip.hpp"

#include "engine/proto/ip.hpp"

namespace velicora::engine {

namespace {

constexpr WireField<RipMsg> kFields[] = {
    {"routes", "Reti annunciate", nullptr, FieldType::count, {},
     [](const RipMsg& m) { return FieldValue::num(int64_t(m.routes.size())); }},
};
// The order must match RipRouteF, which val uses as an index.
constexpr WireField<RipRoute> kRouteFields[] = {
    {"net", "Rete", nullptr, FieldType::ipv4, {}, [](const RipRoute& r) { return FieldValue::ip(r.net); }},
    {"len", "Lunghezza del prefisso", nullptr, FieldType::num, {}, [](const RipRoute& r) { return FieldValue::num(r.len); }},
    {"metric", "Metrica", nullptr, FieldType::num, {}, [](const RipRoute& r) { return FieldValue::num(r.metric); }},
};

std::string val(RipRouteF f, const RipRoute& r) { return show<RipRoute>(kRouteFields, size_t(f), r); }

}  // namespace

std::span<const WireField<RipMsg>> ripFields() { return kFields; }
std::span<const WireField<RipRoute>> ripRouteFields() { return kRouteFields; }

std::string ripSumm(const IpPacket& p, const RipMsg& m) {
  return "RIPv2 Response di " + I(p.src) + " · " + show<RipMsg>(kFields, size_t(RipF::routes), m) + " reti annunciate";
}

void ripRows(const RipMsg& m, PduRows& rows) {
  std::string v;
  for (auto& r : m.routes) {
    if (!v.empty()) v += "\n";
    v += val(RipRouteF::net, r) + "/" + val(RipRouteF::len, r) + " metrica " + val(RipRouteF::metric, r);
  }
  rows.push_back({"RIPv2", v.empty() ? "nessuna rete annunciata" : v});
}

}  // namespace velicora::engine
