/*
 * Copies devices, links and notes out of the shared world W into a Clip, and inserts a Clip back
 * as new elements with their own ids and names. clipOf stores everything as JSON, so later edits
 * to the originals do not reach the clip. clipInsert adds the devices first, then has clipRefs
 * redirect names and MAC addresses among the copies, then adds links and notes, and finally calls
 * clipSettle. clipCentre computes the kind of offset clipInsert takes, and the two text functions
 * word the messages shown to the user.
 */
#include "workspace/clip.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/utf16.hpp"
#include "engine/dhcp.hpp"
#include "workspace/editor.hpp"

namespace velicora::workspace {

using namespace velicora::engine;

Clipboards CLIP;

// The pointer leads into the global CLIP, so the caller must not free it, and writing through it
// changes the shared clipboard. An unknown view gives null.
Clip* clipSlot(const std::string& view) {
  if (view == "tav") return &CLIP.tav;
  if (view == "rk") return &CLIP.rk;
  if (view == "cb") return &CLIP.cb;
  return nullptr;
}

namespace {

// Zero takes the plural form, as do all counts other than 1.
std::string count(size_t n, const char* one, const char* many) {
  return n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
}

// False for empty text, so a bare " ()" or a trailing "-" is not taken for a number.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text without a trailing " (k)".
std::string withoutCount(const std::string& s) {
  if (s.size() < 4 || s.back() != ')') return s;
  size_t open = s.rfind(" (");
  if (open == std::string::npos) return s;
  // For "Aula (12)" open is 4 and the size 9, so the two characters from position 6 are tested.
  // Brackets holding anything but digits belong to the name and stay.
  if (!allDigits(std::string_view(s).substr(open + 2, s.size() - open - 3))) return s;
  return s.substr(0, open);
}

template <class Taken>
std::string firstCounted(const std::string& text, const Taken& taken) {
  // Removing the old count first makes a copy of "Aula (2)" try "Aula (2)" and then "Aula (3)",
  // not "Aula (2) (2)". The cut applies to the base alone, so the number is never lost.
  std::string base = base::u16cut(withoutCount(text), kCopyBase);
  for (int k = 2;; ++k) {
    auto c = base + " (" + std::to_string(k) + ")";
    if (!taken(c)) return c;
  }
}

bool groupNamed(const std::string& text) {
  for (auto& n : W.notes)
    if (isGroup(n) && n.value("text", Json()) == text) return true;
  return false;
}

bool rackNamed(const std::string& name) {
  for (auto& r : W.racks)
    if (r.is_object() && r.value("name", Json()) == name) return true;
  return false;
}

// A missing or non-numeric field reads as 0, so incomplete clip entries still get a position.
double num(const Json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

}  // namespace

std::string nDisp(size_t n) { return count(n, "dispositivo", "dispositivi"); }

// A name made of the type's prefix and digits is handed to freeName. Any other loses a trailing
// "-number" and counts from 2: "web-2" becomes "web", then tries "web-2", "web-3" and so on until
// no device has the name.
std::string pasteName(const std::string& name, const std::string& prefix) {
  if (!prefix.empty() && name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
      allDigits(std::string_view(name).substr(prefix.size())))
    return freeName(prefix);
  std::string base = name;
  size_t dash = base.rfind('-');
  if (dash != std::string::npos && allDigits(std::string_view(base).substr(dash + 1))) base.erase(dash);
  base = base::u16cut(base, kPasteBase);
  for (int k = 2;; ++k) {
    auto c = base + "-" + std::to_string(k);
    if (!devByName(c)) return c;
  }
}

// A text no group uses is kept as it is. Otherwise a trailing number is counted up: "VLAN 10"
// becomes "VLAN 11", or the next one free.
std::string groupCopyName(const std::string& text) {
  if (!groupNamed(text)) return text;
  size_t end = text.size(), at = end;
  while (at > 0 && text[at - 1] >= '0' && text[at - 1] <= '9') --at;
  // Numbers too long to count on get a " (k)" instead.
  if (at < end && end - at <= 15) {
    auto head = text.substr(0, at);
    for (long long k = std::stoll(text.substr(at)) + 1;; ++k) {
      auto c = head + std::to_string(k);
      if (!groupNamed(c)) return c;
    }
  }
  return firstCounted(text, groupNamed);
}

std::string rackCopyName(const std::string& name) {
  constexpr std::string_view kRack = "Armadio ";
  if (name.size() == kRack.size() + 1 && name.compare(0, kRack.size(), kRack) == 0 && name.back() >= 'A' &&
      name.back() <= 'Z')
    for (char c = 'A'; c <= 'Z'; ++c) {
      // The search starts from A, not from the copied letter, so a copy of "Armadio C" can fill a
      // gap at A. With all 26 letters taken, the name gets a count instead.
      auto n = std::string(kRack) + c;
      if (!rackNamed(n)) return n;
    }
  return firstCounted(name, rackNamed);
}

Clip clipOf(const std::vector<int>& devIds, const std::vector<int>& noteIds) {
  Clip c;
  c.full = true;
  std::set<int> ids;
  for (auto& d : W.devs) {
    // Devices come out in the order of W.devs, whatever the order of devIds, and an id that
    // matches none is ignored.
    if (std::find(devIds.begin(), devIds.end(), d->id) == devIds.end()) continue;
    ids.insert(d->id);
    Json macs = Json::object();
    // Kept by port so that clipInsert can pair each old address with the one the copy receives on
    // the same port.
    for (auto& [port, m] : d->macs.items) macs[port] = m.str();
    c.devs.push_back(
        Json{{"id", d->id}, {"type", d->type}, {"x", d->x}, {"y", d->y}, {"cfg", writeValue(d->cfg)}, {"macs", macs}});
  }
  // A link is taken only when both its ends are in the clip; a cable to an unselected device is
  // left out.
  for (auto& l : W.links)
    if (ids.count(l->a.dev) && ids.count(l->b.dev)) c.links.push_back(writeValue(*l));
  for (auto& n : W.notes)
    if (n.is_object() && std::find(noteIds.begin(), noteIds.end(), n.value("id", 0)) != noteIds.end())
      c.notes.push_back(n);
  return c;
}

std::string clipCopyText(const Clip& c) {
  std::vector<std::string> parts;
  if (!c.devs.empty()) parts.push_back(nDisp(c.devs.size()));
  if (!c.links.empty()) parts.push_back(count(c.links.size(), "collegamento", "collegamenti"));
  if (!c.notes.empty()) parts.push_back(count(c.notes.size(), "annotazione", "annotazioni"));
  size_t total = c.devs.size() + c.links.size() + c.notes.size();
  // The singular is used only when one element was copied in total: 1 device and 1 link already
  // give "Copiati".
  std::string out = total == 1 ? "Copiato " : "Copiati ";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out + ": Incolla (Ctrl+V, o tasto destro sul tavolo) li ripete, anche più volte.";
}

namespace {

// Walks the whole tree and replaces only strings stored under the key "dev". Each is looked up
// once, so a new name that equals another device's old name is not renamed a second time.
void renameIn(Json& v, const std::map<std::string, std::string>& names) {
  if (v.is_object()) {
    for (auto& [k, e] : v.items()) {
      if (k == "dev" && e.is_string())
        if (auto it = names.find(e.get<std::string>()); it != names.end()) e = it->second;
      renameIn(e, names);
    }
  } else if (v.is_array()) {
    for (auto& e : v) renameIn(e, names);
  }
}

}  // namespace

void clipRefs(const std::vector<Device*>& copies, const std::map<std::string, std::string>& names,
              const std::map<std::string, std::string>& macs) {
  for (Device* d : copies) {
    if (!names.empty()) {
      Json cfg = writeValue(d->cfg);
      Json before = cfg;
      renameIn(cfg, names);
      // The configuration is rebuilt only when a name really changed; the others keep their
      // current object.
      if (cfg != before) {
        d->cfg = fromJson<DeviceConfig>(cfg);
        ensureCfg(*d);
      }
    }
    if (macs.empty()) continue;
    for (auto& [port, ic] : d->cfg.ifs.items) {
      if (!ic.psec) continue;
      for (auto& m : ic.psec->macs) {
        // Parsing and printing again brings the entry to the spelling used for the map's keys.
        // Text that is not an address is left alone.
        auto parsed = Mac::parse(m);
        if (!parsed) continue;
        if (auto it = macs.find(parsed->str()); it != macs.end()) m = it->second;
      }
    }
  }
}

// DHCP starts last, after the name and topology updates, and only on powered hosts set to use it
// that have an eth0. Ids that no longer resolve are skipped.
void clipSettle(const std::vector<int>& devs) {
  nameSync();
  topoChanged();
  for (int id : devs)
    if (Device* d = dev(id))
      if (d->kind == "host" && powered(*d) && d->cfg.dhcp.value_or(false) && d->cfg.ifs.has("eth0"))
        dhcpStart(*d, "eth0");
}

Pasted clipInsert(const Clip& c, double dx, double dy) {
  Pasted out;
  std::map<int, Device*> byOld;
  std::map<std::string, std::string> names, macs;
  std::vector<Device*> copies;
  for (auto& e : c.devs) {
    auto type = e.value("type", std::string());
    const DeviceType* t = typeOf(type);
    // A skipped device never enters byOld, so its links are dropped further down as well.
    if (!t || !e.contains("cfg") || !e["cfg"].is_object()) continue;
    Json cfg = e["cfg"];
    auto from = cfg.value("hostname", std::string());
    cfg["hostname"] = pasteName(from, t->pre);
    // The copy does not inherit a fault recorded on the original.
    cfg.erase("fault");
    Json saved{{"cfg", cfg}};
    Device* d = addDevice(type, roundHalfUp(num(e, "x")) + dx, roundHalfUp(num(e, "y")) + dy, &saved);
    if (!d) continue;
    byOld[e.value("id", 0)] = d;
    copies.push_back(d);
    out.devs.push_back(d->id);
    // Uses the name the device really ended up with, read back after creation, so references
    // follow that one.
    if (d->cfg.hostname != from) names[from] = d->cfg.hostname;
    if (auto m = e.find("macs"); m != e.end() && m->is_object())
      for (auto& [port, old] : m->items())
        if (auto* now = d->macs.find(port); now && old.is_string() && old.get<std::string>() != now->str())
          macs[old.get<std::string>()] = now->str();
    bool dhcp = d->cfg.dhcp.value_or(false);
    // A copy with a static address repeats the original's, and this flag makes clipPasteText warn
    // about it.
    if (!dhcp)
      for (auto& [port, ic] : d->cfg.ifs.items)
        if (ic.ip) out.fixedAddr = true;
  }
  // Has to wait until all devices exist, since a copy may refer to one pasted after it.
  if (!names.empty() || !macs.empty()) clipRefs(copies, names, macs);

  for (auto& e : c.links) {
    Link l = fromJson<Link>(e);
    auto a = byOld.find(l.a.dev), b = byOld.find(l.b.dev);
    if (a == byOld.end() || b == byOld.end()) continue;
    if (!a->second->hasPort(l.a.port) || !b->second->hasPort(l.b.port)) continue;
    // A port holds one link, so a second clip entry for the same port is dropped.
    if (linkOf(*a->second, l.a.port) || linkOf(*b->second, l.b.port)) continue;
    // l is a parsed copy, so new ids do not touch the clip and it can be pasted again.
    l.id = W.nextId++;
    l.a.dev = a->second->id;
    l.b.dev = b->second->id;
    W.links.push_back(std::make_shared<Link>(l));
  }

  for (auto& n : c.notes) {
    Json copy = n;
    copy["id"] = W.nextId++;
    copy["x"] = roundHalfUp(num(n, "x")) + dx;
    copy["y"] = roundHalfUp(num(n, "y")) + dy;
    // Earlier notes are already in W.notes, so two groups with the same text in one clip still get
    // different names.
    if (isGroup(copy)) copy["text"] = groupCopyName(copy.value("text", std::string()));
    out.notes.push_back(copy["id"].get<int>());
    W.notes.push_back(std::move(copy));
  }
  clipSettle(out.devs);
  return out;
}

std::pair<double, double> clipCentre(const Clip& c, double x, double y) {
  // Starting from inverted infinities leaves x0 above x1 when the clip has no devices or notes,
  // which is the case that returns no shift.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  auto take = [&](double px, double py) {
    x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
  };
  // Rounded as in clipInsert, so the box matches where the elements will land. Devices at x 100
  // and 300 centred on 500 give a shift of 300.
  for (auto& d : c.devs) take(roundHalfUp(num(d, "x")), roundHalfUp(num(d, "y")));
  for (auto& n : c.notes) {
    double nx = roundHalfUp(num(n, "x")), ny = roundHalfUp(num(n, "y"));
    take(nx, ny);
    // A label counts by its anchor alone.
    if (n.value("kind", std::string()) != "label") take(nx + num(n, "w"), ny + num(n, "h"));
  }
  if (x0 > x1) return {0, 0};
  return {roundHalfUp(x - (x0 + x1) / 2), roundHalfUp(y - (y0 + y1) / 2)};
}

// Links are mentioned but not counted, so one device pasted alone reads "Incollato 1 dispositivo".
std::string clipPasteText(const Pasted& p) {
  std::vector<std::string> parts;
  if (!p.devs.empty()) parts.push_back(nDisp(p.devs.size()));
  if (!p.notes.empty()) parts.push_back(count(p.notes.size(), "annotazione", "annotazioni"));
  std::string out = p.devs.size() + p.notes.size() == 1 ? "Incollato " : "Incollati ";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " e " : "") + parts[i];
  out += ", con i collegamenti che avevano tra loro.";
  if (p.fixedAddr) out += " Gli indirizzi IP sono quelli degli originali: cambiali prima di unire le due reti.";
  return out;
}

}  // namespace velicora::workspace
