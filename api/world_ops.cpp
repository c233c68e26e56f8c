/*
 * Turns JSON requests into reads and changes of the one simulated world held in the engine's
 * global `W`, and turns the result back into JSON. A handler first pulls its arguments out of the
 * request, then looks up the device or link they name, and only then calls the engine. A request
 * that cannot be served leaves as a thrown Refusal with an Italian text. Handlers that change
 * something mostly read the answer back from the engine after the change, so it shows the
 * resulting state and not the request. Events and captures are numbered, and a caller fetches only
 * those above the number it sends.
 */
#include "api/world_ops.hpp"

#include <fmt/format.h>

#include "api/filt_ops.hpp"
#include "api/l2_ops.hpp"
#include "api/l3_ops.hpp"
#include "api/svc_ops.hpp"
#include "api/page_ops.hpp"
#include "api/web_ops.hpp"
#include "engine/radio.hpp"
#include "engine/diagnose.hpp"
#include "engine/world.hpp"
#include "api/radio_ops.hpp"

namespace velicora::api {

using namespace velicora::engine;

// The reference is borrowed from the world, so it must not be used after removeDevice has been
// called on it.
Device& deviceArg(const Json& req, const char* key) {
  int id = argInt(req, key);
  Device* d = dev(id);
  if (!d) throw Refusal(fmt::format("non c'è un dispositivo con id {}", id));
  return *d;
}

Json deviceSummary(const Device& d) {
  return Json{{"id", d.id},           {"type", d.type},  {"hostname", d.cfg.hostname},
              {"kind", d.kind},       {"vendor", d.vendor}, {"x", d.x},
              {"y", d.y},             {"powered", powered(d)}};
}

Json linkJson(const Link& l) { return writeValue(l); }

namespace {

// Choices sent as an object of texts; keys that are not entries are left to the normalising.
SpecValues choicesArg(const Json& req, const char* key) {
  SpecValues out;
  auto it = req.find(key);
  // An absent or null field gives no choices at all, which lets callers treat "not sent" and
  // "nothing chosen" alike.
  if (it == req.end() || it->is_null()) return out;
  if (!it->is_object()) throw Refusal(fmt::format("il campo «{}» deve essere un oggetto", key));
  for (auto& [k, v] : it->items()) {
    // One value that is not a text refuses the whole request; nothing is skipped or converted.
    if (!v.is_string()) throw Refusal(fmt::format("la scelta «{}» deve essere un testo", k));
    out.emplace_back(k, v.get<std::string>());
  }
  return out;
}

// Merges changed choices over the current ones.
SpecValues merged(SpecValues now, const SpecValues& changes) {
  // Only keys already in `now` are replaced, so an unknown key is dropped and the order stays.
  // With now {a:1, b:2} and changes {b:3, c:4} the result is {a:1, b:3}. `now` is a copy, so the
  // caller's values are untouched.
  for (auto& [k, v] : changes)
    for (auto& kv : now)
      if (kv.first == k) kv.second = v;
  return now;
}

Json rowsJson(const std::vector<SpecRow>& rows) {
  Json j = Json::array();
  for (auto& r : rows) j.push_back(Json{{"label", r.label}, {"shown", r.shown}, {"key", r.key}});
  return j;
}

Json valuesJson(const SpecValues& values) {
  Json j = Json::object();
  for (auto& [k, v] : values) j[k] = v;
  return j;
}

// Pairs each stored value with the choice it matches to find its display text. Rows follow the
// order of hwEntries, not of `values`, and a value that matches no choice of its entry gives no
// row.
std::vector<SpecRow> hwRows(const SpecValues& values) {
  std::vector<SpecRow> rows;
  for (auto& e : hwEntries())
    for (auto& c : e.choices)
      for (auto& [k, v] : values)
        if (k == e.key && v == c.value) rows.push_back({e.label, c.shown, e.key});
  return rows;
}

}  // namespace

Json specFormJson(const std::vector<SpecEntry>& entries, const SpecValues& values) {
  Json form = Json::array();
  for (auto& e : entries) {
    Json choices = Json::array();
    // Each choice travels as a two-element array, stored value first and display text second.
    for (auto& c : e.choices) choices.push_back(Json::array({c.value, c.shown}));
    // The entry's default stands unless `values` holds its key; if the key occurs twice, the later
    // value wins.
    std::string v = e.def;
    for (auto& [k, val] : values)
      if (k == e.key) v = val;
    form.push_back(Json{{"key", e.key}, {"label", e.label}, {"value", v}, {"choices", choices}});
  }
  return form;
}

Json frameJson(const Frame& fr) {
  Json j = Json::object();
  j["type"] = frameTypeName(fr.type);
  // A frame flagged `noAddr` shows a dash in both places, so its address fields are not presented
  // as real ones.
  j["src"] = fr.noAddr ? "—" : fr.src.str();
  j["dst"] = fr.noAddr ? "—" : fr.dst.str();
  // The vlan and hops keys exist only when the frame carries them; a reader must test for the key,
  // not for null.
  if (fr.vlan) j["vlan"] = *fr.vlan;
  if (fr.hops) j["hops"] = *fr.hops;
  j["proto"] = protoOf(fr);
  j["info"] = summ(fr);
  return j;
}

Json opReset(const Json&) {
  resetWorld();
  // Empty braces build a JSON null here, not an empty object; the other operations without a
  // result answer the same way.
  return {};
}

// Each type with the palette's group, name and kind name beside its record.
Json opCatalogue(const Json&) {
  Json types = Json::array();
  for (auto& t : allTypes()) {
    Json j = typeJson(t);
    j["group"] = paletteGroup(t);
    j["name"] = paletteName(t);
    j["kindName"] = kindName(t);
    types.push_back(std::move(j));
  }
  Json groups = Json::array();
  for (auto& g : paletteGroups()) groups.push_back(Json{{"key", g.key}, {"name", g.name}});
  // Braced initialisers run left to right, so the size is read before `types` is moved from.
  // Putting "count" after "types" would report the wrong number.
  return Json{{"count", types.size()}, {"types", std::move(types)}, {"groups", std::move(groups)}};
}

// What placing a type asks first: a server's hardware, then the terminal
// specifications; null for what the type does not have.
Json opPlaceForm(const Json& req) {
  auto type = argStr(req, "type");
  const DeviceType* t = typeOf(type);
  if (!t) throw Refusal("tipo di dispositivo sconosciuto: " + type);
  Json j{{"hw", nullptr}, {"spec", nullptr}};
  // No device exists yet, so the values are asked for with an empty set of choices.
  if (t->server) j["hw"] = specFormJson(hwEntries(), hwValues({}));
  if (auto* entries = specEntries(type)) j["spec"] = specFormJson(*entries, specValues(type, {}));
  return j;
}

// Optional `spec` and `hw` give the choices of the placing dialogs.
Json opAddDevice(const Json& req) {
  auto type = argStr(req, "type");
  double x = argNum(req, "x"), y = argNum(req, "y");
  // Both choice objects are read before the device is created, so a malformed one refuses the
  // request without leaving a new device behind.
  auto spec = choicesArg(req, "spec");
  auto hw = choicesArg(req, "hw");
  Device* d = addDevice(type, x, y);
  if (!d) throw Refusal("tipo di dispositivo sconosciuto: " + type);
  // Choices are merged over what the new device already has, so a partial set leaves the other
  // entries alone. A `spec` sent for a type without such entries is ignored, not refused.
  if (!spec.empty() && specEntries(d->type)) specSet(*d, merged(specOf(*d), spec));
  if (!hw.empty()) hwSet(*d, merged(hwOf(*d), hw));
  return Json{{"id", d->id}, {"hostname", d->cfg.hostname}};
}

Json opRemoveDevice(const Json& req) {
  removeDevice(deviceArg(req));
  return {};
}

Json opConnect(const Json& req) {
  Device& a = deviceArg(req, "a");
  auto pa = argStr(req, "pa");
  Device& b = deviceArg(req, "b");
  auto pb = argStr(req, "pb");
  auto media = optStr(req, "media").value_or("");
  if (!media.empty() && media != "fiber" && media != "cross")
    throw Refusal("il campo «media» vale \"fiber\", \"cross\" o niente");
  // The engine is asked for a reason against the link first; connect runs only when there is none,
  // and its result is used directly on that basis.
  if (auto why = connectWhy(a, pa, b, pb, media)) throw Refusal(*why);
  Link* l = connect(a, pa, b, pb, media);
  return Json{{"id", l->id}};
}

Json opRemoveLink(const Json& req) {
  int id = argInt(req, "id");
  Link* l = linkById(id);
  if (!l) throw Refusal(fmt::format("non c'è un collegamento con id {}", id));
  removeLink(*l);
  return {};
}

Json opRename(const Json& req) {
  Device& d = deviceArg(req);
  if (auto why = renameDev(d, argStr(req, "name"))) throw Refusal(*why);
  // The name comes from the device, not from the request, so the answer shows what was actually
  // stored.
  return Json{{"hostname", d.cfg.hostname}};
}

Json opPower(const Json& req) {
  Device& d = deviceArg(req);
  powerSet(d, argBool(req, "on"), optBool(req, "fault").value_or(false));
  // The state is asked of the engine again instead of echoing `on`.
  return Json{{"powered", powered(d)}};
}

Json opDevice(const Json& req) {
  Device& d = deviceArg(req);
  Json j = Json::object();
  j["id"] = d.id;
  j["type"] = d.type;
  j["x"] = d.x;
  j["y"] = d.y;
  j["cfg"] = writeValue(d.cfg);
  j["kind"] = d.kind;
  j["vendor"] = d.vendor;
  if (d.os) j["os"] = *d.os;
  j["ports"] = d.ports;
  Json macs = Json::object();
  for (auto& [k, m] : d.macs) macs[k] = m.str();
  j["macs"] = macs;
  j["ttl"] = d.ttl;
  j["powered"] = powered(d);
  j["diag"] = diagnose(d);
  j["upT"] = d.upT;
  Json arp = Json::array();
  for (auto& [ip, e] : d.arp) arp.push_back(Json{{"ip", I(ip)}, {"mac", e.mac.str()}, {"ifn", e.ifn}});
  j["arp"] = arp;
  Json mac = Json::array();
  // The table is keyed by VLAN and address together, so one address seen in two VLANs gives two
  // entries.
  for (auto& [k, port] : d.mac) mac.push_back(Json{{"vlan", k.first}, {"mac", k.second.str()}, {"port", port}});
  j["mac"] = mac;
  Json blocked = Json::array();
  for (auto& [p, on] : d.blocked)
    if (on) blocked.push_back(p);
  j["blocked"] = blocked;
  Json leases = Json::array();
  for (auto& [m, ip] : d.leases) leases.push_back(Json{{"mac", m.str()}, {"ip", I(ip)}});
  j["leases"] = leases;
  j["io"] = Json{{"rx", d.io.rx}, {"tx", d.io.tx}, {"rxw", d.io.rxw}, {"txw", d.io.txw}};
  Json notices = Json::array();
  for (auto& n : d.gwLog) notices.push_back(Json{{"t", n.t}, {"text", n.text}});
  j["notices"] = notices;
  if (specEntries(d.type)) {
    Json rows = Json::array();
    for (auto& r : specRows(d)) rows.push_back(Json{{"label", r.label}, {"shown", r.shown}, {"key", r.key}});
    j["spec"] = rows;
  }
  j["canEditPorts"] = canEditPorts(d);
  // Helpers that take `j` write their own keys straight into it, so their names share one
  // namespace with the keys set here.
  filtDeviceJson(d, j);
  j["routes"] = routesJson(d);
  j["dh"] = dhJson(d);
  if (d.kind == "router") dynJson(d, j);
  j["tcp"] = tcpJson(d);
  svcDeviceJson(d, j);
  l2DeviceJson(d, j);
  radioDeviceJson(d, j);
  return j;
}

Json opDevices(const Json&) {
  Json list = Json::array();
  for (auto& d : W.devs) list.push_back(deviceSummary(*d));
  return Json{{"devices", list}};
}

Json opLinks(const Json&) {
  Json list = Json::array();
  for (auto& l : W.links) list.push_back(linkJson(*l));
  return Json{{"links", list}};
}

// `ms` of simulated time, or with `elapsed` one display frame of the driver.
Json opAdvance(const Json& req) {
  // `elapsed` takes precedence: the whole request goes to driveFrame and `ms` is neither needed
  // nor checked.
  if (req.contains("elapsed")) return driveFrame(req);
  double ms = argNum(req, "ms");
  if (ms < 0) throw Refusal("il campo «ms» non può essere negativo");
  double to = W.t + ms;
  // A display frame keeps the guard against callbacks that reschedule
  // themselves at once; a caller asking for a span gets all of it, slice by
  // slice, as long as each slice moves the clock.
  if (optBool(req, "frame").value_or(false)) {
    advanceTo(to);
  } else {
    // Each pass notes the clock before a slice and compares it afterwards. From 100 with `ms` 50
    // the target is 150; a slice that stops at 120 is followed by another starting there. If that
    // one also ends at 120 without finishing, advanceTo takes over and the loop ends, so a stuck
    // clock cannot spin forever.
    for (double before = W.t; !advanceSlice(to); before = W.t)
      if (W.t == before) {
        advanceTo(to);
        break;
      }
  }
  return Json{{"t", W.t}};
}

Json opStepTarget(const Json&) {
  auto t = stepTarget();
  // Null tells the caller that there is no next step to go to.
  return Json{{"t", t ? Json(*t) : Json()}};
}

Json opEvents(const Json& req) {
  auto since = optNum(req, "since").value_or(0);
  Json list = Json::array();
  for (auto& e : W.events) {
    // The bound is exclusive: with `since` 7 the first event given is number 8.
    if (e.n <= since) continue;
    list.push_back(Json{{"n", e.n},         {"t", e.t},         {"at", e.at},
                        {"from", e.from},   {"proto", e.proto}, {"info", evInfo(e)},
                        {"status", e.status}, {"note", e.note}, {"fr", frameJson(e.fr)}});
  }
  // `last` is the world's own counter, sent even when no event passed the filter.
  return Json{{"events", list}, {"last", W.evn}};
}

Json opCaptures(const Json& req) {
  auto since = optNum(req, "since").value_or(0);
  Json list = Json::array();
  for (auto& c : W.cap) {
    if (c.no <= since) continue;
    Json j{{"no", c.no}, {"t", c.t}, {"media", c.media}, {"a", c.a}, {"ap", c.ap}};
    if (c.dt) j["dt"] = *c.dt;
    if (c.link) j["link"] = *c.link;
    if (c.radio) j["radio"] = *c.radio;
    // Unlike the optional keys around them, `b` and `bp` are present in every record and are null
    // when unset.
    j["b"] = c.b ? Json(*c.b) : Json();
    j["bp"] = c.bp ? Json(*c.bp) : Json();
    if (c.fr) j["fr"] = frameJson(*c.fr);
    if (c.sat) j["sat"] = Json{{"orbit", c.sat->orbit}, {"ms", c.sat->ms}, {"rtt", c.sat->rtt}};
    if (c.mgmt) {
      j["mgmt"] = *c.mgmt;
      if (auto m = mgmtFrame(c)) j["info"] = mgmtSumm(*m);
    }
    if (c.sta) j["sta"] = *c.sta;
    if (c.ifn) j["ifn"] = *c.ifn;
    if (c.drop) j["drop"] = *c.drop;
    list.push_back(std::move(j));
  }
  return Json{{"captures", list}, {"last", W.capn}};
}

Json opFlights(const Json&) {
  Json list = Json::array();
  for (auto& f : W.flights) {
    Json j{{"id", f.id}, {"from", f.from}, {"to", f.to}, {"t0", f.t0}, {"t1", f.t1}, {"fr", frameJson(f.fr)}};
    // `link` is always present, null without a link, while `radio` appears only when true.
    j["link"] = f.link ? Json(*f.link) : Json();
    if (f.radio) j["radio"] = true;
    list.push_back(std::move(j));
  }
  return Json{{"flights", list}, {"t", W.t}};
}

Json opSpec(const Json& req) {
  Device& d = deviceArg(req);
  if (!specEntries(d.type)) throw Refusal(d.cfg.hostname + " non ha specifiche da scegliere");
  // Without a `spec` this is a plain read. The change comes first, so the values, rows and ttl
  // below already reflect it.
  if (req.contains("spec") && !req["spec"].is_null()) specSet(d, merged(specOf(d), choicesArg(req, "spec")));
  return Json{{"spec", valuesJson(specOf(d))}, {"rows", rowsJson(specRows(d))}, {"ttl", d.ttl}};
}

Json opHw(const Json& req) {
  Device& d = deviceArg(req);
  if (!d.typ().server) throw Refusal(d.cfg.hostname + " non è un server: non ha hardware da scegliere");
  if (req.contains("hw") && !req["hw"].is_null()) hwSet(d, merged(hwOf(d), choicesArg(req, "hw")));
  // Read once after any change, so that values, rows and form describe the same state.
  auto values = hwOf(d);
  return Json{{"hw", valuesJson(values)}, {"rows", rowsJson(hwRows(values))}, {"form", specFormJson(hwEntries(), values)}};
}

Json opAddPort(const Json& req) {
  Device& d = deviceArg(req);
  if (!canEditPorts(d)) throw Refusal("le porte di " + d.cfg.hostname + " non si possono cambiare");
  auto p = addPort(d);
  if (!p) throw Refusal(fmt::format("{} ha già {} porte, il massimo", d.cfg.hostname, kMaxPorts));
  return Json{{"port", *p}};
}

Json opRemovePort(const Json& req) {
  Device& d = deviceArg(req);
  auto port = argStr(req, "port");
  if (!canEditPorts(d)) throw Refusal("le porte di " + d.cfg.hostname + " non si possono cambiare");
  if (!d.hasPort(port)) throw Refusal(d.cfg.hostname + " non ha la porta " + port);
  // A cabled port is refused because its link would be left pointing at a port that no longer
  // exists.
  if (linkOf(d, port)) throw Refusal("la porta " + port + " ha un cavo: scollegalo prima di toglierla");
  // Checked last, so a wrong name or a cable gets its own reason first; a device keeps at least
  // one port.
  if (d.ports.size() <= 1) throw Refusal("l'ultima porta di " + d.cfg.hostname + " non si può togliere");
  removePort(d, port);
  return {};
}

Json opOptions(const Json& req) {
  // Only the options present in the request change, and the answer lists all four, so an empty
  // request simply reads them.
  if (auto v = optBool(req, "loss")) W.opts.loss = *v;
  if (auto v = optBool(req, "cable")) W.opts.cable = *v;
  if (auto v = optBool(req, "coll")) W.opts.coll = *v;
  if (auto v = optBool(req, "logRouting")) W.opts.logRouting = *v;
  return Json{{"loss", W.opts.loss}, {"cable", W.opts.cable}, {"coll", W.opts.coll}, {"logRouting", W.opts.logRouting}};
}

}  // namespace velicora::api
