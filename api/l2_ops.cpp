/*
 * Reads JSON requests into typed values, applies them to links, ports and configurations of the
 * simulated network, and writes run-time layer-2 state back as JSON. The field readers throw a
 * Refusal on bad input, and the operations call them before they touch the world, so a refused
 * request leaves it as it was. A raw frame is built completely before it is handed to the port. A
 * configuration change is tried on a JSON copy and replaces the live one only after it has
 * survived being read and written again. Changes to links and configurations end with a
 * notification, which has to come after the last field is set.
 */
#include "api/l2_ops.hpp"

#include <cmath>
#include <fmt/format.h>

#include "api/world_ops.hpp"
#include "engine/physical.hpp"
#include "engine/switching.hpp"

namespace velicora::api {

using namespace velicora::engine;

namespace {

// An explicit null counts as an absent key, so the readers below treat both alike. The pointer
// refers into `j` and lasts no longer than it does.
const Json* member(const Json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

// `where` is the path in front of the key with its final dot: "frame.arp." and "smac" are reported
// as «frame.arp.smac». A value that is not text gets the same refusal as a malformed address.
Mac macField(const Json& j, const char* key, const std::string& where) {
  const Json* v = member(j, key);
  if (!v) throw Refusal(fmt::format("manca il campo «{}{}»", where, key));
  std::optional<Mac> m = v->is_string() ? Mac::parse(v->get<std::string>()) : std::nullopt;
  if (!m)
    throw Refusal(fmt::format("il campo «{}{}» deve essere un indirizzo MAC come 02:00:5e:00:01:00", where, key));
  return *m;
}

uint32_t ipField(const Json& j, const char* key, const std::string& where) {
  const Json* v = member(j, key);
  if (!v) throw Refusal(fmt::format("manca il campo «{}{}»", where, key));
  std::optional<uint32_t> ip = v->is_string() ? ip2int(v->get<std::string>()) : std::nullopt;
  if (!ip) throw Refusal(fmt::format("il campo «{}{}» deve essere un indirizzo IPv4 come 192.168.1.10", where, key));
  return *ip;
}

// A missing field yields `def` without a range check, so callers must pass a default that suits
// them.
int intField(const Json& j, const char* key, const std::string& where, int lo, int hi, int def) {
  const Json* v = member(j, key);
  if (!v) return def;
  // NaN fails both range comparisons, so a value that is not a number ends in the same refusal as
  // one out of range.
  double x = v->is_number() ? v->get<double>() : NAN;
  // Whole numbers written as decimals pass: 5.0 gives 5, while 5.5 is refused. The range test also
  // keeps the cast to int below within bounds.
  if (!(x >= lo && x <= hi) || x != std::floor(x))
    throw Refusal(fmt::format("il campo «{}{}» deve essere un intero da {} a {}", where, key, lo, hi));
  return int(x);
}

// A null `def` makes the field mandatory: a missing value then falls through to the refusal that
// lists the choices. Otherwise the result is one of `allowed` or `def`, which callers rely on when
// they look it up in a table.
std::string strField(const Json& j, const char* key, const std::string& where,
                     std::initializer_list<const char*> allowed, const char* def) {
  const Json* v = member(j, key);
  if (!v && def) return def;
  std::string choices;
  for (const char* a : allowed) choices += (choices.empty() ? "\"" : ", \"") + std::string(a) + "\"";
  if (v && v->is_string())
    for (const char* a : allowed)
      if (v->get<std::string>() == a) return a;
  throw Refusal(fmt::format("il campo «{}{}» vale {}", where, key, choices));
}

// A kind named by its key in the protocol's own table of values.
template <class E, size_t N>
E kindField(const Json& j, const char* key, const std::string& where, const ValueName (&names)[N]) {
  // There is no default here: an absent, null, non-text or unknown value reaches the same refusal.
  // Its choices come from the table itself, so a new entry shows up in the message without a
  // change here.
  const Json* v = member(j, key);
  if (v && v->is_string())
    if (auto e = byKey<E>(names, v->get<std::string>())) return *e;
  std::string choices;
  for (auto& n : names) choices += (choices.empty() ? "\"" : ", \"") + std::string(n.key) + "\"";
  throw Refusal(fmt::format("il campo «{}{}» vale {}", where, key, choices));
}

const Json& objField(const Json& j, const char* key, const std::string& where) {
  const Json* v = member(j, key);
  if (!v || !v->is_object()) throw Refusal(fmt::format("il campo «{}{}» deve essere un oggetto", where, key));
  return *v;
}

// The reference is to the live link, so what the caller assigns changes the world directly.
Link& linkArg(const Json& req) {
  int id = argInt(req, "link");
  Link* l = linkById(id);
  if (!l) throw Refusal(fmt::format("non c'è un collegamento con id {}", id));
  return *l;
}

// A name is accepted if it is a port of the device or merely has an entry among the configured
// interfaces; the two sets need not coincide.
std::string portArg(const Device& d, const Json& req) {
  auto port = argStr(req, "port");
  if (!d.hasPort(port) && !d.cfg.ifs.has(port)) throw Refusal(d.cfg.hostname + " non ha la porta " + port);
  return port;
}

// ---- paths into a configuration ----

std::string pathText(const Json& path, size_t upto) {
  // Joins the steps with dots for messages: ["a", "b", 2] becomes a.b.2. An `upto` beyond the
  // length is harmless.
  std::string s;
  for (size_t i = 0; i < upto && i < path.size(); ++i) {
    if (i) s += ".";
    s += path[i].is_string() ? path[i].get<std::string>() : path[i].dump();
  }
  return s;
}

// The member of a container named by one path step, or nullptr.
Json* step(Json& cur, const Json& key) {
  // The kind of key must match the container: text for an object, a non-negative index within
  // bounds for an array. Any other pairing, including a step into a plain value, gives nullptr.
  if (cur.is_object() && key.is_string()) {
    auto it = cur.find(key.get<std::string>());
    return it == cur.end() ? nullptr : &*it;
  }
  if (cur.is_array()) {
    std::optional<size_t> i;
    // The unsigned test comes first so that a huge index is not squeezed through int64_t; the
    // signed one admits non-negative numbers stored as signed.
    if (key.is_number_unsigned() || (key.is_number_integer() && key.get<int64_t>() >= 0)) i = key.get<size_t>();
    if (i && *i < cur.size()) return &cur[*i];
  }
  return nullptr;
}

// An empty path gives the document itself.
const Json* at(const Json& doc, const Json& path) {
  const Json* cur = &doc;
  for (auto& k : path) {
    // The cast lets this share `step` with the code that edits; nothing is written through it, and
    // the result is const again.
    cur = step(const_cast<Json&>(*cur), k);
    if (!cur) return nullptr;
  }
  return cur;
}

// The value read back keeps everything written; addresses may have been
// given as dotted quads and come back as integers; key order is free, and
// reading may add the defaults of keys the value left out.
bool sameValue(const Json& want, const Json& got) {
  if (want.is_string() && got.is_number()) {
    auto ip = ip2int(want.get<std::string>());
    return ip && got.is_number_integer() && got.get<int64_t>() == int64_t(*ip);
  }
  if (want.is_object() && got.is_object()) {
    // The comparison is one-sided: {"a": 1} matches {"a": 1, "b": 2}, but not the other way round.
    for (auto& [k, v] : want.items()) {
      auto it = got.find(k);
      if (it == got.end() || !sameValue(v, *it)) return false;
    }
    return true;
  }
  // Lists must agree in length and order, though objects inside them may still have gained
  // defaults.
  if (want.is_array() && got.is_array()) {
    if (want.size() != got.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
      if (!sameValue(want[i], got[i])) return false;
    return true;
  }
  return want == got;
}

Json psecJson(const PsecInfo& p) {
  return Json{{"max", p.max},     {"viol", p.viol},   {"sticky", p.sticky}, {"stat", p.stat},
              {"dyn", p.dyn},     {"count", p.count}, {"last", p.last},     {"errdis", p.errdis}};
}

}  // namespace

Frame frameFromJson(const Json& j) {
  if (!j.is_object()) throw Refusal("il campo «frame» deve essere un oggetto");
  Frame fr;
  fr.src = macField(j, "src", "frame.");
  fr.dst = macField(j, "dst", "frame.");
  // The tag is set only when the field is given, so the default passed here is never used and an
  // omitted `vlan` leaves the frame's own initial value.
  if (member(j, "vlan")) fr.vlan = intField(j, "vlan", "frame.", 1, 4094, 1);
  auto type = strField(j, "type", "frame.", {"arp", "ip"}, nullptr);
  if (type == "arp") {
    const Json& a = objField(j, "arp", "frame.");
    auto p = std::make_shared<ArpPayload>();
    p->op = kindField<ArpOp>(a, "op", "frame.arp.", kArpOps);
    p->sip = ipField(a, "sip", "frame.arp.");
    // Without `smac` the ARP sender is the frame's source; giving it allows a payload that
    // disagrees with the header.
    p->smac = member(a, "smac") ? macField(a, "smac", "frame.arp.") : fr.src;
    p->tip = ipField(a, "tip", "frame.arp.");
    if (member(a, "tmac")) p->tmac = macField(a, "tmac", "frame.arp.");
    fr.type = FrameType::arp;
    fr.arp = std::move(p);
  } else {
    const Json& ip = objField(j, "ip", "frame.");
    auto p = std::make_shared<IpPacket>();
    p->src = ipField(ip, "src", "frame.ip.");
    p->dst = ipField(ip, "dst", "frame.ip.");
    p->ttl = intField(ip, "ttl", "frame.ip.", 0, 255, 64);
    // Dereferencing is sound only while every choice listed here is also a key of kIpProtos;
    // extend both together.
    p->proto = *byKey<IpProto>(kIpProtos, strField(ip, "proto", "frame.ip.", {"icmp"}, "icmp"));
    const Json& ic = objField(ip, "icmp", "frame.ip.");
    Icmp m;
    m.type = kindField<IcmpType>(ic, "type", "frame.ip.icmp.", kIcmpTypes);
    m.id = intField(ic, "id", "frame.ip.icmp.", 0, 65535, 0);
    m.seq = intField(ic, "seq", "frame.ip.icmp.", 0, 65535, 0);
    p->icmp = m;
    fr.type = FrameType::ip;
    fr.ip = std::move(p);
  }
  return fr;
}

Json opSend(const Json& req) {
  Device& d = deviceArg(req);
  auto port = portArg(d, req);
  auto it = req.find("frame");
  if (it == req.end() || it->is_null()) throw Refusal("manca il campo «frame»");
  Frame fr = frameFromJson(*it);
  // A port that cannot send refuses in silence, as the simulation does.
  return Json{{"sent", xmit(d, port, fr)}};
}

Json opSetLoss(const Json& req) {
  Link& l = linkArg(req);
  // The presence test is separate because here, unlike in `member`, null has a meaning of its own:
  // it drops the forced value, whereas a missing key is refused.
  if (!req.contains("pct"))
    throw Refusal("manca il campo «pct»: una percentuale da 0 a 100, o null per tornare alla stima");
  if (auto pct = optNum(req, "pct")) {
    if (*pct < 0 || *pct > 100) throw Refusal("il campo «pct» va da 0 a 100");
    l.lossU = *pct;
  } else {
    l.lossU.reset();
  }
  hook("change");
  return Json{{"loss", linkLoss(l)}, {"forced", l.lossU.has_value()}};
}

Json opMedia(const Json& req) {
  Link& l = linkArg(req);
  auto media = argStr(req, "media");
  if (media != "fiber" && media != "copper" && media != "cross")
    throw Refusal("il campo «media» vale \"fiber\", \"copper\" o \"cross\"");
  // Either end may fail to resolve, so the pointers are tested before the port classes are read
  // through them.
  Device* a = dev(l.a.dev);
  Device* b = dev(l.b.dev);
  if (!a || !b || portCls(*a, l.a.port) != "rj" || portCls(*b, l.b.port) != "rj")
    throw Refusal(fmt::format("il collegamento {} non è un cavo di rete: il mezzo non si cambia", l.id));
  bool fiber = media == "fiber";
  // Both copper kinds are asked about with an empty text, since they differ only in the `cross`
  // flag. A returned value is the reason against the change.
  if (auto why = mediaWhy(l, fiber ? "fiber" : "")) {
    std::string msg = "Non si può: " + *why + ".";
    // The hint about laying a new cable is added only if the link is not already marked with a
    // medium and both devices have some fibre port to use.
    if (fiber && !l.media && !fibPorts(*a).empty() && !fibPorts(*b).empty())
      msg += " Per usare la fibra scollega questo cavo e posane uno nuovo tra due porte che la accettano.";
    throw Refusal(msg);
  }
  // Three choices are stored in two optional fields: fibre sets `media` and clears `cross`,
  // crossed copper does the reverse, and straight copper leaves both empty. Clearing the other
  // field keeps the two from being set together.
  if (fiber) {
    l.media = "fiber";
    l.cross.reset();
  } else {
    l.media.reset();
    if (media == "cross") l.cross = true;
    else l.cross.reset();
  }
  topoChanged();
  return writeValue(l);
}

Json opPsecReset(const Json& req) {
  Device& d = deviceArg(req);
  auto port = portArg(d, req);
  psecReset(d, port);
  // Read after the reset, so the answer shows what is left; it is null if there is no port
  // security information for the port.
  auto info = psecInfo(d, port);
  return Json{{"psec", info ? psecJson(*info) : Json()}};
}

Json opCfg(const Json& req) {
  Device& d = deviceArg(req);
  const Json* path = member(req, "path");
  if (!path || !path->is_array() || path->empty())
    throw Refusal("il campo «path» deve essere una lista non vuota di chiavi");
  // Checking the steps up front lets the later code convert them to text or an index without
  // testing the type again.
  for (auto& k : *path)
    if (!k.is_string() && !(k.is_number_integer() && k.get<int64_t>() >= 0))
      throw Refusal("il campo «path» deve essere una lista non vuota di chiavi");

  Json doc = writeValue(d.cfg);
  Json* cur = &doc;
  // Walks to the container that holds the last step. Parents are not created on the way: a missing
  // one, or one that is a plain value, is refused.
  for (size_t i = 0; i + 1 < path->size(); ++i) {
    cur = step(*cur, (*path)[i]);
    if (!cur || !(cur->is_object() || cur->is_array()))
      throw Refusal(fmt::format("la configurazione di {} non ha «{}»", d.cfg.hostname, pathText(*path, path->size())));
  }
  const Json& last = path->back();
  // Leaving `value` out means removal; an explicit null is a value to write.
  bool remove = !req.contains("value");
  auto missing = [&] {
    return Refusal(fmt::format("la configurazione di {} non ha «{}»", d.cfg.hostname, pathText(*path, path->size())));
  };
  // In an object a write may introduce a new key, but a removal needs the key to exist.
  if (cur->is_object()) {
    if (!last.is_string()) throw missing();
    if (remove) {
      if (!cur->contains(last.get<std::string>())) throw missing();
      cur->erase(last.get<std::string>());
    } else {
      (*cur)[last.get<std::string>()] = req["value"];
    }
  } else {
    // A write to a list replaces an existing element and cannot append: with two elements, index 2
    // is refused.
    Json* slot = step(*cur, last);
    if (!slot) throw missing();
    if (remove) cur->erase(size_t(last.get<int64_t>()));
    else *slot = req["value"];
  }

  // The round trip exposes what the reader drops or alters. A misspelt key that it ignores is
  // absent from `back`, so `got` is nullptr and the write is refused instead of being lost
  // silently.
  DeviceConfig fresh;
  bool read = readValue(doc, fresh);
  Json back = read ? writeValue(fresh) : Json();
  const Json* got = read ? at(back, *path) : nullptr;
  // null is how a file says "none": it reads back as an absent field.
  bool none = remove || req["value"].is_null();
  bool ok = read && (none ? got == nullptr || got->is_null() : got && sameValue(req["value"], *got));
  if (!ok) throw Refusal(fmt::format("il valore di «{}» non è valido per {}", pathText(*path, path->size()), d.cfg.hostname));

  d.cfg = std::move(fresh);
  ensureCfg(d);
  cfgChanged(d);
  // Written out again after ensureCfg and cfgChanged, so the answer reflects the configuration as
  // they left it rather than the value requested.
  Json now = writeValue(d.cfg);
  const Json* v = at(now, *path);
  return Json{{"value", v ? *v : Json()}};
}

void l2DeviceJson(const Device& d, Json& j) {
  if (d.stp) {
    const StpState& s = *d.stp;
    j["stp"] = Json{{"root", s.root},   {"rootPrio", s.rootPrio}, {"rootMac", s.rootMac},
                    {"isRoot", s.isRoot}, {"rpc", s.rpc},          {"rp", s.rp ? Json(*s.rp) : Json()},
                    {"prio", s.prio},   {"mac", s.mac},           {"roles", s.roles},
                    {"cost", s.cost}};
  } else {
    // Set to null rather than omitted, so the key is present whether or not the device has
    // spanning tree state.
    j["stp"] = nullptr;
  }
  Json chan = Json::object();
  for (auto& [p, b] : d.chan) chan[p] = Json{{"id", b.id}, {"lead", b.lead}, {"ports", b.ports}};
  j["chan"] = chan;
  Json groups = Json::array();
  for (auto& g : chanInfo(d)) {
    Json ports = Json::array();
    for (auto& p : g.ports) ports.push_back(Json{{"port", p.port}, {"in", p.in}, {"why", p.why}});
    groups.push_back(Json{{"id", g.id}, {"mode", g.mode}, {"ports", ports}, {"up", g.up}});
  }
  j["chanInfo"] = groups;
  Json errdis = Json::array();
  // An entry may exist with its flag off, so being in the map is not enough to be listed.
  for (auto& [p, on] : d.errdis)
    if (on) errdis.push_back(p);
  j["errdis"] = errdis;
  Json psecSt = Json::object();
  for (auto& [p, st] : d.psecSt) psecSt[p] = Json{{"dyn", st.dyn}, {"viol", st.viol}, {"last", st.last}};
  j["psecSt"] = psecSt;
  Json psec = Json::object();
  for (auto& p : d.ports)
    if (auto info = psecInfo(d, p)) psec[p] = psecJson(*info);
  j["psec"] = psec;
  Json pio = Json::object();
  for (auto& p : d.ports)  // in port order
    if (auto it = d.pio.find(p); it != d.pio.end()) pio[p] = Json::array({it->second.first, it->second.second});
  // Adds counters whose name is not among the device's ports, which the first pass cannot find.
  // The contains test keeps the earlier entries and their order.
  for (auto& [p, v] : d.pio)
    if (!pio.contains(p)) pio[p] = Json::array({v.first, v.second});
  j["pio"] = pio;
  j["collN"] = d.collN;
  j["cd"] = d.cd ? Json{{"n", d.cd->n}, {"until", d.cd->until}} : Json();
}

}  // namespace velicora::api
