/*
 * Turns typed words into values and configuration, and values back into text, for the dialects. A
 * line is split by toks and matched by M, whose captures can then go to parsers such as resolveIf,
 * parseList or maskOrLen; these return an empty optional on bad input, so the caller can refuse
 * the line. The editing helpers change the configuration they are given in place, while the
 * formatters work on their arguments alone. Nothing is remembered between calls.
 */
#include "cli/util.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "engine/physical.hpp"
#include "base/jsontext.hpp"
#include "base/utf16.hpp"

namespace velicora::cli {

using namespace velicora::engine;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// All digits, at most `maxDigits` of them.
std::optional<long long> digits(std::string_view s, size_t maxDigits = 9) {
  // The limit on length is what keeps v from overflowing; nine digits also fit an int. A sign or a
  // space is refused.
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    if (!isDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::vector<std::string> toks(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    size_t s = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i > s) out.emplace_back(line.substr(s, i - s));
  }
  return out;
}

std::string lc(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

bool isBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return isSpace(c); });
}

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

std::optional<std::vector<std::string>> M(const std::vector<std::string>& words, std::string_view pattern) {
  auto pat = toks(pattern);
  std::vector<std::string> caps;
  size_t w = 0;
  for (auto& p : pat) {
    // Takes the rest and returns at once, so pattern words after it would not be looked at. The
    // words are rejoined with single spaces, whatever spacing was typed.
    if (p == "<*>") {
      if (w >= words.size()) return std::nullopt;
      std::string rest;
      for (size_t k = w; k < words.size(); ++k) {
        if (k > w) rest += ' ';
        rest += words[k];
      }
      caps.push_back(std::move(rest));
      return caps;
    }
    if (w >= words.size()) return std::nullopt;
    if (p.size() >= 2 && p.front() == '<' && p.back() == '>') {
      caps.push_back(words[w++]);
      continue;
    }
    // The typed word is lowered but the pattern is not, hence the lower-case patterns. "sh"
    // matches "show"; "shows" is too long, and an empty word is refused because it would be a
    // prefix of any keyword.
    auto typed = base::jsLower(words[w++]);
    if (typed.empty() || typed.size() > p.size() || p.compare(0, typed.size(), typed) != 0) return std::nullopt;
  }
  if (w != words.size()) return std::nullopt;
  return caps;
}

// ---- interfaces ----

namespace {

struct NameParts {
  std::string prefix, rest;
};

NameParts splitName(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (isLetter(s[i]) || s[i] == '-')) ++i;
  return {std::string(s.substr(0, i)), std::string(s.substr(i))};
}

}  // namespace

std::optional<std::string> resolveIf(const DeviceConfig& cfg, std::string_view typed) {
  std::string t;
  for (char c : typed)
    if (!isSpace(c)) t += c;
  if (t.empty()) return std::nullopt;
  auto tp = splitName(t);
  auto tpre = lc(tp.prefix);
  for (auto& [name, ic] : cfg.ifs) {
    (void)ic;
    // Both tests run on one interface before the next is looked at, so an earlier abbreviation
    // match beats a later exact name.
    if (base::sameIgnoringCase(name, t)) return name;
    if (tpre.empty()) continue;
    auto np = splitName(name);
    // The part after the prefix must be equal, so "g0/1" does not find GigabitEthernet0/10.
    if (lc(np.prefix).starts_with(tpre) && np.rest == tp.rest) return name;
  }
  return std::nullopt;
}

std::optional<std::string> ifGet(Device& d, std::string_view typed) {
  if (auto n = resolveIf(d.cfg, typed)) return n;
  if (d.kind != "router") return std::nullopt;
  std::string t;
  for (char c : typed)
    if (!isSpace(c)) t += c;
  auto dot = t.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  auto num = digits(std::string_view(t).substr(dot + 1));
  if (!num) return std::nullopt;
  auto port = resolveIf(d.cfg, std::string_view(t).substr(0, dot));
  if (!port) return std::nullopt;
  auto* parent = d.cfg.ifs.find(*port);
  if (!parent || parent->parent || port->find('.') != std::string::npos) return std::nullopt;
  // Rebuilt from the number, which drops leading zeros: "g0/1.010" becomes GigabitEthernet0/1.10.
  // That name may exist although resolveIf missed it, hence the second lookup.
  auto name = *port + "." + std::to_string(*num);
  if (d.cfg.ifs.has(name)) return name;
  InterfaceConfig sub;
  sub.up = true;
  sub.len = 24;
  sub.parent = *port;
  d.cfg.ifs.items.emplace_back(name, std::move(sub));
  return name;
}

// ---- VLAN lists ----

bool vlanOk(long long n) { return n >= 1 && n <= 4094; }

namespace {

// Collects numbers in the order typed, each once. `seen` has slots for 0 to 4094 and add does not
// check, so callers must test the range first.
struct ListBuilder {
  std::vector<int> out;
  std::vector<bool> seen = std::vector<bool>(4095, false);
  void add(int v) {
    if (seen[v]) return;
    seen[v] = true;
    out.push_back(v);
  }
};

}  // namespace

// Splits at commas and refuses the whole text on one bad item; an empty item, as in "10,", is bad
// too. "5,1-3,2" gives 5, 1, 2, 3. Zero is accepted here, unlike in parseHwList.
std::optional<std::vector<int>> parseList(std::string_view text) {
  ListBuilder b;
  size_t i = 0;
  while (true) {
    size_t comma = text.find(',', i);
    auto item = text.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
    auto dash = item.find('-');
    if (dash == std::string_view::npos) {
      auto v = digits(item, 6);
      if (!v || *v > 4094) return std::nullopt;
      b.add(int(*v));
    } else {
      auto a = digits(item.substr(0, dash), 6), z = digits(item.substr(dash + 1), 6);
      if (!a || !z || *a > 4094 || *z > 4094 || *a > *z) return std::nullopt;
      for (long long v = *a; v <= *z; ++v) b.add(int(v));
    }
    if (comma == std::string_view::npos) break;
    i = comma + 1;
  }
  return b.out;
}

std::optional<std::vector<int>> parseHwList(std::string_view text) {
  auto w = toks(text);
  if (w.empty()) return std::nullopt;
  ListBuilder b;
  for (size_t k = 0; k < w.size(); ++k) {
    auto a = digits(w[k], 6);
    if (!a || !vlanOk(*a)) return std::nullopt;
    // A range needs a word after "to". In "10 20 to 30" the 10 is added alone, then 20 to 30, and
    // k skips the two words used; in "10 to" the stray "to" fails as a number.
    if (k + 2 < w.size() && w[k + 1] == "to") {
      auto z = digits(w[k + 2], 6);
      if (!z || !vlanOk(*z) || *a > *z) return std::nullopt;
      for (long long v = *a; v <= *z; ++v) b.add(int(v));
      k += 2;
    } else {
      b.add(int(*a));
    }
  }
  return b.out;
}

// Works on its own copy, which it sorts: 3,1,2,2,8 becomes 1,2,3,8 and then "1-3,8".
std::string compress(std::vector<int> list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  std::string out;
  for (size_t i = 0; i < list.size();) {
    size_t j = i;
    while (j + 1 < list.size() && list[j + 1] == list[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(list[i]);
    if (j > i) out += "-" + std::to_string(list[j]);
    i = j + 1;
  }
  return out;
}

// Derives pvid from the port's mode: the native VLAN on a trunk, with the caller's default when
// none is set, else the access VLAN or 1. A later change to those fields does not move pvid by
// itself.
void syncPort(InterfaceConfig& port, int defNative) {
  if (port.isTrunk()) port.pvid = port.nat.value_or(defNative);
  else port.pvid = port.acc.value_or(1);
}

// ---- routes ----

void addRoute(DeviceConfig& cfg, uint32_t net, int len, uint32_t gw) {
  if (!cfg.routes) cfg.routes = std::vector<Route>{};
  // Normalised here and in delRoute alike, so both compare the same form. The gateway is part of
  // the identity: a second one for the same network becomes a further route.
  net = netOf(net, len);
  for (auto& r : *cfg.routes)
    if (r.net == net && r.len == len && r.gw == gw) return;
  Route r;
  r.net = net;
  r.len = len;
  r.gw = gw;
  cfg.routes->push_back(std::move(r));
}

bool delRoute(DeviceConfig& cfg, uint32_t net, int len, Ip gw) {
  if (!cfg.routes) return false;
  net = netOf(net, len);
  auto& rs = *cfg.routes;
  auto n0 = rs.size();
  rs.erase(std::remove_if(rs.begin(), rs.end(),
                          [&](const Route& r) { return r.net == net && r.len == len && (!gw || r.gw == gw); }),
           rs.end());
  return rs.size() != n0;
}

std::optional<int> maskOrLen(std::string_view text) {
  // One or two digits are taken as a length, so "33" fails here and is not tried as an address.
  if (auto n = digits(text, 2)) {
    if (*n > 32) return std::nullopt;
    return int(*n);
  }
  auto m = ip2int(text);
  if (!m) return std::nullopt;
  return mask2len(*m);
}

std::string macFmt(const Mac& mac, std::string_view sep) {
  auto& b = mac.b;
  return fmt::format("{:02x}{:02x}{}{:02x}{:02x}{}{:02x}{:02x}", b[0], b[1], sep, b[2], b[3], sep, b[4], b[5]);
}

namespace {
std::string replacePrefix(std::string_view name, std::string_view from, std::string_view to) {
  if (name.starts_with(from)) return std::string(to) + std::string(name.substr(from.size()));
  return std::string(name);
}
}  // namespace

std::string shortIf(std::string_view name) {
  if (name.starts_with("GigabitEthernet")) return replacePrefix(name, "GigabitEthernet", "Gi");
  return replacePrefix(name, "FastEthernet", "Fa");
}

std::string geIf(std::string_view name) { return replacePrefix(name, "GigabitEthernet", "GE"); }

std::string pad(std::string_view v, size_t width) { return base::u16padEnd(v, width); }
std::string pad(long long v, size_t width) { return pad(std::to_string(v), width); }
std::string lpad(std::string_view v, size_t width) { return base::u16padStart(v, width); }
std::string lpad(long long v, size_t width) { return lpad(std::to_string(v), width); }


std::string dots(long long n) {
  auto s = std::to_string(n < 0 ? -n : n);
  std::string out;
  int k = 0;
  // Built from the last digit backwards, with the sign appended last, then reversed: 1234567 gives
  // "765.432.1", then "1.234.567".
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    if (k && k % 3 == 0) out += '.';
    out += *it;
    ++k;
  }
  if (n < 0) out += '-';
  std::reverse(out.begin(), out.end());
  return out;
}

// ---- tunnels ----

InterfaceConfig& mkTun(DeviceConfig& cfg, const std::string& name, std::string_view mode) {
  if (auto* ic = cfg.ifs.find(name)) return *ic;
  InterfaceConfig t;
  t.up = true;
  t.len = 30;
  TunCfg tun;
  tun.mode = mode.empty() ? "gre" : std::string(mode);
  t.tun = std::move(tun);
  cfg.ifs.items.emplace_back(name, std::move(t));
  return cfg.ifs.items.back().second;
}

// Keeps src and srcIf exclusive: setting one clears the other. Text that reads as an address wins
// over an interface name; another tunnel or the interface itself is refused as source.
bool tunSource(DeviceConfig& cfg, InterfaceConfig& ic, std::string_view text) {
  if (!ic.tun) ic.tun = TunCfg{};
  if (auto ip = ip2int(text)) {
    ic.tun->src = *ip;
    ic.tun->srcIf.reset();
    return true;
  }
  auto name = resolveIf(cfg, text);
  if (!name) return false;
  auto* src = cfg.ifs.find(*name);
  if (!src || src->tun || src == &ic) return false;
  ic.tun->srcIf = *name;
  ic.tun->src.reset();
  return true;
}

std::string tunFrom(const InterfaceConfig& ic) {
  if (!ic.tun) return {};
  if (ic.tun->srcIf) return *ic.tun->srcIf;
  return I(ic.tun->src);
}

std::string unitName(std::string_view name) {
  if (name.find('.') != std::string_view::npos) return std::string(name);
  return std::string(name) + ".0";
}

bool linkUp(const Device& d, std::string_view name) {
  auto* ic = d.cfg.ifs.find(name);
  if (!ic) return false;
  if (ic->tun || ic->svi) return ifUp(d, name);
  // A subinterface has no link of its own, so its parent port is asked.
  return physUp(d, ic->parent ? std::string_view(*ic->parent) : name);
}

}  // namespace velicora::cli
