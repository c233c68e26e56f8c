// Cisco IOS: address translation on routers, its show tables, `clear ip nat
// translation` and its lines of the running configuration.
#include <algorithm>
#include <cmath>

#include "cli/ios/ios.hpp"
#include "engine/filtering.hpp"

namespace velicora::cli::ios {

using namespace engine;
using Caps = std::vector<std::string>;

namespace {

// Case-insensitive abbreviation test: `int` matches `interface`, while `interfaces` fails for
// being longer. `word` must be lower case, since only `typed` is folded. Callers raise `min` to 2
// for `list` and `static`, so a lone letter is refused there.
bool prefixOf(const std::string& typed, std::string_view word, size_t min = 1) {
  auto t = lc(typed);
  return t.size() >= min && t.size() <= word.size() && word.compare(0, t.size(), t) == 0;
}

// The digit and length checks come before `stoi`, so it can't throw or overflow: five digits give
// at most 99999. The range check then drops 0 and anything above 65535, while leading zeros pass,
// so `00080` reads as 80.
std::optional<int> portOf(const std::string& s) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int v = std::stoi(s);
  if (v < 1 || v > 65535) return std::nullopt;
  return v;
}

// A missing key, an unreadable value and an empty one all give nullopt, so callers can skip a
// damaged entry instead of failing on it.
std::optional<uint32_t> ipAt(const Json& o, const char* k) {
  if (!o.is_object() || !o.contains(k)) return std::nullopt;
  Ip v;
  if (!readValue(o[k], v) || !v) return std::nullopt;
  return *v;
}

std::string text(const Json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_number_integer()) return std::to_string(j.get<long long>());
  return "";
}

// Ends a successful global NAT command: translations are cleared because the rules behind them
// changed, and the session lands in global configuration mode. `natIf` makes the first two calls
// itself, because it must stay in interface mode.
void done(Ctx& c) {
  natClear(c.d);
  cfgChanged(c.d);
  c.s.mode = Mode::config;
}

// Dereferences without a check, so `cfg.nat` must be set. `natGlobal` and `natIf` test it before
// anything here runs.
NatCfg& nat(Ctx& c) { return *c.d.cfg.nat; }

// Marks an interface as outside without listing it twice, and takes it off the inside list so that
// it never holds both roles. Other outside interfaces stay.
void setOutside(NatCfg& n, const std::string& ifn) {
  if (std::find(n.out.begin(), n.out.end(), ifn) == n.out.end()) n.out.push_back(ifn);
  Json ins = Json::array();
  for (auto& e : n.ins)
    if (e != Json(ifn)) ins.push_back(e);
  n.ins = ins;
}

bool natPool(Ctx& c, const std::vector<std::string>& w) {
  NatCfg& n = nat(c);
  if (c.neg) {
    if (w.size() < 2) return false;
    const auto& name = w[1];
    n.pools.erase(name);
    // `n.pool` holds the pool in use. If that is the one being removed, the mapping goes too,
    // otherwise it would go on using a range that no longer has a definition.
    if (n.pool.is_object() && text(n.pool.value("name", Json())) == name) {
      n.pool = Json();
      n.mode = "none";
    }
    done(c);
    return true;
  }
  const char* usage = "% Uso: ip nat pool <nome> <primo indirizzo> <ultimo indirizzo> netmask <maschera>";
  std::optional<int> len;
  std::optional<uint32_t> a, b;
  // `inside` is not part of this form: the words are `pool`, the name, two addresses, a keyword
  // and its value, six in all. With any other count `a`, `b` and `len` stay empty, and the check
  // below prints the usage with nothing stored.
  if (w.size() == 6) {
    a = ip2int(w[2]);
    b = ip2int(w[3]);
    if (prefixOf(w[4], "netmask")) {
      if (auto m = ip2int(w[5])) len = mask2len(*m);
    } else if (prefixOf(w[4], "prefix-length")) {
      if (w[5].find_first_not_of("0123456789") == std::string::npos && w[5].size() <= 2 && std::stoi(w[5]) <= 32)
        len = std::stoi(w[5]);
    }
  }
  if (!a || !b || *b < *a || !len) {
    c.print(usage);
    return true;
  }
  // The difference is one less than the number of addresses, hence `>=`. With the limit of 254
  // given in the message, a range ending 253 above its start passes and one ending 254 above is
  // refused.
  if (uint64_t(*b) - *a >= uint64_t(kNatPoolMax)) {
    c.print("% Il gruppo può contenere al massimo 254 indirizzi");
    return true;
  }
  const auto& name = w[1];
  n.pools[name] = Json{{"start", *a}, {"end", *b}, {"len", *len}};
  // The active mapping keeps its own copy of the range, so redefining a pool in use must refresh
  // that copy. Its `overload` flag is left as it was.
  if (n.pool.is_object() && text(n.pool.value("name", Json())) == name) {
    n.pool["start"] = *a;
    n.pool["end"] = *b;
  }
  done(c);
  return true;
}

// The `list` form sets the single dynamic mapping held in `mode`, `acl` and `pool`, so a new one
// replaces the last. The `static` form edits `fwd` when a protocol is given and `stat` otherwise.
bool natSource(Ctx& c, const std::vector<std::string>& w) {
  // w: inside source …
  NatCfg& n = nat(c);
  if (w.size() < 3 || !prefixOf(w[0], "inside") || !prefixOf(w[1], "source")) return false;
  if (prefixOf(w[2], "list", 2)) {
    if (w.size() < 4) return false;
    const auto& acl = w[3];
    if (c.neg) {
      // The mode becomes "none" and not null: a null mode with an outside interface is reported by
      // `showNatStat` and `natRunLines` as PAT set from the NAT panel.
      n.mode = "none";
      n.acl = Json();
      n.pool = Json();
      done(c);
      return true;
    }
    // Six words, from `inside` to the interface or pool name, or seven with a final `overload`.
    if (w.size() < 6 || w.size() > 7) return false;
    bool overload = w.size() == 7;
    if (overload && !prefixOf(w[6], "overload")) return false;
    if (prefixOf(w[4], "interface")) {
      auto ifn = ifGet(c.d, w[5]);
      if (!ifn) {
        c.print("% Interfaccia inesistente: " + w[5]);
        return true;
      }
      n.acl = acl;
      n.pool = Json();
      n.mode = "pat";
      setOutside(n, *ifn);
      if (!overload) c.print("% In Velicora la traduzione sull'indirizzo dell'interfaccia è sempre con traduzione di porta (overload)");
      done(c);
      return true;
    }
    if (prefixOf(w[4], "pool")) {
      const auto& name = w[5];
      if (!n.pools.is_object() || !n.pools.contains(name)) {
        c.print("% Il gruppo " + name + " non esiste: prima «ip nat pool " + name + " …»");
        return true;
      }
      const Json& p = n.pools[name];
      n.acl = acl;
      // The range is copied out of the named pool, which must already exist. `natPool` keeps this
      // copy in step when the pool is redefined or removed.
      n.pool = Json{{"name", name}, {"start", p.value("start", Json())}, {"end", p.value("end", Json())}, {"overload", overload}};
      n.mode = "pool";
      done(c);
      return true;
    }
    return false;
  }
  if (!prefixOf(w[2], "static", 2)) return false;
  bool l4 = w.size() > 3 && (lc(w[3]) == "tcp" || lc(w[3]) == "udp");
  if (l4) {
    auto proto = lc(w[3]);
    const char* usage =
        "% Uso: ip nat inside source static tcp|udp <ip interno> <porta> interface <interfaccia esterna> <porta pubblica>";
    // Missing words leave these empty instead of reading past the end of `w`, and the check below
    // then prints the usage.
    std::optional<uint32_t> in = w.size() > 4 ? ip2int(w[4]) : std::nullopt;
    std::optional<int> port = w.size() > 5 ? portOf(w[5]) : std::nullopt;
    // The public side is an outside interface or an address; only its port is kept.
    bool viaIf = w.size() == 9 && prefixOf(w[6], "interface") && ifGet(c.d, w[7]);
    bool viaIp = w.size() == 8 && ip2int(w[6]).has_value();
    // With `interface` and its name the line has nine words and the public port is the last; with
    // an address it has eight. Any other shape leaves `pub` empty.
    std::optional<int> pub = viaIf ? portOf(w[8]) : viaIp ? portOf(w[7]) : std::nullopt;
    if (!in || !port || !pub) {
      c.print(usage);
      return true;
    }
    // A forward is identified by protocol and public port. Dropping the match first lets a new
    // line replace the old one, and is all that `no` has to do. Forwarding public 8080 to inside
    // 80 is stored as `port` 8080 and `toPort` 80.
    Json fwd = Json::array();
    for (auto& f : n.fwd)
      if (!(f.value("proto", "") == proto && f.value("port", 0) == *pub)) fwd.push_back(f);
    n.fwd = fwd;
    if (!c.neg) {
      Json f{{"proto", proto}, {"port", *pub}, {"to", *in}, {"toPort", *port}};
      n.fwd.push_back(f);
    }
    done(c);
    return true;
  }
  std::optional<uint32_t> in = w.size() > 3 ? ip2int(w[3]) : std::nullopt;
  std::optional<uint32_t> out = w.size() > 4 ? ip2int(w[4]) : std::nullopt;
  // `no` may leave out the public address, because entries are matched on the inside address
  // alone; adding needs both.
  bool shape = c.neg ? (w.size() == 4 || w.size() == 5) : w.size() == 5;
  if (!in || (!c.neg && !out) || !shape) {
    c.print("% Uso: ip nat inside source static <ip interno> <ip pubblico>");
    return true;
  }
  // Rebuilds the list without the entry for this inside address, so an inside address gets one
  // static mapping and the latest line wins.
  Json stat = Json::array();
  for (auto& s : n.stat)
    if (ipAt(s, "in") != in) stat.push_back(s);
  n.stat = stat;
  if (!c.neg) n.stat.push_back(Json{{"in", *in}, {"out", *out}});
  done(c);
  return true;
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// A mode that was never set reads as "", which callers treat differently from "none".
std::string mode(const NatCfg& n) { return n.mode.is_string() ? n.mode.get<std::string>() : ""; }

// An overloaded pool answers with its first address; otherwise the first outside interface that
// has an address is used. When `known` comes back false the 0 is only a filler and must not be
// shown.
uint32_t publicIp(const Device& d, bool& known) {
  const NatCfg& n = *d.cfg.nat;
  known = true;
  if (mode(n) == "pool" && n.pool.is_object() && n.pool.value("overload", false))
    if (auto s = ipAt(n.pool, "start")) return *s;
  for (auto& o : n.out)
    if (auto* ic = d.cfg.ifs.find(o); ic && ic->ip) return *ic->ip;
  known = false;
  return 0;
}

// The header goes through this function as well, so changing a width here keeps titles and values
// aligned.
std::string row(const std::string& pro, const std::string& ig, const std::string& il, const std::string& ol,
                const std::string& og) {
  return pad(pro, 4) + " " + pad(ig, 22) + pad(il, 22) + pad(ol, 19) + og;
}

}  // namespace

// `c.words` has `no` already removed, so the same positions serve both forms. `a[0]` is the text
// after `ip nat` and must hold at least one word, since `w[0]` is read directly.
bool natGlobal(Ctx& c, const Caps& a) {
  if (!c.router() || !c.d.cfg.nat) return false;
  if (!prefixOf(c.words[0], "ip") || c.words.size() < 2 || lc(c.words[1]) != "nat") return false;
  auto w = toks(a[0]);
  if (lc(w[0]) == "pool") return natPool(c, w);
  return natSource(c, w);
}

bool natIf(Ctx& c, const Caps& a) {
  if (!c.router() || !c.d.cfg.nat) return false;
  bool inside = prefixOf(a[0], "inside");
  if (!inside && !prefixOf(a[0], "outside")) return false;
  NatCfg& n = nat(c);
  const std::string& ifn = c.s.ifn;
  // Must be read before the erase below, which can empty the list.
  bool hadOutside = !n.out.empty();
  // The interface leaves both lists before being added to one, so repeating the command makes no
  // duplicate and changing side moves it.
  std::erase(n.out, ifn);
  Json ins = Json::array();
  for (auto& e : n.ins)
    if (e != Json(ifn)) ins.push_back(e);
  n.ins = ins;
  if (!c.neg) {
    if (inside) n.ins.push_back(ifn);
    else n.out.push_back(ifn);
    // Marking the first interfaces from the command line sets "none", so the marks alone don't
    // count as panel PAT. A configuration that already had an outside interface and a null mode
    // keeps its PAT.
    if (n.mode.is_null() && !hadOutside) n.mode = "none";
  }
  natClear(c.d);
  cfgChanged(c.d);
  return true;
}

bool natClearCmd(Ctx& c, const Caps&) {
  if (!c.router()) return false;
  natClear(c.d);
  return true;
}

bool showNatTr(Ctx& c, const Caps&) {
  if (!c.router() || !c.d.cfg.nat || c.words.size() < 2 || c.words[1] != "nat") return false;
  const NatCfg& n = *c.d.cfg.nat;
  c.t.print(row("Pro", "Inside global", "Inside local", "Outside local", "Outside global"));
  for (auto& s : n.stat)
    if (auto in = ipAt(s, "in"), out = ipAt(s, "out"); in && out) c.t.print(row("---", I(*out), I(*in), "---", "---"));
  for (auto& [ip, e] : c.d.natt.dyn) c.t.print(row("---", I(e->pubIp), I(e->ip), "---", "---"));
  std::vector<const NatEntry*> ports;
  for (auto& [k, e] : c.d.natt.out) ports.push_back(e.get());
  // Highest `t` first, with ties left in table order; the cut to 40 below therefore drops the
  // entries with the lowest `t`.
  std::stable_sort(ports.begin(), ports.end(), [](auto* x, auto* y) { return x->t > y->t; });
  if (ports.size() > 40) ports.resize(40);
  bool known = false;
  uint32_t pub = publicIp(c.d, known);
  // Port translations and forwards share one public address, worked out from the current
  // configuration; "?" stands in when none is found.
  std::string pubText = known ? I(pub) : "?";
  for (auto* e : ports)
    c.t.print(row(std::string(kIpProtos[size_t(e->proto)].key), pubText + ":" + std::to_string(e->pub),
                  I(e->ip) + ":" + std::to_string(e->port), "---", "---"));
  for (auto& f : n.fwd) {
    auto to = ipAt(f, "to");
    if (!to) continue;
    int port = f.value("port", 0);
    // A forward without `toPort` uses the public port on the inside too.
    int toPort = f.contains("toPort") ? f.value("toPort", port) : port;
    c.t.print(row(f.value("proto", "tcp"), pubText + ":" + std::to_string(port), I(*to) + ":" + std::to_string(toPort),
                  "---", "---"));
  }
  return true;
}

bool showNatStat(Ctx& c, const Caps&) {
  if (!c.router() || !c.d.cfg.nat || c.words.size() < 2 || c.words[1] != "nat") return false;
  const NatCfg& n = *c.d.cfg.nat;
  // Extended entries are counted within the dynamic ones. Two static mappings, one forward, one
  // dynamic address and three port entries print 7 in total: 3 static, 4 dynamic, 3 extended.
  size_t stat = n.stat.size() + n.fwd.size();
  size_t ext = c.d.natt.out.size();
  size_t dyn = c.d.natt.dyn.size() + ext;
  c.t.print("Total active translations: " + std::to_string(stat + dyn) + " (" + std::to_string(stat) + " static, " +
            std::to_string(dyn) + " dynamic; " + std::to_string(ext) + " extended)");
  c.t.print("Outside interfaces:");
  c.t.print("  " + (n.out.empty() ? std::string("(nessuna)") : joined(n.out)));
  std::vector<std::string> ins;
  for (auto& e : n.ins)
    if (e.is_string()) ins.push_back(e.get<std::string>());
  // With no interface marked inside, those that have an address and are not outside are listed
  // instead.
  if (ins.empty())
    for (auto& [name, ic] : c.d.cfg.ifs)
      if (ic.ip && std::find(n.out.begin(), n.out.end(), name) == n.out.end()) ins.push_back(name);
  c.t.print("Inside interfaces:");
  c.t.print("  " + (ins.empty() ? std::string("(nessuna)") : joined(ins)));
  auto m = mode(n);
  auto acl = text(n.acl);
  if (m == "pool" && n.pool.is_object()) {
    auto name = text(n.pool.value("name", Json()));
    bool over = n.pool.value("overload", false);
    auto s = ipAt(n.pool, "start"), e = ipAt(n.pool, "end");
    // Both ends count, so a range whose end is 9 above its start has 10 addresses. Unreadable or
    // reversed ends give 0, which the percentage below tests to avoid dividing by zero.
    long long total = s && e && *e >= *s ? (long long)(*e - *s) + 1 : 0;
    // An overloaded pool counts as one address in use, even before any traffic.
    long long used = over ? 1 : (long long)c.d.natt.dyn.size();
    // Rounds to the nearest whole number: 3 of 7 is 42.86, shown as 43%.
    long long pct = total ? (long long)std::floor(100.0 * double(used) / double(total) + 0.5) : 0;
    c.t.print("Dynamic mappings:");
    c.t.print("-- Inside Source");
    c.t.print((acl.empty() ? std::string("tutte le sorgenti interne") : "access-list " + acl) + " pool " + name +
              (over ? " overload" : ""));
    c.t.print(" pool " + name + ": start " + I(s) + " end " + I(e));
    c.t.print("    total addresses " + std::to_string(total) + ", allocated " + std::to_string(used) + " (" +
              std::to_string(pct) + "%), misses " + std::to_string(c.d.natt.fail));
  } else if (m == "pat") {
    c.t.print("Dynamic mappings:");
    c.t.print("-- Inside Source");
    c.t.print("access-list " + acl + " interface " + joined(n.out) + " overload");
  } else if (m.empty() && !n.out.empty()) {
    c.t.print("Dynamic mappings:");
    c.t.print("-- PAT impostato dal riquadro NAT, in uscita da " + joined(n.out));
  }
  return true;
}

void natIfLines(const Device& d, const std::string& ifn, std::vector<std::string>& o) {
  if (d.kind != "router" || !d.cfg.nat) return;
  const NatCfg& n = *d.cfg.nat;
  for (auto& e : n.ins)
    if (e == Json(ifn)) o.push_back(" ip nat inside");
  if (std::find(n.out.begin(), n.out.end(), ifn) != n.out.end()) o.push_back(" ip nat outside");
}

void natRunLines(const Device& d, std::vector<std::string>& o) {
  if (d.kind != "router" || !d.cfg.nat) return;
  const NatCfg& n = *d.cfg.nat;
  size_t before = o.size();
  if (n.pools.is_object())
    for (auto& [name, p] : n.pools.items()) {
      // The first lookup only tests the type, because reading a non-integer `len` as an int would
      // throw. Pools without a usable length are written as /24.
      int len = p.value("len", Json(24)).is_number_integer() ? p.value("len", 24) : 24;
      o.push_back("ip nat pool " + name + " " + I(ipAt(p, "start")) + " " + I(ipAt(p, "end")) + " netmask " +
                  I(len2mask(std::clamp(len, 0, 32))));
    }
  auto m = mode(n);
  auto acl = text(n.acl);
  if (m == "pat") {
    for (auto& out : n.out) o.push_back("ip nat inside source list " + acl + " interface " + out + " overload");
  } else if (m == "pool" && n.pool.is_object()) {
    auto name = text(n.pool.value("name", Json()));
    bool over = n.pool.value("overload", false);
    // A mapping with no access list has no command to express it, so it is written as a `!` line,
    // which IOS reads as a comment.
    if (!acl.empty()) o.push_back("ip nat inside source list " + acl + " pool " + name + (over ? " overload" : ""));
    else
      o.push_back("! NAT dinamico impostato dal riquadro NAT: tutte le reti interne, gruppo " + name +
                  (over ? " con overload" : ""));
  } else if (m.empty() && !n.out.empty()) {
    o.push_back("! PAT attivo dal riquadro NAT: le reti interne escono con l'indirizzo di " + joined(n.out));
  }
  for (auto& s : n.stat)
    if (auto in = ipAt(s, "in"), out = ipAt(s, "out"); in && out)
      o.push_back("ip nat inside source static " + I(*in) + " " + I(*out));
  for (auto& f : n.fwd) {
    auto to = ipAt(f, "to");
    if (!to) continue;
    int port = f.value("port", 0);
    int toPort = f.contains("toPort") ? f.value("toPort", port) : port;
    // Written in the `interface` form even if an address was typed, since only the public port was
    // stored. The first outside interface is named, or "?" if there is none.
    o.push_back("ip nat inside source static " + f.value("proto", std::string("tcp")) + " " + I(*to) + " " +
                std::to_string(toPort) + " interface " + (n.out.empty() ? std::string("?") : n.out.front()) + " " +
                std::to_string(port));
  }
  // The separator closes the section only when lines were added or some interface has a NAT role.
  if (o.size() > before || !n.out.empty() || !n.ins.empty()) o.push_back("!");
}

}  // namespace velicora::cli::ios
