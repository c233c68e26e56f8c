/*
 * Turns editor requests into changes or readings of the shared world `W`: annotations, groups,
 * dragging, alignment, cabling and tidying, plus the details shown for links, interfaces and
 * frames. A handler reads its arguments, resolves ids to live objects, leaves most of the work to
 * the workspace and engine functions, and builds a JSON answer; input it cannot accept leaves as a
 * thrown `Refusal`. No state is kept here between requests, so operations that belong together
 * pass data through the caller: the positions from `opDragSet` come back moved to `opPlaceItems`,
 * and the `before` and `after` lists from `opTidy` come back to `opTidyUndo`.
 */
#include "api/editor_ops.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "api/world_ops.hpp"
#include "cli/term.hpp"
#include "engine/diagnose.hpp"
#include "engine/physical.hpp"
#include "engine/world.hpp"
#include "base/jsontext.hpp"
#include "project/save.hpp"
#include "workspace/editor.hpp"
#include "workspace/example.hpp"
#include "engine/radio.hpp"

namespace velicora::api {

using namespace velicora::engine;
namespace ws = velicora::workspace;

namespace {

// Reads an optional list of ids. An absent or null field gives an empty list, unlike `posList`,
// which insists on an array; a present field of another type is refused.
std::vector<int> idList(const Json& req, const char* key) {
  std::vector<int> out;
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return out;
  if (!it->is_array()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di id", key));
  for (auto& v : *it) {
    // Only JSON integers pass: 7 is taken, while 7.0 and "7" are refused.
    if (!v.is_number_integer()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di id", key));
    out.push_back(v.get<int>());
  }
  return out;
}

// Returns a reference to the live annotation, not a copy, so writing through it changes the
// project. Don't hold it across a call that adds or removes annotations.
Json& noteArg(const Json& req, const char* key = "id") {
  int id = argInt(req, key);
  Json* n = ws::noteById(id);
  if (!n) throw Refusal(fmt::format("non c'è un'annotazione con id {}", id));
  return *n;
}

Json idsJson(const std::vector<int>& ids) { return Json(ids); }

// Reads a required list of positions. Absence is refused here, so callers with an optional field
// test `contains` first, as `opPlaceItems` does.
std::vector<ws::Pos> posList(const Json& req, const char* key) {
  std::vector<ws::Pos> out;
  auto it = req.find(key);
  if (it == req.end() || !it->is_array()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di posizioni", key));
  for (auto& p : *it) {
    // Each `contains` must stand before its `[]`: the request is const, and indexing a const JSON
    // object by a missing key is not allowed. Ids must be integers, while x and y may be any
    // number.
    if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer() || !p.contains("x") ||
        !p["x"].is_number() || !p.contains("y") || !p["y"].is_number())
      throw Refusal(fmt::format("il campo «{}» deve essere una lista di {{id, x, y}}", key));
    out.push_back({p["id"].get<int>(), p["x"].get<double>(), p["y"].get<double>()});
  }
  return out;
}

// Writes the same {id, x, y} shape that `posList` reads, so a list answered by `opTidy` can be
// sent back unchanged to `opTidyUndo`.
Json posJson(const std::vector<ws::Pos>& ps) {
  Json a = Json::array();
  for (auto& p : ps) a.push_back(Json{{"id", p.id}, {"x", p.x}, {"y", p.y}});
  return a;
}

Json doneJson(const ws::Done& d) { return Json{{"id", d.id}, {"message", d.msg}, {"bad", d.bad}}; }

}  // namespace

Json opEditorInfo(const Json&) {
  Json shapes = Json::array();
  for (auto& s : ws::shapeKinds()) {
    auto [w, h] = ws::shapeSize(s);
    shapes.push_back(Json{{"key", s}, {"name", ws::shapeName(s)}, {"w", w}, {"h", h}});
  }
  Json cables = Json::array();
  for (auto& c : ws::cableKinds()) cables.push_back(Json{{"key", c.key}, {"name", c.name}, {"cls", c.cls}});
  return Json{{"colors", ws::noteColors()}, {"shapes", shapes}, {"cables", cables}};
}

// The example builder hands over each device with its configuration lines, and the callback runs
// them through the command line interpreter.
Json opExample(const Json&) {
  return Json{{"pick", ws::buildExample([](Device& d, const std::vector<std::string>& lines) { cli::exCli(d, lines); })}};
}

Json opHasWork(const Json& req) {
  auto r = base::readJson(argStr(req, "text"));
  // Text that doesn't parse answers false and is not refused. The `ok` test comes first so that
  // `hasWork` only sees a parsed value.
  return Json{{"work", r.ok() && project::hasWork(r.value)}};
}

Json opNotes(const Json&) { return Json{{"notes", W.notes}}; }

Json opNoteAdd(const Json& req) {
  auto kind = argStr(req, "kind");
  double x = argNum(req, "x"), y = argNum(req, "y");
  // Shapes leave here, before the label and box check, with "rect" as the default; a `text` field
  // sent with a shape is not read.
  if (kind == "shape") return Json{{"note", ws::shapeAdd(optStr(req, "shape").value_or("rect"), x, y)}};
  if (kind != "label" && kind != "box") throw Refusal("il campo «kind» vale \"label\", \"box\" o \"shape\"");
  auto text = optStr(req, "text").value_or("");
  return Json{{"note", ws::noteAdd(kind, x, y, text)}};
}

Json opNoteSet(const Json& req) {
  Json& n = noteArg(req);
  Json patch = Json::object();
  // Every field except the request's own "op" and "id" goes into the patch, nulls included, so
  // judging the names and values is left to `noteSet`.
  for (auto& [k, v] : req.items())
    if (k != "op" && k != "id") patch[k] = v;
  if (auto why = ws::noteSet(n, patch)) throw Refusal(*why);
  return Json{{"note", n}};
}

Json opNoteRemove(const Json& req) {
  int id = argInt(req, "id");
  if (!ws::noteRemove(id)) throw Refusal(fmt::format("non c'è un'annotazione con id {}", id));
  return {};
}

Json opNoteDup(const Json& req) { return Json{{"note", ws::noteDup(noteArg(req))}}; }

Json opNoteRotate(const Json& req) {
  Json& n = noteArg(req);
  // The angle goes through `rotSnap` before it is stored, so the answer may carry a different
  // rotation from the requested `deg`.
  double r = ws::rotSnap(argNum(req, "deg"), optBool(req, "shift").value_or(false));
  if (auto why = ws::noteSet(n, Json{{"rot", r}})) throw Refusal(*why);
  return Json{{"note", n}};
}

Json opGroupItems(const Json& req) {
  Json& g = noteArg(req);
  if (!ws::isGroup(g)) throw Refusal("questa figura non è un gruppo");
  auto it = ws::groupItems(g);
  return Json{{"devs", idsJson(it.devs)}, {"notes", idsJson(it.notes)}};
}

Json opGroupSel(const Json& req) {
  std::string why;
  // An empty result means no group was made, and `why` then holds the message for the refusal. A
  // result with `bad` set is still an answer and not a refusal.
  auto d = ws::groupSel(idList(req, "devs"), why);
  if (!d) throw Refusal(why);
  return doneJson(*d);
}

Json opGroupMake(const Json& req) {
  std::string why;
  auto d = ws::groupMake(noteArg(req), why);
  if (!d) throw Refusal(why);
  return doneJson(*d);
}

// The group's frame goes; with `content` its devices and annotations too.
Json opGroupDelete(const Json& req) {
  Json& g = noteArg(req);
  if (!ws::isGroup(g)) throw Refusal("questa figura non è un gruppo");
  // The id is copied and the contents are collected before anything is removed, because `g` refers
  // into the annotations and may no longer be valid once one of them goes. The frame itself is
  // removed last, by id.
  int gid = g["id"].get<int>();
  ws::Items items;
  if (optBool(req, "content").value_or(false)) items = ws::groupItems(g);
  for (int id : items.devs)
    if (Device* d = dev(id)) removeDevice(*d);
  for (int id : items.notes) ws::noteRemove(id);
  ws::noteRemove(gid);
  // These are the sizes of the collected lists; without `content` both are 0, although the frame
  // was removed.
  return Json{{"devs", items.devs.size()}, {"notes", items.notes.size()}};
}

// Answers the current positions of what a drag has to move, which may differ from the ids sent,
// since `dragSet` makes the choice.
Json opDragSet(const Json& req) {
  auto it = ws::dragSet(idList(req, "devs"), idList(req, "notes"), optBool(req, "alt").value_or(false));
  Json devs = Json::array(), notes = Json::array();
  for (int id : it.devs) {
    Device* d = dev(id);
    devs.push_back(Json{{"id", id}, {"x", d->x}, {"y", d->y}});
  }
  for (int id : it.notes) {
    Json* n = ws::noteById(id);
    notes.push_back(Json{{"id", id}, {"x", n->value("x", 0.0)}, {"y", n->value("y", 0.0)}});
  }
  return Json{{"devs", devs}, {"notes", notes}};
}

// Positions during a drag, rounded to integers; `done` ends the move.
Json opPlaceItems(const Json& req) {
  // Halves go up, towards positive: 2.5 becomes 3 and -2.5 becomes -2.
  auto round = [](double v) { return std::floor(v + 0.5); };
  if (req.contains("devs"))
    for (auto& p : posList(req, "devs"))
      if (Device* d = dev(p.id)) d->x = round(p.x), d->y = round(p.y);
  if (req.contains("notes"))
    for (auto& p : posList(req, "notes"))
      if (Json* n = ws::noteById(p.id)) (*n)["x"] = round(p.x), (*n)["y"] = round(p.y);
  // Stations roam while they move.
  if (req.contains("devs")) recalcRadio();
  // Intermediate positions are written without raising "change" here; only the request that ends
  // the move raises it, so one drag counts as one change.
  if (optBool(req, "done").value_or(false)) hook("change");
  return {};
}

Json opAlign(const Json& req) {
  auto axis = argStr(req, "axis");
  if (axis != "h" && axis != "v") throw Refusal("il campo «axis» vale \"h\" o \"v\"");
  // The check above admits only one-letter values, so the first character carries the whole axis.
  ws::alignSel(axis[0], idList(req, "devs"), idList(req, "notes"));
  return {};
}

Json opDuplicate(const Json& req) {
  std::string msg;
  Device* c = ws::duplicateDev(deviceArg(req), msg);
  if (!c) throw Refusal("la copia non è riuscita");
  return Json{{"id", c->id}, {"hostname", c->cfg.hostname}, {"message", msg}};
}

// Ids are looked up one at a time, just before each removal, and one that no longer resolves is
// skipped without a refusal.
Json opRemoveItems(const Json& req) {
  for (int id : idList(req, "links"))
    if (Link* l = linkById(id)) removeLink(*l);
  for (int id : idList(req, "notes")) ws::noteRemove(id);
  for (int id : idList(req, "devs"))
    if (Device* d = dev(id)) removeDevice(*d);
  return {};
}

Json opTidy(const Json& req) {
  std::map<int, double> widths;
  if (auto it = req.find("labels"); it != req.end() && !it->is_null()) {
    if (!it->is_object()) throw Refusal("il campo «labels» deve essere un oggetto id → larghezza");
    // JSON keys are strings, so the id is parsed from the key: {"7": 82.5} gives device 7 a label
    // width of 82.5. A key with no leading number, or one too large for an int, makes `stoi`
    // throw, which becomes a refusal.
    for (auto& [k, v] : it->items()) {
      if (!v.is_number()) throw Refusal("le larghezze delle etichette devono essere numeri");
      try {
        widths[std::stoi(k)] = v.get<double>();
      } catch (const std::exception&) {
        throw Refusal("le chiavi di «labels» devono essere id di dispositivi");
      }
    }
  }
  auto r = ws::tidyDevs(widths);
  return Json{{"moved", r.moved}, {"message", r.msg}, {"bad", r.bad}, {"before", posJson(r.before)},
              {"after", posJson(r.after)}};
}

Json opTidyUndo(const Json& req) {
  bool ok = false;
  auto msg = ws::tidyUndo(posList(req, "before"), posList(req, "after"), ok);
  // Success is told by `ok`, not by the text: `msg` is the reason on failure and the confirmation
  // otherwise.
  if (!ok) throw Refusal(msg);
  return Json{{"message", msg}};
}

Json opPortMenu(const Json& req) {
  Device& d = deviceArg(req);
  auto m = ws::portMenu(d, optStr(req, "kind").value_or(""), optStr(req, "media").value_or(""), optInt(req, "from"));
  // A menu that can't be offered is answered with an `error` field in place of the ports; no
  // `Refusal` is thrown.
  if (!m.error.empty()) return Json{{"error", m.error}};
  Json ports = Json::array();
  for (auto& p : m.ports) {
    Json j{{"port", p.port}, {"short", p.shortName}, {"note", p.note}, {"disabled", p.disabled}};
    if (!p.peer.empty()) j["peer"] = p.peer;
    ports.push_back(std::move(j));
  }
  return Json{{"title", m.title}, {"mediaChoice", m.mediaChoice}, {"ports", ports}};
}

Json opCableFirst(const Json& req) {
  Device& d = deviceArg(req);
  std::string why, used;
  auto hint = ws::cableFirst(d, argStr(req, "port"), optStr(req, "kind").value_or(""),
                             optStr(req, "media").value_or(""), why, used);
  // Here a non-empty `why` marks failure; the returned hint is not tested.
  if (!why.empty()) throw Refusal(why);
  // Whatever `used` holds other than "fiber", the empty string included, is reported as copper.
  return Json{{"hint", hint}, {"media", used == "fiber" ? "fiber" : "copper"}};
}

Json opCable(const Json& req) {
  Device& a = deviceArg(req, "a");
  Device& b = deviceArg(req, "b");
  std::string msg;
  bool bad = false;
  Link* l = ws::cableLay(a, argStr(req, "pa"), b, argStr(req, "pb"), optStr(req, "kind").value_or(""),
                         optStr(req, "media").value_or(""), msg, bad);
  // Only a null link is a failure. A cable can be laid and still come back with `bad` set, and
  // `msg` serves both cases.
  if (!l) throw Refusal(msg);
  return Json{{"id", l->id}, {"message", msg}, {"bad", bad}};
}

Json opLinkInfo(const Json& req) {
  int id = argInt(req, "id");
  Link* l = linkById(id);
  if (!l) throw Refusal(fmt::format("non c'è un collegamento con id {}", id));
  auto end = [](const LinkEnd& e) {
    Device* d = dev(e.dev);
    return Json{{"dev", e.dev}, {"name", d ? d->cfg.hostname : ""}, {"port", e.port}, {"short", ws::portShort(e.port)}};
  };
  Json j{{"id", l->id}, {"title", ws::linkKindName(*l)}, {"a", end(l->a)}, {"b", end(l->b)}};
  // A null `media` means the link records none; `opLinkCross` accepts only such links.
  j["media"] = l->media ? Json(*l->media) : Json();
  j["cross"] = l->cross.value_or(false);
  // Links for which `noNet` holds get neither `lossLine` nor `forced`, so a reader must allow for
  // their absence.
  if (!l->noNet()) {
    // The figure is shown even while loss is switched off in the options, with a note saying so. A
    // value set in `lossU` is labelled as forced, otherwise as an estimate.
    double pct = linkLoss(*l);
    std::string fig = base::commaNum(pct);
    j["lossLine"] = "Perdita di frame: " + fig + " % (" + (l->lossU ? "valore forzato" : "stima") + ")" +
                    (W.opts.loss ? "" : " · ora disattivata");
    j["forced"] = l->lossU.has_value();
  }
  return j;
}

Json opLinkCross(const Json& req) {
  int id = argInt(req, "id");
  Link* l = linkById(id);
  if (!l) throw Refusal(fmt::format("non c'è un collegamento con id {}", id));
  if (l->media) throw Refusal("solo un cavo in rame può essere dritto o incrociato");
  bool cross = argBool(req, "cross");
  // A straight cable is stored as no value, not as false; `opLinkInfo` reads the missing value
  // back as false.
  if (cross) l->cross = true;
  else l->cross.reset();
  topoChanged();
  // An objection from `cableWhy` is only a warning: the cable keeps its new wiring and the answer
  // has `bad` true.
  if (auto why = cableWhy(*l)) return Json{{"message", "Attenzione: " + *why}, {"bad", true}};
  return Json{{"message", cross ? "Cavo incrociato: è disegnato tratteggiato." : "Cavo dritto."}, {"bad", false}};
}

Json tableDev(const Device& d, const AddrOwners& owners) {
  std::string ip;
  for (auto& [name, c] : d.cfg.ifs.items)
    if (c.ip) {
      ip = I(c.ip) + "/" + std::to_string(c.plen());
      break;
    }
  auto lamp = lampOf(d, owners);
  return Json{{"id", d.id}, {"ip", ip}, {"lamp", lamp.state}, {"tip", lamp.tip}, {"diag", lamp.diag}};
}

Json tableLink(const Link& l) {
  Device* a = dev(l.a.dev);
  Device* b = dev(l.b.dev);
  // An end whose device can't be found counts as down, since the null test comes before `physUp`.
  return Json{{"id", l.id},
              {"a", ws::portShort(l.a.port)},
              {"b", ws::portShort(l.b.port)},
              {"aUp", a && physUp(*a, l.a.port)},
              {"bUp", b && physUp(*b, l.b.port)}};
}

// What the table writes beside devices and cables: the first address of
// each device and the short port names at both ends of each cable.
Json opTableInfo(const Json&) {
  Json devs = Json::array(), links = Json::array();
  // The status lamps come with the records the table draws from.
  auto owners = addrOwners();
  for (auto& d : W.devs) devs.push_back(tableDev(*d, owners));
  for (auto& l : W.links) links.push_back(tableLink(*l));
  return Json{{"devs", devs}, {"links", links}};
}

// The interfaces of a device as the side column lists them.
Json opIfaces(const Json& req) {
  Device& d = deviceArg(req);
  Json rows = Json::array();
  for (auto& p : d.ports) {
    // A port may have no configuration entry; it is still listed, with an empty address and `up`
    // false.
    const InterfaceConfig* c = d.cfg.ifs.find(p);
    Json r{{"port", p}, {"short", ws::portShort(p)}};
    r["ip"] = c && c->ip ? I(c->ip) + "/" + std::to_string(c->plen()) : "";
    // `up` is the configured state, while `link` below is the physical one, so the two can differ.
    // The peer fields and `link` appear only when the port has a peer.
    r["up"] = c ? c->up : false;
    auto mac = d.macs.find(p);
    r["mac"] = mac ? mac->str() : "";
    r["cls"] = portCls(d, p);
    if (auto peer = peerOf(d, p)) {
      r["peer"] = peer->dev->cfg.hostname;
      r["peerId"] = peer->dev->id;
      r["peerPort"] = ws::portShort(peer->port);
      r["link"] = physUp(d, p);
    }
    rows.push_back(std::move(r));
  }
  // Unset options take their defaults here: no DHCP, no fault, power on. `powered` is worked out
  // by the engine and is separate from the configured `power`.
  Json j{{"id", d.id}, {"rows", rows}, {"dhcp", d.cfg.dhcp.value_or(false)}, {"powered", powered(d)},
         {"fault", d.cfg.fault.value_or(false)}, {"power", d.cfg.power.value_or(true)}};
  j["gw"] = d.cfg.gw ? I(d.cfg.gw) : "";
  return j;
}

// Describes one frame, either from the event list by `n` or still travelling by `flight`; `n` wins
// when both are given. `fr` points into the world's own lists, so nothing may alter them before
// `pduLayers` has read it.
Json opPdu(const Json& req) {
  const Frame* fr = nullptr;
  Json out = Json::object();
  // The number is read as a double and cut to 64 bits, so it isn't held to the range of an int.
  if (auto n = optNum(req, "n")) {
    for (auto& e : W.events)
      if (e.n == int64_t(*n)) {
        fr = &e.fr;
        out["title"] = std::string(e.proto) + " · " + e.from + " → " + e.at;
        // The page writes the time itself, with its own rounding.
        out["t"] = e.t;
        bool drop = e.status == "drop";
        std::string tail;
        // A drop at R1 with note "TTL" gives " · scartato da R1: TTL". Any other event shows just
        // its note, or nothing when the note is empty.
        if (drop) tail = " · scartato da " + e.at + ": " + e.note;
        else if (!e.note.empty()) tail = " · " + e.note;
        out["tail"] = tail;
        out["bad"] = drop;
      }
    if (!fr) throw Refusal("questo frame non è più nell'elenco");
  } else {
    int64_t fid = int64_t(argNum(req, "flight"));
    for (auto& f : W.flights)
      if (f.id == fid) {
        fr = &f.fr;
        Device* a = dev(f.from);
        Device* b = dev(f.to);
        out["title"] = std::string(protoOf(f.fr)) + " · " + (a ? a->cfg.hostname : "—") + " → " + (b ? b->cfg.hostname : "—");
        // A frame in flight has no event time yet, so the current simulated time is given.
        out["t"] = W.t;
        out["tail"] = " · in viaggio";
        out["bad"] = false;
      }
    if (!fr) throw Refusal("il frame è già arrivato");
  }
  Json rows = Json::array();
  for (auto& r : pduLayers(*fr)) rows.push_back(Json{{"k", r.k}, {"v", r.v}});
  out["rows"] = rows;
  return out;
}

}  // namespace velicora::api
