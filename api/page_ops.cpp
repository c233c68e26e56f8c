#include "api/page_ops.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <map>

#include "api/editor_ops.hpp"
#include "api/l3_ops.hpp"
#include "api/world_ops.hpp"
#include "base/jsontext.hpp"
#include "base/num.hpp"
#include "engine/clock.hpp"
#include "engine/diagnose.hpp"
#include "engine/ipv4.hpp"
#include "engine/world.hpp"
#include "workspace/driver.hpp"
#include "workspace/editor.hpp"

namespace velicora::api {

using namespace velicora::engine;
namespace ws = velicora::workspace;

namespace {

Json devRecord(const Device& d, const AddrOwners& owners) {
  Json j = deviceSummary(d);
  Json t = tableDev(d, owners);
  j["ip"] = t["ip"];
  j["lamp"] = t["lamp"];
  j["tip"] = t["tip"];
  return j;
}

Json linkRecord(const Link& l) {
  Json j = linkJson(l);
  Json t = tableLink(l);
  t.erase("id");
  j["show"] = std::move(t);
  return j;
}

int noteId(const Json& n) { return n.is_object() ? n.value("id", 0) : 0; }

// What the front end saw at its last look: a fingerprint per record.
struct Seen {
  std::map<int, size_t> devs, links, notes;
};
Seen& seen() {
  static Seen s;  // the front end's, like the notifications waiting
  return s;
}

size_t print(const Json& j) { return std::hash<std::string>{}(base::writeCompact(j)); }

void diff(std::map<int, size_t>& was, std::map<int, size_t> now, std::set<int>& out) {
  for (auto& [id, h] : now) {
    auto it = was.find(id);
    if (it == was.end() || it->second != h) out.insert(id);
  }
  for (auto& [id, h] : was)
    if (!now.count(id)) out.insert(id);
  was = std::move(now);
}

std::set<int> idSet(const Json& req, const char* key) {
  std::set<int> out;
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return out;
  if (!it->is_array()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di id", key));
  for (auto& v : *it) {
    if (!v.is_number_integer()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di id", key));
    out.insert(v.get<int>());
  }
  return out;
}

// The first address of a device as the table shows it, without its length.
std::string firstIp(const Device& d) {
  for (auto& [name, c] : d.cfg.ifs.items)
    if (c.ip) return I(c.ip);
  return {};
}

}  // namespace

namespace {
Seen looksNow() {
  Seen now;
  auto owners = addrOwners();
  for (auto& d : W.devs) now.devs[d->id] = print(devRecord(*d, owners));
  for (auto& l : W.links) now.links[l->id] = print(linkRecord(*l));
  for (auto& n : W.notes) now.notes[noteId(n)] = print(n);
  return now;
}
}  // namespace

Changed recordsChanged() {
  Changed c;
  Seen now = looksNow();
  auto& s = seen();
  diff(s.devs, std::move(now.devs), c.devs);
  diff(s.links, std::move(now.links), c.links);
  diff(s.notes, std::move(now.notes), c.notes);
  return c;
}

void recordsForget() { seen() = Seen{}; }

// The current records of the ids asked (`all` for every one), the ids asked
// that no longer exist, and the table order of every id.
Json opRecords(const Json& req) {
  bool all = optBool(req, "all").value_or(false);
  auto wantD = idSet(req, "devs"), wantL = idSet(req, "links"), wantN = idSet(req, "notes");
  Json devs = Json::array(), links = Json::array(), notes = Json::array();
  Json order{{"devs", Json::array()}, {"links", Json::array()}, {"notes", Json::array()}};
  auto owners = addrOwners();
  for (auto& d : W.devs) {
    order["devs"].push_back(d->id);
    if (all || wantD.erase(d->id)) devs.push_back(devRecord(*d, owners));
  }
  for (auto& l : W.links) {
    order["links"].push_back(l->id);
    if (all || wantL.erase(l->id)) links.push_back(linkRecord(*l));
  }
  for (auto& n : W.notes) {
    int id = noteId(n);
    order["notes"].push_back(id);
    if (all || wantN.erase(id)) notes.push_back(n);
  }
  // the front end now holds every record as it stands
  if (all) seen() = looksNow();
  auto ids = [](const std::set<int>& s) { return Json(std::vector<int>(s.begin(), s.end())); };
  return Json{{"devs", devs},
              {"links", links},
              {"notes", notes},
              {"gone", Json{{"devs", ids(wantD)}, {"links", ids(wantL)}, {"notes", ids(wantN)}}},
              {"order", order}};
}

// One display frame of the driver: `elapsed` real ms with the time controls
// as they stand. Returns the clock and whether a step reached its target.
Json driveFrame(const Json& req) {
  ws::DriveState s;
  s.running = optBool(req, "running").value_or(true);
  s.speed = optNum(req, "speed").value_or(1);
  if (s.speed <= 0) throw Refusal("il campo «speed» deve essere positivo");
  s.stepTo = optNum(req, "stepTo");
  s.stepSpan = optNum(req, "stepSpan").value_or(150);
  s.t = W.t;
  auto d = ws::driveBy(argNum(req, "elapsed"), s);
  // the display frame's guard against callbacks that reschedule themselves at once
  if (d.to > W.t) advanceTo(d.to);
  return Json{{"t", W.t}, {"stepDone", d.stepDone}};
}

// Where «Passo» goes: the next landing (null when nothing waits) and the
// simulated span the step covers.
Json opStepPlan(const Json&) {
  auto t = stepTarget();
  if (!t) return Json{{"t", nullptr}, {"span", nullptr}};
  return Json{{"t", *t}, {"span", ws::stepSpanOf(*t, W.t)}};
}

// A resize in progress: `from` is the note's geometry when the drag began,
// `dx`, `dy` the pointer's displacement since, `handle` the side held.
Json opNoteResize(const Json& req) {
  int id = argInt(req, "id");
  Json* n = ws::noteById(id);
  if (!n) throw Refusal(fmt::format("non c'è un'annotazione con id {}", id));
  std::string kind = n->value("kind", "");
  if (kind != "box" && kind != "shape") throw Refusal("un'etichetta non si ridimensiona");
  auto handle = optStr(req, "handle").value_or("e");
  if (kind == "shape" && handle != "n" && handle != "e" && handle != "s" && handle != "w")
    throw Refusal("maniglia sconosciuta: " + handle);
  auto it = req.find("from");
  if (it == req.end() || !it->is_object()) throw Refusal("manca il campo «from» con x, y, w, h");
  ws::Geom from{argNum(*it, "x"), argNum(*it, "y"), argNum(*it, "w"), argNum(*it, "h")};
  if (from.w <= 0 || from.h <= 0) throw Refusal("«w» e «h» devono essere positivi");
  // read without operator[], which would add a null "rot" to the note
  double rot = n->contains("rot") && (*n)["rot"].is_number() ? (*n)["rot"].get<double>() : 0;
  auto g = ws::resizeGeom(kind, rot, from, handle, argNum(req, "dx"), argNum(req, "dy"),
                          optBool(req, "shift").value_or(false));
  Json patch{{"w", g.w}, {"h", g.h}};
  if (kind == "shape") patch["x"] = g.x, patch["y"] = g.y;
  if (auto why = ws::noteSet(*n, patch)) throw Refusal(*why);
  return Json{{"note", *n}};
}

// The quick-ping tool: two echoes from `from` to the first address of `to`.
Json opQuickPing(const Json& req) {
  Device& a = deviceArg(req, "from");
  Device& b = deviceArg(req, "to");
  std::string ip = firstIp(b);
  if (ip.empty()) throw Refusal(b.cfg.hostname + " non ha un indirizzo IP: assegnane uno prima del ping.");
  Json p{{"id", a.id}, {"dst", ip}, {"count", 2}};
  Json r = opPing(p);
  int job = r["job"].get<int>();
  jobFind(job)->result["quick"] = Json{{"a", a.cfg.hostname}, {"b", b.cfg.hostname}};
  return Json{{"job", job}, {"ip", ip}, {"a", a.cfg.hostname}, {"b", b.cfg.hostname}};
}

// How a quick ping ended, once both echoes settled: the message to show.
Json opQuickPingDone(const Json& req) {
  int id = argInt(req, "job");
  Job* j = jobFind(id);
  if (!j || j->kind != "ping" || !j->result.contains("quick"))
    throw Refusal(fmt::format("non c'è un ping rapido con numero {}", id));
  if (!j->done) return Json{{"done", false}};
  auto& q = j->result["quick"];
  std::string a = q.value("a", ""), b = q.value("b", "");
  for (auto& r : j->result["replies"])
    if (r.contains("ms") && r["ms"].is_number())
      return Json{{"done", true},
                  {"answered", true},
                  {"text", a + " → " + b + ": risposta ricevuta in " + base::commaNum(r["ms"].get<double>()) + " ms"}};
  return Json{{"done", true},
              {"answered", false},
              {"text", a + " → " + b + ": nessuna risposta. Controlla indirizzi, gateway e route."}};
}

}  // namespace velicora::api
