/*
 * Turns the global world W into a JSON record and back, and opens files on top of that. `load` has
 * loadWhy check the record before it resets W. Numbered devices go in first, links are then
 * checked against them, the next free number is worked out above the ids found, and only after
 * that do entries without a usable id receive one. rfOpen wraps this with the reading of the file,
 * the confirmation for altered ones, the mark and the notice.
 */
#include "project/serial.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/dhcp.hpp"
#include "engine/world.hpp"
#include "base/jsontext.hpp"
#include "base/utf16.hpp"

namespace velicora::project {

using namespace velicora::base;

using namespace velicora::engine;

namespace {

const char* kNotProject = "Il file non è una topologia di Velicora.";
const char* kBadDevice = "Dispositivo non riconosciuto nel file.";

// Halves go up below zero too: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

std::optional<Json> markToJson() {
  if (!W.integ) return std::nullopt;
  return *W.integ;
}

// A float without a fraction counts as whole, so 3.0 passes and 3.5 does not. Infinity has to be
// excluded by its own test, because it equals its own floor.
bool isInt(const Json& j) {
  if (j.is_number_integer() || j.is_number_unsigned()) return true;
  return j.is_number_float() && std::isfinite(j.get<double>()) && j.get<double>() == std::floor(j.get<double>());
}

// A whole number from a file may lie beyond any integer (1e300): it is held
// to the range in which a double counts exactly, before the cast that would
// otherwise be undefined. Ids that large are then refused or clamped.
int64_t intOf(const Json& j) {
  constexpr double kMax = 9007199254740992.0;  // 2^53
  return int64_t(std::clamp(j.get<double>(), -kMax, kMax));
}

// The default also replaces a value of the wrong type: the string "12" is not converted.
double numOr(const Json& o, const char* k, double def) {
  auto it = o.find(k);
  if (it == o.end() || !it->is_number() || !std::isfinite(it->get<double>())) return def;
  return it->get<double>();
}

// The type a saved device loads as: Starlink terminals were once access routers.
std::string loadedType(const Json& entry) {
  auto type = entry.value("type", Json()).is_string() ? entry["type"].get<std::string>() : std::string();
  // The conditional yields a temporary copy, and binding it to the reference keeps it alive until
  // the function returns.
  const Json& cfg = entry.contains("cfg") ? entry["cfg"] : Json();
  // rfind with position 0 can only match at the start, so these are prefix tests.
  if (type.rfind("gw", 0) == 0 && cfg.is_object() && cfg.contains("model") && cfg["model"].is_string() &&
      cfg["model"].get<std::string>().rfind("Starlink ", 0) == 0)
    return "sat-term";
  return type;
}

// Looks the type up under the name loadedType gives it, the same one `load` later passes to
// addDevice, so both agree on what is known.
bool deviceEntryOk(const Json& e) {
  if (!e.is_object()) return false;
  if (!typeOf(loadedType(e))) return false;
  auto c = e.find("cfg");
  return c != e.end() && c->is_object() && c->contains("ifs") && (*c)["ifs"].is_object();
}

// Older versions wrote VLAN membership only as `pvid`.
void upgradeVlans(Device& d) {
  if (d.kind != "switch") return;
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.pvid || *ic.pvid == 1) continue;
    // A port without `mode` is an access port.
    if (!ic.isTrunk() && !ic.acc) ic.acc = *ic.pvid;
    // On a Cisco trunk `pvid` becomes `nat`. As with `acc` above, a value already present wins, so
    // running this on an up-to-date file changes nothing.
    if (ic.isTrunk() && d.vendor == "cisco" && !ic.nat) ic.nat = *ic.pvid;
  }
}

// Returns none when an end is malformed, names a device or port that W does not have, or is
// already taken; `load` then leaves the link out and goes on. `used` gathers the ends of the links
// accepted so far, so of two links on one port the first in the file wins. The ends are looked up
// in W, hence the devices must be added before this is called.
std::optional<Link> loadLink(const Json& e, std::set<std::pair<int, std::string>>& used) {
  if (!e.is_object()) return std::nullopt;
  auto end = [&](const char* k) -> std::optional<LinkEnd> {
    auto it = e.find(k);
    if (it == e.end() || !it->is_object()) return std::nullopt;
    auto dv = it->find("dev");
    auto pt = it->find("port");
    if (dv == it->end() || !isInt(*dv) || pt == it->end() || !pt->is_string()) return std::nullopt;
    Device* d = dev(int(intOf(*dv)));
    auto port = pt->get<std::string>();
    if (!d || !d->hasPort(port)) return std::nullopt;
    return LinkEnd{d->id, port};
  };
  auto a = end("a"), b = end("b");
  // A cable whose two ends are the same port is dropped as well.
  if (!a || !b || *a == *b) return std::nullopt;
  // A port holds one cable: a second one naming it would be lost on the table.
  if (used.count({a->dev, a->port}) || used.count({b->dev, b->port})) return std::nullopt;
  Link l;
  // 0 stands for a link without a number; `load` assigns one once the highest id is known.
  l.id = e.contains("id") && isInt(e["id"]) ? int(intOf(e["id"])) : 0;
  l.a = *a;
  l.b = *b;
  // A medium outside this list is ignored and the link keeps its default one, so an odd value here
  // costs the detail and not the cable.
  static const std::set<std::string> kMedia = {"fiber", "sat", "coax", "alarm", "rs485", "tel"};
  if (e.contains("media") && e["media"].is_string() && kMedia.count(e["media"].get<std::string>()))
    l.media = e["media"].get<std::string>();
  // Comparing JSON values needs no type check first: a missing key gives null, and null or the
  // text "true" simply differs from true.
  if (e.value("direct", Json()) == true) l.direct = true;
  if (e.value("cross", Json()) == true) l.cross = true;
  if (e.value("cat", Json()) == "6A") l.cat = "6A";
  if (e.contains("lossE") && e["lossE"].is_number() && std::isfinite(e["lossE"].get<double>()))
    l.lossE = e["lossE"].get<double>();
  if (e.contains("lossU") && e["lossU"].is_number() && std::isfinite(e["lossU"].get<double>()))
    l.lossU = std::clamp(e["lossU"].get<double>(), 0.0, 100.0);
  // The ports are taken only now that the link is sure to be kept. Marking them earlier would let
  // a dropped link block a good one further on.
  used.insert({a->dev, a->port});
  used.insert({b->dev, b->port});
  return l;
}

// The largest integer `id` anywhere inside a value (racks, cabling).
int64_t maxId(const Json& v) {
  int64_t m = 0;
  if (v.is_object()) {
    for (auto& [k, e] : v.items()) {
      // An `id` that is not a whole number is searched like any other value. Since `m` starts at
      // 0, negative ids have no effect and a value without ids gives 0.
      if (k == "id" && isInt(e)) m = std::max(m, intOf(e));
      else m = std::max(m, maxId(e));
    }
  } else if (v.is_array()) {
    for (auto& e : v) m = std::max(m, maxId(e));
  }
  return m;
}

// The top-level keys of a project record that this build reads.
const std::set<std::string, std::less<>>& knownKeys() {
  // `load` puts keys outside this set into W.more, and serialize writes W.more last. A key that
  // gains its own reader must be listed here too, or the stale copy in W.more would overwrite the
  // current value on saving.
  static const std::set<std::string, std::less<>> k = {"app",  "v",     "nextId", "devs", "links",
                                                       "notes", "racks", "rackv", "cab",  "quote",
                                                       "loss", "cable", "coll",  "alterato", "goals", "velicora"};
  return k;
}

const std::set<std::string>& colours() {
  static const std::set<std::string> k = {"giallo", "azzurro", "verde", "rosa", "arancio", "viola", "grigio"};
  return k;
}

// A colour outside the palette becomes `def`. `allowEmpty` lets an empty string count as a valid
// choice, which only a label's `bg` uses.
std::string colourOr(const Json& n, const char* key, const char* def, bool allowEmpty) {
  auto it = n.find(key);
  if (it != n.end() && it->is_string()) {
    auto c = it->get<std::string>();
    if (colours().count(c) || (allowEmpty && c.empty())) return c;
  }
  return def;
}

}  // namespace

// A note is dropped only when it is not an object or has no string as `text`; other faults are
// mended with defaults, and an unknown kind becomes a label. The result is built from nothing, so
// a note member not copied below is lost on loading.
std::optional<Json> normNote(const Json& n) {
  if (!n.is_object() || !n.contains("text") || !n["text"].is_string()) return std::nullopt;
  auto kind = n.value("kind", Json()).is_string() ? n["kind"].get<std::string>() : std::string("label");
  Json out = Json::object();
  // 0 marks a note without a usable id, and `load` replaces any id below 1 with a fresh one.
  out["id"] = n.contains("id") && isInt(n["id"]) ? Json(intOf(n["id"])) : Json(0);
  bool front = n.value("front", Json()) == true;
  if (kind == "shape") {
    static const std::set<std::string> kShapes = {"square", "rect", "circle", "trapezoid", "triangle", "cloud", "cloudw"};
    auto shape = n.value("shape", Json()).is_string() ? n["shape"].get<std::string>() : std::string();
    if (!kShapes.count(shape)) shape = "rect";
    // Tested after the fallback above, so an unknown shape with `group` set becomes a rectangular
    // group. Only a group keeps its text, cut to 40 units.
    bool group = n.value("group", Json()) == true && (shape == "rect" || shape == "square");
    // fmod keeps the sign of its first operand: 370 gives 10, while -90 stays -90 until the next
    // line turns it into 270.
    double rot = std::fmod(numOr(n, "rot", 0), 360.0);
    if (rot < 0) rot += 360;
    out["kind"] = "shape";
    out["shape"] = shape;
    out["x"] = numOr(n, "x", 0);
    out["y"] = numOr(n, "y", 0);
    out["w"] = std::max(24.0, numOr(n, "w", 160));
    out["h"] = std::max(24.0, numOr(n, "h", 110));
    out["rot"] = rot;
    out["text"] = group ? u16cut(n["text"].get<std::string>(), 40) : std::string();
    out["color"] = colourOr(n, "color", "azzurro", false);
    out["front"] = front;
    if (group) out["group"] = true;
    return out;
  }
  bool box = kind == "box";
  // Zero means "not given" here, so a stored width of 0 also comes out as 220.
  double w = numOr(n, "w", 0), h = numOr(n, "h", 0);
  out["kind"] = box ? "box" : "label";
  out["x"] = numOr(n, "x", 0);
  out["y"] = numOr(n, "y", 0);
  out["w"] = w == 0 ? 220 : w;
  out["h"] = h == 0 ? 110 : h;
  out["text"] = n["text"];
  out["color"] = colourOr(n, "color", "giallo", false);
  if (!box) out["bg"] = colourOr(n, "bg", "", true);
  out["front"] = front;
  return out;
}

Json serialize() {
  Json r = Json::object();
  r["app"] = "velicora";
  r["v"] = 1;
  r["nextId"] = W.nextId;
  Json devs = Json::array();
  for (auto& d : W.devs)
    devs.push_back(Json{{"id", d->id}, {"type", d->type}, {"x", roundHalfUp(d->x)}, {"y", roundHalfUp(d->y)},
                        {"cfg", writeValue(d->cfg)}});
  r["devs"] = std::move(devs);
  Json links = Json::array();
  for (auto& l : W.links) links.push_back(writeValue(*l));
  r["links"] = std::move(links);
  r["notes"] = W.notes;
  r["racks"] = W.racks;
  r["rackv"] = 2;
  r["cab"] = W.cab;
  if (W.quote) r["quote"] = *W.quote;
  // Options are written only when they differ from what `load` assumes for a missing key: `loss`
  // and `cable` off, `coll` on. Changing a default means changing both places.
  if (W.opts.loss) r["loss"] = true;
  if (W.opts.cable) r["cable"] = true;
  if (!W.opts.coll) r["coll"] = false;
  if (auto m = markToJson()) r["alterato"] = *m;
  if (!W.goals.empty()) r["goals"] = W.goals;
  for (auto& [k, v] : W.more.items()) r[k] = v;
  return r;
}

// One bad device refuses the whole record, whereas bad links and notes are merely left out by
// `load`.
std::optional<std::string> loadWhy(const Json& record) {
  if (!record.is_object() || record.value("app", Json()) != "velicora" || !record.contains("devs") ||
      !record["devs"].is_array())
    return std::string(kNotProject);
  for (auto& e : record["devs"])
    if (!deviceEntryOk(e)) return std::string(kBadDevice);
  return std::nullopt;
}

std::optional<std::string> load(const Json& record) {
  if (auto why = loadWhy(record)) return why;

  // The old world is given up here. Nothing below returns an error; what is unusable gets dropped
  // or repaired.
  resetWorld();
  std::set<int> ids;
  // These pointers lead into `record`, which stays unchanged for the whole call.
  std::vector<std::pair<const Json*, size_t>> unnumbered;
  std::map<int, size_t> place;  // device id -> its place in the file
  for (auto& e : record["devs"]) {
    // Earlier entries went into one container or the other, so the two sizes add up to the
    // position in the file. If the second of three entries lacks an id, the third sees 1 + 1 = 2.
    size_t at = place.size() + unnumbered.size();
    Json entry = e;
    // A missing, fractional, out-of-range or repeated id makes the entry fresh: of two devices
    // numbered 5 the first keeps it and the second is renumbered. The range tests stand before the
    // cast to int, which they keep from overflowing.
    bool fresh = !(entry.contains("id") && isInt(entry["id"])) || intOf(entry["id"]) < 1 ||
                 intOf(entry["id"]) > 2000000000 || ids.count(int(intOf(entry["id"])));
    if (fresh) entry.erase("id");
    else ids.insert(int(intOf(entry["id"])));
    double x = numOr(entry, "x", 0), y = numOr(entry, "y", 0);
    if (fresh) {
      // Numbered after everything else in the file, below.
      unnumbered.emplace_back(&e, at);
      continue;
    }
    Device* d = addDevice(loadedType(entry), x, y, &entry);
    upgradeVlans(*d);
    place[d->id] = at;
  }

  // Links are read while the devices without an id are still absent. Otherwise a link to a device
  // that is not in the file could latch on to a number handed out below.
  std::set<std::pair<int, std::string>> used;
  std::vector<Link> links;
  if (record.contains("links") && record["links"].is_array())
    for (auto& e : record["links"])
      if (auto l = loadLink(e, used)) links.push_back(*l);

  Json notes = Json::array();
  if (record.contains("notes") && record["notes"].is_array())
    for (auto& n : record["notes"])
      if (auto nn = normNote(n)) notes.push_back(*nn);

  int64_t top = 0;
  for (auto& d : W.devs) top = std::max<int64_t>(top, d->id);
  for (auto& l : links) top = std::max<int64_t>(top, l.id);
  for (auto& n : notes) top = std::max<int64_t>(top, n["id"].get<int64_t>());
  if (record.contains("racks")) top = std::max(top, maxId(record["racks"]));
  if (record.contains("cab")) top = std::max(top, maxId(record["cab"]));
  int64_t next = record.contains("nextId") && isInt(record["nextId"]) ? intOf(record["nextId"]) : 1;
  // With 12 as the highest id, a stored `nextId` of 5 gives max(5, 13) = 13, while a stored 40
  // stays 40. Without this a fresh number could collide with one in use.
  W.nextId = int(std::clamp<int64_t>(std::max(next, top + 1), 1, 2000000000));

  // Devices, links and notes without a usable id take fresh ones.
  for (auto [e, at] : unnumbered) {
    Json entry = *e;
    entry["id"] = W.nextId++;
    Device* d = addDevice(loadedType(entry), numOr(entry, "x", 0), numOr(entry, "y", 0), &entry);
    upgradeVlans(*d);
    place[d->id] = at;
  }
  // ...but each keeps its place in the table.
  std::stable_sort(W.devs.begin(), W.devs.end(),
                   [&](const DevicePtr& a, const DevicePtr& b) { return place[a->id] < place[b->id]; });
  for (auto& l : links) {
    if (l.id <= 0) l.id = W.nextId++;
    W.links.push_back(std::make_shared<Link>(l));
  }
  for (auto& n : notes)
    if (n["id"].get<int64_t>() <= 0) n["id"] = W.nextId++;
  W.notes = std::move(notes);

  W.opts.loss = record.value("loss", Json()) == true;
  W.opts.cable = record.value("cable", Json()) == true;
  // The reverse of the two above: only a literal false turns it off, and a missing key leaves it
  // on.
  W.opts.coll = record.value("coll", Json()) != false;

  if (record.contains("quote") && record["quote"].is_object()) {
    const Json& q = record["quote"];
    Json out = Json::object();
    // Rebuilt member by member, so others are dropped. `p` and `off` are objects afterwards
    // whatever the file held, and `vat` without a number becomes 22.
    out["p"] = q.contains("p") && q["p"].is_object() ? q["p"] : Json::object();
    out["off"] = q.contains("off") && q["off"].is_object() ? q["off"] : Json::object();
    out["labor"] = numOr(q, "labor", 0);
    out["vat"] = numOr(q, "vat", 22);
    if (q.value("mode", Json()) == "punto") out["mode"] = "punto";
    W.quote = out;
  }
  // Racks and cabling ride along until their own readers take them.
  if (record.contains("racks") && record["racks"].is_array()) W.racks = record["racks"];
  if (record.contains("cab") && record["cab"].is_object()) {
    W.cab = record["cab"];
    if (!W.cab.contains("sites") || !W.cab["sites"].is_array()) W.cab["sites"] = Json::array();
    if (!W.cab.contains("geo") || !W.cab["geo"].is_array()) W.cab["geo"] = Json::array();
  }
  if (record.contains("alterato"))
    if (auto m = markFrom(record["alterato"])) W.integ = markJson(*m);
  if (record.contains("goals") && record["goals"].is_array()) W.goals = record["goals"];
  // Keys of a newer build ride along unchanged.
  for (auto& [k, v] : record.items())
    if (!knownKeys().count(k)) W.more[k] = v;

  topoChanged();
  // Hosts on DHCP ask for their addresses again.
  dhcpAll();
  return std::nullopt;
}

// Text that does not parse returns before `load` is reached, so the world stays as it was.
std::optional<std::string> tryLoad(std::string_view text) {
  auto r = readJson(text);
  if (!r.ok()) return std::string("Il testo non è un JSON valido.");
  return load(r.value);
}

namespace {
// Clears `rack`, `devs` and `dev` at any depth, because a cabling file carries neither racks nor
// devices for them to refer to. The keys stay, with null as their value.
void cutFloorLinks(Json& v) {
  if (v.is_object()) {
    if (v.contains("rack")) v["rack"] = nullptr;
    for (const char* k : {"devs", "dev"})
      if (v.contains(k) && !v[k].is_null()) v[k] = nullptr;
    for (auto& [k, e] : v.items()) cutFloorLinks(e);
  } else if (v.is_array()) {
    for (auto& e : v) cutFloorLinks(e);
  }
}
}  // namespace

// Works on a copy, so the cabling in W keeps its references. `sites` is an array in the result
// even when `cab` is no object, and `geo` is emptied.
Json cablingFileCab(const Json& cab) {
  Json out = cab.is_object() ? cab : Json::object();
  Json sites = out.contains("sites") && out["sites"].is_array() ? out["sites"] : Json::array();
  cutFloorLinks(sites);
  out["sites"] = sites;
  out["geo"] = Json::array();
  return out;
}

std::string fileText(std::string_view kind, std::string_view salvato) {
  if (kind == "cablaggio") return rfMake("cablaggio", Json{{"cab", cablingFileCab(W.cab)}}, salvato);
  return rfMake("progetto", serialize(), salvato);
}

// An altered file takes two calls. The first, without `accept`, returns the dialog before the
// world is touched; the second must bring the text again, since nothing is kept in between, and it
// is read and checked anew.
OpenResult rfOpen(std::string_view text, std::string_view name, bool accept, std::string_view now, int tzOffsetMin) {
  OpenResult out;
  auto r = rfRead(text, name);
  if (!r.ok()) {
    out.err = r.err;
    return out;
  }
  out.kind = r.kind;
  if (r.altered && !accept) {
    out.confirm = true;
    out.dialog = ALTMSG(name);
    return out;
  }
  if (r.kind == "cablaggio") {
    resetWorld();
    W.cab = r.body.contains("cab") && r.body["cab"].is_object() ? r.body["cab"] : Json::object();
    if (!W.cab.contains("sites") || !W.cab["sites"].is_array()) W.cab["sites"] = Json::array();
    if (!W.cab.contains("geo") || !W.cab["geo"].is_array()) W.cab["geo"] = Json::array();
    // maxId gives 0 for cabling without ids, so numbering then begins at 1.
    W.nextId = int(std::clamp<int64_t>(maxId(W.cab) + 1, 1, 2000000000));
  } else if (auto err = load(r.body)) {
    out.err = *err;
    return out;
  }
  std::optional<AltMark> mark;
  // Read after loading, so that a mark carried by the file itself is the one rfMark goes on
  // counting from.
  if (W.integ) mark = markFrom(*W.integ);
  if (r.altered) {
    mark = rfMark(mark, now, name, headVersion(r));
    W.integ = markJson(*mark);
  }
  out.fileName = rfFileName(r, name);
  out.notice = rfNotice(r, name, mark, tzOffsetMin);
  return out;
}

}  // namespace velicora::project
