/*
 * Edits the notes, devices and cables of the shared world W and words the outcome for the user.
 * Notes are JSON objects told apart by their kind; a group is a flagged rectangle or square whose
 * members are not stored but found again from positions whenever they are needed. The arrangement
 * pushes copies of the device positions apart and writes them back only if something really moved.
 * The cable functions share cableMedia, so the hint after the first click and the final laying
 * follow the same medium rule. Refusals come back as text, not as exceptions.
 */
#include "workspace/editor.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <set>

#include "base/jsonfield.hpp"
#include "engine/physical.hpp"
#include "engine/radio.hpp"
#include "base/jsontext.hpp"
#include "base/utf16.hpp"

namespace velicora::workspace {

using namespace velicora::engine;

namespace {

using base::jsRound;
// Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
double tenths(double v) { return jsRound(v * 10) / 10; }

double num(const Json& n, const char* k, double def = 0) { return base::numField(n, k, def); }
std::string text(const Json& n, const char* k) { return base::textField(n, k); }
bool flag(const Json& n, const char* k) { return base::flagField(n, k); }
std::string kindOf(const Json& n) { return text(n, "kind"); }

// Edges count as inside for contains and within, but overlaps needs a shared area, so two
// rectangles that only touch along an edge do not overlap.
struct Rect {
  double x0, y0, x1, y1;
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  bool within(const Rect& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
  bool overlaps(const Rect& o) const {
    return std::min(x1, o.x1) - std::max(x0, o.x0) > 0 && std::min(y1, o.y1) - std::max(y0, o.y0) > 0;
  }
};

// The area a box or shape covers, rotation included.
Rect noteRect(const Json& n) {
  double x = num(n, "x"), y = num(n, "y"), w = num(n, "w"), h = num(n, "h");
  double rot = num(n, "rot");
  if (kindOf(n) != "shape" || rot == 0) return {x, y, x + w, y + h};
  // The result is the upright bounding box about the same centre. A 200 by 100 shape at (0, 0)
  // turned by 90 degrees has half sides 50 and 100, so it covers x 50 to 150 and y -50 to 150.
  double a = rot * M_PI / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
  double cx = x + w / 2, cy = y + h / 2, hw = (w * c + h * s) / 2, hh = (w * s + h * c) / 2;
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

bool validColor(const std::string& c) {
  auto& cs = noteColors();
  return std::find(cs.begin(), cs.end(), c) != cs.end();
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += names[i];
  }
  return s;
}

}  // namespace

// ---- annotations ----

const std::vector<std::string>& noteColors() {
  static const std::vector<std::string> k = {"giallo", "azzurro", "verde", "rosa", "arancio", "viola", "grigio"};
  return k;
}

const std::vector<std::string>& shapeKinds() {
  static const std::vector<std::string> k = {"square", "rect", "circle", "trapezoid", "triangle", "cloud", "cloudw"};
  return k;
}

std::string shapeName(const std::string& shape) {
  static const std::map<std::string, std::string> k = {
      {"square", "Quadrato"},   {"rect", "Rettangolo"}, {"circle", "Cerchio"},    {"trapezoid", "Trapezio"},
      {"triangle", "Triangolo"}, {"cloud", "Nuvola"},    {"cloudw", "Nuvola larga"}};
  auto it = k.find(shape);
  // An unknown kind reads as a rectangle, the same fallback that shapeAdd uses when it creates a
  // shape.
  return it == k.end() ? "Rettangolo" : it->second;
}

std::pair<double, double> shapeSize(const std::string& shape) {
  if (shape == "square" || shape == "circle") return {170, 170};
  if (shape == "cloud") return {250, 140};
  if (shape == "cloudw") return {320, 160};
  // Rectangles, trapezoids, triangles and unknown kinds share this size.
  return {240, 150};
}

// Returns a pointer into W.notes, or null if no note has the id. Adding or removing notes can
// invalidate it, so do not keep it across such calls.
Json* noteById(int id) {
  for (auto& n : W.notes)
    if (n.is_object() && n.value("id", 0) == id) return &n;
  return nullptr;
}

// Any kind other than "label" becomes a text box, and empty text is replaced by a prompt because
// noteSet refuses blank text later. The returned reference points into W.notes and lasts only
// until the list changes.
Json& noteAdd(const std::string& kind, double x, double y, const std::string& txt) {
  Json n = Json::object();
  n["id"] = W.nextId++;
  n["kind"] = kind == "label" ? "label" : "box";
  n["x"] = jsRound(x);
  n["y"] = jsRound(y);
  n["w"] = kNoteW;
  n["h"] = kNoteH;
  n["text"] = !txt.empty() ? txt : (kind == "label" ? "Etichetta" : "Scrivi qui un commento allo schema.");
  n["color"] = "giallo";
  if (kind == "label") n["bg"] = "giallo";
  n["front"] = false;
  W.notes.push_back(std::move(n));
  hook("change");
  return W.notes.back();
}

Json& shapeAdd(const std::string& shape, double cx, double cy) {
  auto& ks = shapeKinds();
  std::string s = std::find(ks.begin(), ks.end(), shape) != ks.end() ? shape : "rect";
  auto [w, h] = shapeSize(s);
  Json n = Json::object();
  n["id"] = W.nextId++;
  n["kind"] = "shape";
  n["shape"] = s;
  // x and y hold the top-left corner, so half the size is taken off: a rectangle centred on (500,
  // 300) is stored at (380, 225).
  n["x"] = jsRound(cx - w / 2);
  n["y"] = jsRound(cy - h / 2);
  n["w"] = w;
  n["h"] = h;
  n["rot"] = 0;
  n["text"] = "";
  n["color"] = (s == "cloud" || s == "cloudw") ? "grigio" : "azzurro";
  n["front"] = false;
  n["group"] = false;
  W.notes.push_back(std::move(n));
  hook("change");
  return W.notes.back();
}

// Keys that are unknown or do not belong to the note's kind are skipped without a refusal, so a
// caller may send one patch to different kinds. The change hook fires once, after the last field.
std::optional<std::string> noteSet(Json& n, const Json& patch) {
  if (!patch.is_object()) return "i campi da cambiare vanno dati come oggetto";
  auto kind = kindOf(n);
  bool shape = kind == "shape";
  for (auto& [k, v] : patch.items()) {
    if (k == "x" || k == "y") {
      if (!v.is_number() || !std::isfinite(v.get<double>())) return "«" + k + "» deve essere un numero";
      n[k] = jsRound(v.get<double>());
    } else if (k == "w" || k == "h") {
      if (!v.is_number() || !std::isfinite(v.get<double>())) return "«" + k + "» deve essere un numero";
      double d = v.get<double>();
      // Sizes are normalised by kind: shapes keep tenths and at least kShapeMin, text boxes whole
      // units and their own minimums, while labels take the number as given.
      if (shape) d = std::max(kShapeMin, tenths(d));
      else if (kind == "box") d = std::max(k == "w" ? kBoxMinW : kBoxMinH, jsRound(d));
      n[k] = d;
    } else if (k == "rot" && shape) {
      if (!v.is_number() || !std::isfinite(v.get<double>())) return "«rot» deve essere un numero";
      // Brings the angle into 0 up to but not including 360, so -90 becomes 270. Rounding can
      // reach the top again, as 359.97 gives 360.0, which is why the rounded value is tested and
      // stored as 0.
      double r = std::fmod(v.get<double>(), 360.0);
      if (r < 0) r += 360;
      n["rot"] = tenths(r) >= 360 ? 0 : tenths(r);
    } else if (k == "text") {
      if (!v.is_string()) return "il testo deve essere un testo";
      std::string t = v.get<std::string>();
      if (shape) {
        // Only a group shows text among the shapes; for a plain one the field is ignored and the
        // rest of the patch still applies.
        if (!flag(n, "group")) continue;
        t = base::u16cut(t, kGroupName);
      }
      // An empty string counts as blank too, since all_of holds on an empty range. The test
      // follows the cut, so a group name whose kept part is only spaces is refused.
      bool blank = std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
      if (blank) return shape ? "Il nome del gruppo non può essere vuoto." : "Il testo non può essere vuoto.";
      n["text"] = t;
    } else if (k == "color") {
      if (!v.is_string() || !validColor(v.get<std::string>())) return "colore sconosciuto";
      n["color"] = v;
    } else if (k == "bg" && kind == "label") {
      // Unlike the text colour, a label's background may be empty.
      if (!v.is_string() || (!v.get<std::string>().empty() && !validColor(v.get<std::string>())))
        return "colore sconosciuto";
      n["bg"] = v;
    } else if (k == "front") {
      if (!v.is_boolean()) return "«front» deve essere true o false";
      n["front"] = v;
    }
  }
  hook("change");
  return std::nullopt;
}

// Returns false, without firing the hook, when the id is unknown. Erasing shifts the later notes,
// so pointers and references to notes taken earlier must be looked up again.
bool noteRemove(int id) {
  auto& a = W.notes;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].is_object() && a[i].value("id", 0) == id) {
      a.erase(a.begin() + long(i));
      hook("change");
      return true;
    }
  return false;
}

Json& noteDup(const Json& n) {
  // The copy is complete before the list grows, because n may itself be an element of W.notes that
  // push_back moves.
  Json c = n;
  c["id"] = W.nextId++;
  c["x"] = num(n, "x") + kDupNote;
  c["y"] = num(n, "y") + kDupNote;
  // A duplicated group gets a free name of its own. Only the frame is copied here, not the items
  // inside it.
  if (isGroup(c)) c["text"] = nextGroupName();
  W.notes.push_back(std::move(c));
  hook("change");
  return W.notes.back();
}

// The result stays at or above 0 and below 360. Without Shift, -3 becomes 357, lies within 4
// degrees of 360 and so returns 0; with Shift, 352 goes to the nearest multiple of 15, which is
// 345.
double rotSnap(double deg, bool shift) {
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360;
  if (shift) r = jsRound(r / 15) * 15;
  else {
    double right = jsRound(r / 90) * 90;
    if (std::abs(r - right) <= 4) r = right;
    else r = tenths(r);
  }
  return r >= 360 ? r - 360 : r;
}

Geom resizeGeom(const std::string& kind, double rot, const Geom& g, const std::string& handle, double dx,
                double dy, bool shift) {
  // Text boxes do not rotate, so the raw displacement is added to the size. No minimum applies at
  // this point; noteSet enforces it when the result is stored.
  if (kind == "box") return {g.x, g.y, g.w + dx, g.h + dy};
  double rad = rot * M_PI / 180;
  // the pointer's displacement in the shape's own axes
  double lx = dx * std::cos(rad) + dy * std::sin(rad);
  // With a shape turned by 90 degrees, moving the pointer 20 down gives lx = 20 and ly = 0, so the
  // "e" handle widens it although the pointer moved vertically.
  double ly = -dx * std::sin(rad) + dy * std::cos(rad);
  double cx = g.x + g.w / 2, cy = g.y + g.h / 2;
  if (shift) {
    // Each handle counts outward movement as positive growth. It is doubled below because scaling
    // about the centre moves both sides: pulling "e" by 10 on a 100 by 50 shape gives k = 1.2 and
    // a size of 120 by 60.
    double grow = handle == "e" ? lx : handle == "w" ? -lx : handle == "s" ? ly : -ly;
    double base = handle == "e" || handle == "w" ? g.w : g.h;
    // The lower bound uses the shorter side, so neither side falls below kShapeMin and the
    // proportions survive.
    double k = std::max(kShapeMin / std::min(g.w, g.h), (base + 2 * grow) / base);
    double nw = g.w * k, nh = g.h * k;
    return {cx - nw / 2, cy - nh / 2, nw, nh};
  }
  // sx and sy are how far the centre shifts, half of the change in size actually granted after the
  // minimum. Unrotated, a 100 wide shape pulled 20 to the right becomes 120 wide with its centre
  // 10 further right, so its left side stays where it was.
  double nw = g.w, nh = g.h, sx = 0, sy = 0;
  if (handle == "e") nw = std::max(kShapeMin, g.w + lx), sx = (nw - g.w) / 2;
  if (handle == "w") nw = std::max(kShapeMin, g.w - lx), sx = -(nw - g.w) / 2;
  if (handle == "s") nh = std::max(kShapeMin, g.h + ly), sy = (nh - g.h) / 2;
  if (handle == "n") nh = std::max(kShapeMin, g.h - ly), sy = -(nh - g.h) / 2;
  // the opposite side stays put: the centre moves along the shape's axes
  double ncx = cx + sx * std::cos(rad) - sy * std::sin(rad);
  double ncy = cy + sx * std::sin(rad) + sy * std::cos(rad);
  return {ncx - nw / 2, ncy - nh / 2, nw, nh};
}

// ---- groups ----

bool isGroup(const Json& n) {
  // The flag alone is not enough: the shape must also be a rectangle or square, so that its frame
  // and the area tested for members agree.
  auto s = text(n, "shape");
  return kindOf(n) == "shape" && flag(n, "group") && (s == "rect" || s == "square");
}

namespace {

// Adds what lies inside g to the two sets and goes on into nested groups. The seen set ends the
// recursion: two groups with identical frames lie within each other and would otherwise call back
// and forth forever.
void collect(const Json& g, std::set<int>& devs, std::set<int>& notes, std::set<int>& seen) {
  int gid = g.value("id", 0);
  if (!seen.insert(gid).second) return;
  Rect r = noteRect(g);
  for (auto& d : W.devs)
    if (r.contains(d->x, d->y)) devs.insert(d->id);
  for (auto& n : W.notes) {
    if (!n.is_object()) continue;
    int id = n.value("id", 0);
    if (id == gid) continue;
    // A label belongs by its anchor alone, even if its text sticks out, while other notes must fit
    // entirely, with their rotated bounds counted.
    bool inside = kindOf(n) == "label" ? r.contains(num(n, "x"), num(n, "y")) : noteRect(n).within(r);
    if (!inside) continue;
    notes.insert(id);
    if (isGroup(n)) collect(n, devs, notes, seen);
  }
}

// Turns the id set into a list in the order of W.devs or W.notes, not in id order, and so drops
// ids that are no longer in the world.
std::vector<int> ordered(const std::set<int>& ids, bool devices) {
  std::vector<int> out;
  if (devices) {
    for (auto& d : W.devs)
      if (ids.count(d->id)) out.push_back(d->id);
  } else {
    for (auto& n : W.notes)
      if (n.is_object() && ids.count(n.value("id", 0))) out.push_back(n.value("id", 0));
  }
  return out;
}

}  // namespace

Items groupItems(const Json& group) {
  std::set<int> devs, notes, seen;
  collect(group, devs, notes, seen);
  // A nested group with the same frame collects the outer group as one of its own items, so the
  // outer one has to be taken out again.
  notes.erase(group.value("id", 0));
  return {ordered(devs, true), ordered(notes, false)};
}

std::string nextGroupName() {
  std::set<std::string> used;
  for (auto& n : W.notes)
    if (n.is_object() && isGroup(n)) used.insert(text(n, "text"));
  // Takes the lowest free number, so with "Gruppo 1" and "Gruppo 3" present the next is "Gruppo
  // 2". The used set is finite, so the loop ends.
  for (int k = 1;; ++k) {
    auto name = "Gruppo " + std::to_string(k);
    if (!used.count(name)) return name;
  }
}

std::optional<Done> groupSel(const std::vector<int>& devIds, std::string& why) {
  std::vector<Device*> ds;
  // Ids without a device are dropped before the count, so stale entries in a selection do not make
  // up the required two.
  for (int id : devIds)
    if (Device* d = dev(id)) ds.push_back(d);
  if (ds.size() < 2) {
    why = "Per fare un gruppo seleziona almeno due dispositivi.";
    return std::nullopt;
  }
  double x0 = ds[0]->x, y0 = ds[0]->y, x1 = x0, y1 = y0;
  for (auto* d : ds) {
    x0 = std::min(x0, d->x), y0 = std::min(y0, d->y);
    x1 = std::max(x1, d->x), y1 = std::max(y1, d->y);
  }
  Json n = Json::object();
  n["id"] = W.nextId++;
  n["kind"] = "shape";
  n["shape"] = "rect";
  // The frame surrounds the device centres with fixed margins. Sizes are differences of rounded
  // edges, which puts the far edge on a whole unit too: centres at x 100 and 300 give x = 32 and w
  // = 368 - 32 = 336.
  n["x"] = jsRound(x0 - kGroupL);
  n["y"] = jsRound(y0 - kGroupT);
  n["w"] = jsRound(x1 + kGroupR) - jsRound(x0 - kGroupL);
  n["h"] = jsRound(y1 + kGroupB) - jsRound(y0 - kGroupT);
  n["rot"] = 0;
  n["text"] = nextGroupName();
  n["color"] = "azzurro";
  n["front"] = false;
  n["group"] = true;
  W.notes.push_back(n);
  Json& g = W.notes.back();
  std::set<int> chosen;
  for (auto* d : ds) chosen.insert(d->id);
  // Membership depends on position, so devices that were not chosen but stand within the frame
  // belong to the group as well. The message names them so that the user is not surprised when
  // they move along.
  std::vector<std::string> others;
  Rect r = noteRect(g);
  for (auto& d : W.devs)
    if (!chosen.count(d->id) && r.contains(d->x, d->y)) others.push_back(d->cfg.hostname);
  Done out;
  out.id = g["id"].get<int>();
  out.msg = fmt::format("Gruppo «{}» creato con {} dispositivi: trascina la zona, o il suo nome, per spostarli insieme.",
                        text(g, "text"), ds.size());
  if (!others.empty())
    out.msg += std::string(" Nella zona ") + (others.size() == 1 ? "c'è" : "ci sono") + " anche " +
               joinNames(others) + ".";
  hook("change");
  return out;
}

// Rotation must be zero because membership is tested against an upright rectangle. On a refusal
// the shape is unchanged and why holds the reason.
std::optional<Done> groupMake(Json& shape, std::string& why) {
  auto s = text(shape, "shape");
  if (kindOf(shape) != "shape" || (s != "rect" && s != "square") || num(shape, "rot") != 0) {
    why = "Solo un rettangolo o un quadrato non ruotato può diventare un gruppo.";
    return std::nullopt;
  }
  if (flag(shape, "group")) {
    why = "Questa figura è già un gruppo.";
    return std::nullopt;
  }
  shape["text"] = nextGroupName();
  shape["group"] = true;
  size_t count = groupItems(shape).devs.size();
  Done out;
  out.id = shape.value("id", 0);
  out.msg = "Ora la figura è il gruppo «" + text(shape, "text") + "»";
  if (count) out.msg += fmt::format(", con {} {}", count, count == 1 ? "dispositivo" : "dispositivi");
  out.msg += ": trascinala, o trascina il suo nome, e ciò che contiene la segue.";
  hook("change");
  return out;
}

std::optional<std::string> groupRename(Json& group, const std::string& name) {
  if (!isGroup(group)) return "questa figura non è un gruppo";
  // Going through noteSet gives a typed name the same length limit and blank check as any other
  // edit, and fires the change hook.
  return noteSet(group, Json{{"text", name}});
}

// ---- moving, aligning, duplicating ----

Items dragSet(const std::vector<int>& devs, const std::vector<int>& notes, bool alt) {
  // Sets make an item that is both selected and inside a group, or inside two groups, appear once,
  // so a caller that moves each entry does not move it twice. Sharing seen among the selected
  // groups avoids scanning a nested one again.
  std::set<int> ds, ns, seen;
  for (int id : devs)
    if (dev(id)) ds.insert(id);
  for (int id : notes) {
    Json* n = noteById(id);
    if (!n) continue;
    ns.insert(id);
    if (!alt && isGroup(*n)) collect(*n, ds, ns, seen);
  }
  return {ordered(ds, true), ordered(ns, false)};
}

std::pair<double, double> notePoint(const Json& n) {
  if (kindOf(n) == "label") return {num(n, "x"), num(n, "y")};
  return {num(n, "x") + num(n, "w") / 2, num(n, "y") + num(n, "h") / 2};
}

// The axis 'h' gives the items a common y, making a horizontal row; any other value gives them a
// common x. Fewer than two existing items leave everything as it is.
void alignSel(char axis, const std::vector<int>& devs, const std::vector<int>& notes) {
  std::vector<Device*> ds;
  std::vector<Json*> ns;
  for (int id : devs)
    if (Device* d = dev(id)) ds.push_back(d);
  for (int id : notes)
    if (Json* n = noteById(id)) ns.push_back(n);
  size_t count = ds.size() + ns.size();
  if (count < 2) return;
  double sum = 0;
  for (auto* d : ds) sum += axis == 'h' ? d->y : d->x;
  for (auto* n : ns) {
    auto [px, py] = notePoint(*n);
    sum += axis == 'h' ? py : px;
  }
  // The mean is rounded before use. A device at y 100 and a box at y 10 with height 50, centred on
  // 35, average 67.5, so both go to 68.
  double mean = jsRound(sum / double(count));
  for (auto* d : ds) (axis == 'h' ? d->y : d->x) = mean;
  for (auto* n : ns) {
    // A note moves by the distance between its reference point and the mean, not to the mean
    // itself: the box in that example ends at y 10 + 68 - 35 = 43.
    auto [px, py] = notePoint(*n);
    const char* k = axis == 'h' ? "y" : "x";
    (*n)[k] = num(*n, k) + mean - (axis == 'h' ? py : px);
  }
  hook("change");
}

// Copies the configuration through its JSON form and hands it to addDevice as if it were saved
// data. The new name and the removal of the fault must come before that call. Returns null, with
// msg untouched, if no device is created.
Device* duplicateDev(Device& d, std::string& msg) {
  Json saved = Json::object();
  Json cfg = writeValue(d.cfg);
  cfg["hostname"] = freeName(d.typ().pre);
  cfg.erase("fault");
  saved["cfg"] = std::move(cfg);
  std::string from = d.cfg.hostname;
  Device* c = addDevice(d.type, d.x + kDupDev, d.y + kDupDev, &saved);
  if (!c) return nullptr;
  msg = c->cfg.hostname + " è una copia di " + from + ": cambia gli indirizzi IP per evitare duplicati.";
  return c;
}

// ---- arrangement without overlaps ----

namespace {

// Distances from a device's centre: the icon reaches kIcon each way and the label runs from
// kLabTop to kLabBot below. kSpanY is 61 + 28 = 89, the distance at which an upper device's label
// just clears the icon below it.
constexpr double kIcon = 28, kLabTop = 29, kLabBot = 61, kSpanY = 89, kGap = 8;
constexpr int kRounds = 600;

// A working copy of a device's position, so that the passes do not disturb the device itself. L is
// the label width, 0 for none, and hw is half of the wider of icon and padded label: a label of
// 100 gives 52.
struct Body {
  Device* d;
  double x, y, L, hw;
  Rect icon() const { return {x - kIcon, y - kIcon, x + kIcon, y + kIcon}; }
  Rect label() const { return {x - L / 2 - 2, y + kLabTop, x + L / 2 + 2, y + kLabBot}; }
};

bool touches(const Body& a, const Body& b) {
  if (a.icon().overlaps(b.icon())) return true;
  if (a.L > 0 && a.label().overlaps(b.icon())) return true;
  if (b.L > 0 && b.label().overlaps(a.icon())) return true;
  return a.L > 0 && b.L > 0 && a.label().overlaps(b.label());
}

}  // namespace

// Works in three stages: relax the copies pair by pair and against text boxes, compare the rounded
// results with the real positions, then write them and see which stations lost their radio link.
// Notes stay where they are.
TidyResult tidyDevs(const std::map<int, double>& labelW) {
  TidyResult out;
  if (W.devs.size() < 2) {
    out.msg = "Sul tavolo non c'è niente da sistemare.";
    return out;
  }
  std::vector<Body> bs;
  for (auto& d : W.devs) {
    auto it = labelW.find(d->id);
    double L = it == labelW.end() ? 0 : std::max(0.0, it->second);
    bs.push_back({d.get(), d->x, d->y, L, std::max(kIcon, L / 2 + 2)});
  }
  std::vector<Rect> boxes;
  // Only text boxes are obstacles; labels, shapes and group frames may lie under devices.
  for (auto& n : W.notes)
    if (n.is_object() && kindOf(n) == "box") boxes.push_back(noteRect(n));

  for (int pass = 0; pass < kRounds; ++pass) {
    bool moved = false;
    for (size_t i = 0; i < bs.size(); ++i)
      for (size_t j = i + 1; j < bs.size(); ++j) {
        Body& a = bs[i];
        Body& b = bs[j];
        double dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
        // The two distance tests are a cheap filter on the full outlines. touches then decides,
        // because a wide label can reach over an empty corner beside another icon without covering
        // anything.
        if (dx >= a.hw + b.hw || dy >= kSpanY || !touches(a, b)) continue;
        double ox = a.hw + b.hw - dx, oy = kSpanY - dy;
        bool aFirst;  // a goes left (or up)
        // Separates along the axis that needs the shorter push, half for each device. Two
        // unlabelled devices on one row at x 100 and 130 have ox = 56 - 30 = 26, move 17 each and
        // end at 83 and 147, which is 56 + kGap apart.
        if (ox <= oy) {
          // Devices on the same coordinate have no natural side, so the lower id goes first; this
          // keeps the outcome repeatable.
          aFirst = a.x != b.x ? a.x < b.x : a.d->id < b.d->id;
          double m = (ox + kGap) / 2;
          (aFirst ? a : b).x -= m;
          (aFirst ? b : a).x += m;
        } else {
          aFirst = a.y != b.y ? a.y < b.y : a.d->id < b.d->id;
          double m = (oy + kGap) / 2;
          (aFirst ? a : b).y -= m;
          (aFirst ? b : a).y += m;
        }
        moved = true;
      }
    for (auto& b : bs)
      for (auto& r : boxes) {
        Rect e{b.x - b.hw, b.y - kIcon, b.x + b.hw, b.y + kLabBot};
        if (!e.overlaps(r)) continue;
        // Four signed moves, each of which would clear the box by kGap; the shortest is taken, and
        // on a tie the order is left, right, up, down. The device may land on another one, which a
        // later pass handles.
        double left = r.x0 - kGap - e.x1, right = r.x1 + kGap - e.x0;
        double up = r.y0 - kGap - e.y1, down = r.y1 + kGap - e.y0;
        double best = std::min({std::abs(left), std::abs(right), std::abs(up), std::abs(down)});
        if (best == std::abs(left)) b.x += left;
        else if (best == std::abs(right)) b.x += right;
        else if (best == std::abs(up)) b.y += up;
        else b.y += down;
        moved = true;
      }
    // A pass without any move means the layout has settled. Pushes can undo each other, so kRounds
    // limits the number of passes.
    if (!moved) break;
  }

  for (auto& b : bs) {
    double nx = jsRound(b.x), ny = jsRound(b.y);
    // Rounding alone shifts each coordinate by at most half a unit, 1 in total, so only a larger
    // sum counts as a move.
    if (std::abs(nx - b.d->x) + std::abs(ny - b.d->y) > 1) ++out.moved;
    out.before.push_back({b.d->id, b.d->x, b.d->y});
    out.after.push_back({b.d->id, nx, ny});
  }
  // The devices have not been written to yet, so returning here leaves even fractional positions
  // as they were. Empty before and after lists also make tidyUndo refuse.
  if (!out.moved) {
    out.before.clear();
    out.after.clear();
    out.msg = "Nessun dispositivo si sovrappone a un altro: non c'è niente da spostare.";
    return out;
  }
  // Stations attached before the move that are not after it.
  std::vector<std::pair<engine::Device*, std::string>> attached;
  // This has to run before the new positions are written and the radio recalculated, as it records
  // the state to compare with.
  for (auto& d : W.devs)
    for (auto& [ifn, id] : d->assoc)
      if (id > 0) attached.emplace_back(d.get(), ifn);
  for (size_t i = 0; i < bs.size(); ++i) {
    bs[i].d->x = out.after[i].x;
    bs[i].d->y = out.after[i].y;
  }
  engine::recalcRadio();
  std::vector<std::string> gone;
  // A device with several radio interfaces is named once, even if more than one of them lost its
  // link.
  for (auto& [d, ifn] : attached)
    if (!engine::assocOf(*d, ifn) && std::find(gone.begin(), gone.end(), d->cfg.hostname) == gone.end())
      gone.push_back(d->cfg.hostname);
  out.msg = fmt::format("Spostati {} dispositivi: ora nessuno si sovrappone. Ctrl+Z li rimette dov'erano.", out.moved);
  if (!gone.empty()) {
    std::string names;
    for (auto& n : gone) names += (names.empty() ? "" : ", ") + n;
    out.msg += " Attenzione: " + names + (gone.size() == 1 ? " è uscito" : " sono usciti") + " dal raggio radio.";
    out.bad = true;
  }
  hook("change");
  return out;
}

std::string tidyUndo(const std::vector<Pos>& before, const std::vector<Pos>& after, bool& ok) {
  ok = false;
  // Equal counts plus finding every recorded id show that no device was added or removed.
  // Positions are compared exactly, which works because the arrangement wrote these same values;
  // any later move makes the undo refuse.
  bool same = !after.empty() && after.size() == W.devs.size() && before.size() == after.size();
  if (same)
    for (auto& p : after) {
      Device* d = dev(p.id);
      if (!d || d->x != p.x || d->y != p.y) {
        same = false;
        break;
      }
    }
  if (!same) return "Non posso annullare la disposizione: dopo hai cambiato lo schema.";
  for (auto& p : before)
    if (Device* d = dev(p.id)) d->x = p.x, d->y = p.y;
  ok = true;
  hook("change");
  return "Disposizione annullata: i dispositivi sono tornati dov'erano.";
}

// ---- cables ----

const std::vector<CableKind>& cableKinds() {
  // cls is compared with a port's class and media selects the variant within it. The keys are the
  // palette's own and differ from the media stored in links: "allarme" here, "alarm" there.
  static const std::vector<CableKind> k = {
      {"dritto", "Cavo dritto", "rj", ""},
      {"incrociato", "Cavo incrociato", "rj", "cross"},
      {"fibra", "Fibra ottica", "rj", "fiber"},
      {"coax", "Cavo coassiale", "bnc", ""},
      {"allarme", "Cavo dell'allarme", "zone", ""},
      {"rs485", "Bus RS-485", "rs485", ""},
      {"tel", "Cavo telefonico", "tel", ""},
      {"sat", "Collegamento satellitare", "sat", ""},
  };
  return k;
}

// Null for an unknown key is a normal result: the functions below take it to mean the generic
// cable, whose medium follows the user's choice and the ports. The pointer stays valid, as the
// table is static.
const CableKind* cableKind(const std::string& key) {
  for (auto& c : cableKinds())
    if (c.key == key) return &c;
  return nullptr;
}

std::string portShort(const std::string& port) { return portSpan({port}); }

// Either error is set and the port list is empty, or there is one row per port that matches the
// cable. Occupied and unsuitable ports stay in the list, disabled and with a note, so the user
// sees why they cannot be chosen.
PortMenu portMenu(const Device& d, const std::string& kind, const std::string& media, std::optional<int> from) {
  PortMenu m;
  const std::string& h = d.cfg.hostname;
  const CableKind* ck = cableKind(kind);
  if (from && *from == d.id) {
    m.error = "Scegli un dispositivo diverso da quello di partenza.";
    return m;
  }
  if (d.ports.empty()) {
    m.error = h + " non ha prese Ethernet: si collega con il WiFi o con la rete dati mobile, dalla scheda Configurazione.";
    return m;
  }
  // The medium this cable is laid in: the palette's fibre, or the choice.
  bool wantFiber = ck ? ck->media == "fiber" : media == "fiber";
  bool copperKind = ck && ck->cls == "rj" && ck->media != "fiber";
  if (ck) {
    bool any = std::any_of(d.ports.begin(), d.ports.end(), [&](const std::string& p) { return portCls(d, p) == ck->cls; });
    if (!any) {
      m.error = ck->name + ": " + h + " non ha " + pclsText(ck->cls) + ".";
      return m;
    }
    m.title = ck->name + " · " + h + ": scegli la porta";
  } else {
    m.title = h + ": scegli la porta";
    m.mediaChoice = true;
  }
  // With no port ready for fibre, the first RJ port that gives a reason turns into a refusal for
  // the whole device, instead of a menu full of disabled rows.
  if (wantFiber && fibPorts(d).empty()) {
    for (auto& p : d.ports)
      if (portCls(d, p) == "rj")
        if (auto why = portMedWhy(d, p, "fiber")) {
          m.error = "Non si può: " + *why + ".";
          return m;
        }
  }
  for (auto& p : d.ports) {
    if (ck && portCls(d, p) != ck->cls) continue;
    PortRow r;
    r.port = p;
    r.shortName = portShort(p);
    auto med = portMed(d, p);
    // Being occupied comes first, whatever the medium. After that "o" marks fibre only, "c" copper
    // only and "x" either one.
    if (auto peer = peerOf(d, p)) {
      r.peer = peer->dev->cfg.hostname;
      r.note = "→ " + r.peer;
      r.disabled = true;
    } else if (med == "o") {
      r.note = "solo fibra ottica";
      r.disabled = copperKind;  // the generic cable turns to fibre by itself
    } else if (med == "c" && wantFiber) {
      r.note = "solo rame";
      r.disabled = true;
    } else if (med == "x") {
      r.note = "libera · rame o fibra";
    } else {
      r.note = "libera";
    }
    m.ports.push_back(std::move(r));
  }
  return m;
}

std::string cableMedia(const Device& d, const std::string& port, const std::string& kind, const std::string& media) {
  // A palette cable fixes its medium whatever the port. Coaxial, alarm, bus, telephone and
  // satellite kinds give an empty string here, since only fibre and crossed copper are passed on
  // by name.
  if (const CableKind* ck = cableKind(kind)) return ck->media == "fiber" ? "fiber" : (ck->media == "cross" ? "cross" : "");
  // The generic cable: a fibre-only socket makes this one cable fibre.
  if (media == "fiber" || portMed(d, port) == "o") return "fiber";
  return "";
}

// On a refusal the result is empty and why is filled. used is set once the port is known to exist,
// so it may hold a value even when the medium is then refused.
std::string cableFirst(const Device& d, const std::string& port, const std::string& kind, const std::string& media,
                       std::string& why, std::string& used) {
  if (!d.hasPort(port)) {
    why = "Non si può: " + d.cfg.hostname + " non ha la porta " + port + ".";
    return {};
  }
  used = cableMedia(d, port, kind, media);
  if (portCls(d, port) == "rj")
    if (auto w = portMedWhy(d, port, used == "fiber" ? "fiber" : "")) {
      why = "Non si può: " + *w + ".";
      return {};
    }
  const CableKind* ck = cableKind(kind);
  return (ck ? ck->name : std::string("Cavo")) + " da " + d.cfg.hostname + " " + portShort(port) +
         ": ora fai clic sul dispositivo di arrivo";
}

// A null result means nothing was laid. A link can also come back with bad set: the cable is there
// but stays down, so test the pointer, not bad, to learn whether it exists.
Link* cableLay(Device& a, const std::string& pa, Device& b, const std::string& pb, const std::string& kind,
               const std::string& media, std::string& msg, bool& bad) {
  std::string m = cableMedia(a, pa, kind, media);
  // The first port may take both media while the second takes only fibre. The generic cable then
  // becomes fibre as a whole, and this must be settled before connectWhy judges the pair.
  if (m != "fiber" && cableMedia(b, pb, kind, media) == "fiber" && !cableKind(kind)) m = "fiber";
  if (auto why = connectWhy(a, pa, b, pb, m)) {
    msg = "Non si può: " + *why + ".";
    bad = true;
    return nullptr;
  }
  Link* l = connect(a, pa, b, pb, m);
  if (!l) {
    msg = "Non si può: il collegamento non è riuscito.";
    bad = true;
    return nullptr;
  }
  bad = false;
  msg = "Collegati " + a.cfg.hostname + " " + portShort(pa) + " e " + b.cfg.hostname + " " + portShort(pb);
  // The wording follows the medium recorded in the new link, which can be more specific than m,
  // for instance "coax" where cableMedia gave an empty string.
  auto md = l->media.value_or("");
  if (md == "coax") msg += " con il cavo coassiale";
  else if (md == "alarm") msg += " con il cavo dell'allarme";
  else if (md == "rs485") msg += " sul bus RS485";
  else if (md == "tel") msg += " con il cavo telefonico";
  else if (md == "fiber") msg += " in fibra ottica";
  else if (l->cross.value_or(false)) msg += " con il cavo incrociato";
  if (auto down = cableWhy(*l)) {
    msg += ", ma il collegamento resta spento: " + *down;
    bad = true;
  }
  return l;
}

// The medium is checked before the crossed flag, so only a link with none of the listed media is
// described as copper, crossed or straight.
std::string linkKindName(const Link& l) {
  auto md = l.media.value_or("");
  if (md == "fiber") return "Fibra ottica";
  if (md == "coax") return "Cavo coassiale";
  if (md == "alarm") return "Cavo dell'allarme";
  if (md == "rs485") return "Bus RS-485";
  if (md == "tel") return "Cavo telefonico";
  if (md == "sat") return "Collegamento satellitare";
  return l.cross.value_or(false) ? "Cavo in rame incrociato (cross)" : "Cavo in rame dritto";
}

}  // namespace velicora::workspace
