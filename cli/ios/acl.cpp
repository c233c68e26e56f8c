// Cisco IOS: access lists, numbered and named, their binding to interfaces,
// `show access-lists` and their lines of the running configuration.
#include <algorithm>

#include "cli/acl.hpp"
#include "cli/ios/ios.hpp"

namespace velicora::cli::ios {

using namespace engine;
using Caps = std::vector<std::string>;

namespace {

// A prefix of `word` of at least `min` letters, any case.
bool prefixOf(const std::string& typed, std::string_view word, size_t min = 1) {
  // Only the typed word is lowercased, so `word` has to be given in lower case. The length tests
  // come before compare: an empty string fails on `min`, and "standardx" fails for being longer
  // than "standard".
  auto t = lc(typed);
  return t.size() >= min && t.size() <= word.size() && word.compare(0, t.size(), t) == 0;
}

std::optional<long long> number(const std::string& s) {
  // Nine digits are the limit, so stoll can't overflow or throw. Signs and spaces are refused, and
  // leading zeros are accepted: "010" gives 10.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoll(s);
}

// A list name can be stored as text or as an integer, so "10" finds both "10" and 10. The pointer
// leads into the lists array and goes stale once lists are added or erased.
Json* findList(DeviceConfig& cfg, const std::string& name) {
  if (!cfg.acl || !cfg.acl->lists.is_array()) return nullptr;
  for (auto& l : cfg.acl->lists)
    if (l.is_object() && l.contains("name") && (l["name"] == Json(name) || (l["name"].is_number_integer() &&
                                                                            std::to_string(l["name"].get<long long>()) == name)))
      return &l;
  return nullptr;
}

bool dropList(DeviceConfig& cfg, const std::string& name) {
  if (!cfg.acl || !cfg.acl->lists.is_array()) return false;
  auto& ls = cfg.acl->lists;
  // findList gives the first list of that name, and comparing addresses turns its pointer into an
  // index to erase. The loop has to end right after the erase, since the array has shifted.
  for (size_t i = 0; i < ls.size(); ++i)
    if (&ls[i] == findList(cfg, name)) {
      ls.erase(ls.begin() + std::ptrdiff_t(i));
      return true;
    }
  return false;
}

std::string nameText(const Json& l) {
  auto it = l.find("name");
  if (it == l.end()) return "";
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return it->is_string() ? it->get<std::string>() : "";
}

bool numbered(const std::string& name) { return number(name).has_value(); }

}  // namespace

bool aclRule(Ctx& c, const Caps&) {
  if (c.neg) return false;
  // The list and its type come from the session, where aclNamed left them on entering this mode. A
  // line that doesn't parse returns false and leaves the list as it was.
  auto rule = aclParse(c.words, c.s.aclStd);
  if (!rule) return false;
  aclList(c.d.cfg, c.s.acl, c.s.aclStd)["rules"].push_back(*rule);
  cfgChanged(c.d);
  return true;
}

bool aclNumbered(Ctx& c, const Caps& a) {
  auto w = toks(a[0]);
  auto n = number(w[0]);
  if (!n) return false;
  // `no access-list 10` drops the whole list and succeeds even when there is none. With rule text
  // after the number, the negated line is refused below, so no single rule is removed this way.
  if (c.neg && w.size() == 1) {
    dropList(c.d.cfg, w[0]);
    cfgChanged(c.d);
    return true;
  }
  if (c.neg) return false;
  if (*n < 1 || *n > 199) {
    c.print("% Le liste numerate vanno da 1 a 99 (standard) e da 100 a 199 (estese)");
    return true;
  }
  // The number alone decides the type: 99 is a standard list, 100 an extended one.
  bool std = *n < 100;
  auto rule = aclParse(std::vector<std::string>(w.begin() + 1, w.end()), std);
  if (!rule) return false;
  aclList(c.d.cfg, std::to_string(*n), std)["rules"].push_back(*rule);
  cfgChanged(c.d);
  return true;
}

bool aclNamed(Ctx& c, const Caps& a) {
  auto w = toks(a[0]);
  if (w.size() != 2) return false;
  bool std = prefixOf(w[0], "standard");
  if (!std && !prefixOf(w[0], "extended")) return false;
  const std::string& name = w[1];
  if (c.neg) {
    dropList(c.d.cfg, name);
    c.s.mode = Mode::config;
    cfgChanged(c.d);
    return true;
  }
  // The returned list is not needed here. The session fields set next tell aclRule where the
  // following lines go, and `aclStd` also picks the prompt.
  aclList(c.d.cfg, name, std);
  c.s.acl = name;
  c.s.aclStd = std;
  c.s.mode = Mode::acl;
  cfgChanged(c.d);
  return true;
}

bool aclGroup(Ctx& c, const Caps& a) {
  auto* ic = c.d.ifc(c.s.ifn);
  // On a switch a list binds to a VLAN interface, not to a port. Devices that are neither router
  // nor switch refuse the command.
  if (!ic || (c.sw() && !ic->svi) || (!c.router() && !c.sw())) return false;
  std::string dir = lc(a[1]);
  if (dir != "in" && dir != "out") return false;
  if (!c.d.cfg.acl) c.d.cfg.acl = AclCfg{};
  Json& bind = c.d.cfg.acl->bind;
  if (!bind.is_object()) bind = Json::object();
  if (c.neg) {
    if (bind.contains(c.s.ifn)) {
      bind[c.s.ifn].erase(dir);
      // An interface with no direction left loses its entry, otherwise showAcl would find `bind`
      // not empty and print a bare "Applied to:" heading.
      if (bind[c.s.ifn].empty()) bind.erase(c.s.ifn);
    }
  } else {
    // A list that doesn't exist yet brings a notice, but the binding is still stored, so lists and
    // bindings can be entered in either order.
    if (!findList(c.d.cfg, a[0])) c.print("% La lista " + a[0] + " non esiste ancora: finché è vuota passa tutto");
    bind[c.s.ifn][dir] = a[0];
  }
  cfgChanged(c.d);
  return true;
}

bool showAcl(Ctx& c, const Caps&) {
  const auto& acl = c.d.cfg.acl;
  if (!acl || !acl->lists.is_array() || acl->lists.empty()) {
    c.t.print();
    return true;
  }
  for (auto& l : acl->lists) {
    bool std = aclStd(l);
    c.t.print(std::string(std ? "Standard" : "Extended") + " IP access list " + nameText(l));
    // Sequence numbers are counted while printing and are not stored: the third rule shows as 30,
    // whatever stood before it earlier.
    int seq = 10;
    for (auto& r : l.value("rules", Json::array())) {
      std::string line = "    " + std::to_string(seq) + " " + aclLine(r, std);
      Json h = r.is_object() ? r.value("hits", Json(0)) : Json(0);
      long long hits = h.is_number_integer() ? h.get<long long>() : 0;
      if (hits > 0) line += " (" + std::to_string(hits) + " matches)";
      c.t.print(line);
      seq += 10;
    }
  }
  if (acl->bind.is_object() && !acl->bind.empty()) {
    c.t.print("Applied to:");
    for (auto& [ifn, b] : acl->bind.items())
      for (const char* dir : {"in", "out"})
        if (b.is_object() && b.contains(dir) && b[dir].is_string())
          c.t.print("  " + ifn + ": " + b[dir].get<std::string>() + " " + dir);
  }
  return true;
}

void aclIfLines(const Device& d, const std::string& ifn, std::vector<std::string>& o) {
  if (!d.cfg.acl || !d.cfg.acl->bind.is_object()) return;
  auto it = d.cfg.acl->bind.find(ifn);
  if (it == d.cfg.acl->bind.end() || !it->is_object()) return;
  for (const char* dir : {"in", "out"})
    if (it->contains(dir) && (*it)[dir].is_string())
      o.push_back(" ip access-group " + (*it)[dir].get<std::string>() + " " + dir);
}

void aclRunLines(const Device& d, std::vector<std::string>& o) {
  if (!d.cfg.acl || !d.cfg.acl->lists.is_array()) return;
  for (auto& l : d.cfg.acl->lists) {
    bool std = aclStd(l);
    auto name = nameText(l);
    auto rules = l.value("rules", Json::array());
    // A numbered list repeats its name on each rule line. A named one has a header and indented
    // rules, so it shows up even without rules.
    if (numbered(name)) {
      for (auto& r : rules) o.push_back("access-list " + name + " " + aclLine(r, std));
    } else {
      o.push_back(std::string("ip access-list ") + (std ? "standard " : "extended ") + name);
      for (auto& r : rules) o.push_back(" " + aclLine(r, std));
    }
    o.push_back("!");
  }
}

}  // namespace velicora::cli::ios
