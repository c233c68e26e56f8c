/*
 * Reads and edits the firewall, access lists, NAT and layer 3 switching of one device on behalf of
 * the front end's panels. A form operation finds the device, branches on `what`, checks the
 * fields, writes to the device's cfg, calls changed() and answers with the JSON its panel shows,
 * so no second request is needed. Bad input throws a Refusal. The branches check before they
 * write, and that order matters: a refusal thrown halfway would leave the configuration partly
 * edited. opFilt collects the same sections for reading, and filtDeviceJson adds the running state
 * to a device's JSON.
 */
#include "api/filt_ops.hpp"

#include <algorithm>

#include "api/world_ops.hpp"
#include "cli/acl.hpp"
#include "cli/util.hpp"
#include "engine/filtering.hpp"
#include "engine/ipv4.hpp"
#include "engine/switching.hpp"
#include "engine/world.hpp"

namespace velicora::api {

using namespace velicora::engine;

namespace {

const char* const kBadAddr =
    "Indirizzo non valido: lascia vuoto per «qualsiasi», oppure scrivi una rete (192.168.1.0/24) o un indirizzo.";
const char* const kBadPort = "La porta vale solo con TCP o UDP ed è un numero tra 1 e 65535.";
const char* const kNoOutside = "Prima segna un'interfaccia come esterna.";

std::string field(const Json& req, const char* key) { return cli::trim(optStr(req, key).value_or("")); }

// An address field of a rule: empty or "qualsiasi" is any; a network or an address.
Json netField(const Json& req, const char* key) {
  // A null result means any address, and the callers then leave the key out of the rule. The slash
  // decides how the text is read: with one it must parse as a network, without one as a single
  // address.
  auto t = field(req, key);
  if (t.empty() || cli::lc(t) == "qualsiasi") return Json();
  if (t.find('/') != std::string::npos) {
    auto c = parseCidr(t);
    if (!c) throw Refusal(kBadAddr);
    return Json{{"net", netOf(c->ip, c->len)}, {"len", c->len}};
  }
  auto ip = ip2int(t);
  if (!ip) throw Refusal(kBadAddr);
  // A single address is stored as a network of length 32, which netText later prints without a
  // prefix.
  return Json{{"net", *ip}, {"len", 32}};
}

std::optional<int> portNum(const std::string& t) {
  // These tests come before std::stoi, which throws on empty text or on a number too big for int.
  // Five digits at most always fit: "70000" gets through here and is refused by the range test
  // below.
  if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int v = std::stoi(t);
  if (v < 1 || v > 65535) return std::nullopt;
  return v;
}

// The destination port of a rule: only with TCP or UDP.
std::optional<int> portField(const Json& req, const std::string& proto) {
  auto t = field(req, "port");
  if (t.empty()) return std::nullopt;
  auto v = portNum(t);
  // A port given with another protocol is refused, not silently dropped, so the user never gets a
  // rule wider than the one typed.
  if (!v || (proto != "tcp" && proto != "udp")) throw Refusal(kBadPort);
  return v;
}

std::string choice(const Json& req, const char* key, std::initializer_list<const char*> ok, const char* def) {
  // The default goes through the same test as a given value, so it must be in `ok` too. An empty
  // string is accepted only where the list contains "", as for zones and NAT sides.
  auto v = optStr(req, key).value_or(def);
  for (auto* o : ok)
    if (v == o) return v;
  throw Refusal("Valore non valido nel campo «" + std::string(key) + "».");
}

size_t indexArg(const Json& req, const Json& arr, const char* what) {
  int i = argInt(req, "i");
  // A null or empty array refuses every index, so callers may use the result without checking it
  // again.
  if (!arr.is_array() || i < 0 || size_t(i) >= arr.size()) throw Refusal(std::string(what) + " non c'è.");
  return size_t(i);
}

// The whole rule is swapped, so its hit count moves with it. Moving the first one up changes
// nothing and is not refused.
void moveUp(Json& arr, size_t i) {
  if (i == 0) return;
  std::swap(arr[i], arr[i - 1]);
}

// Does no bounds check of its own: the index must come from indexArg on the same array.
void eraseAt(Json& arr, size_t i) { arr.erase(arr.begin() + std::ptrdiff_t(i)); }

// Turns what netField stored back into text. A side that is missing, not an object or unreadable
// shows as "qualsiasi", which netField accepts again as any.
std::string netText(const Json& r, const char* k) {
  auto it = r.find(k);
  if (it == r.end() || !it->is_object()) return "qualsiasi";
  Ip ip;
  if (!readValue(it->value("net", Json()), ip) || !ip) return "qualsiasi";
  int len = it->value("len", 32);
  return len >= 32 ? I(ip) : I(ip) + "/" + std::to_string(len);
}

// A side may be stored as one string or as an array: ["@lan", "@dmz"] becomes "@lan, @dmz". Array
// elements that are not strings are skipped.
std::string sideText(const Json& r, const char* k) {
  auto it = r.find(k);
  if (it == r.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  std::string out;
  if (it->is_array())
    for (auto& e : *it)
      if (e.is_string()) out += (out.empty() ? "" : ", ") + e.get<std::string>();
  return out;
}

std::string upper(std::string s) {
  // The cast is needed because std::toupper is undefined for negative values, which a plain char
  // can hold for bytes outside ASCII.
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void changed(Device& d) {
  ensureCfg(d);
  cfgChanged(d);
}

// ---- what the panels read ----

Json fwJson(const Device& d) {
  // Dereferenced without a test, so the caller must know that the device has a firewall: opFilt
  // checks it and opFwForm goes through withFw. aclJson and natJson rely on their callers in the
  // same way.
  const FwCfg& f = *d.cfg.fw;
  Json rules = Json::array();
  for (auto& r : f.rules) {
    Json e{{"act", r.value("act", "allow")},
           {"proto", r.value("proto", "any")},
           {"src", netText(r, "src")},
           {"dst", netText(r, "dst")},
           {"port", r.contains("port") ? Json(r["port"]) : Json()},
           {"from", sideText(r, "from")},
           {"to", sideText(r, "to")},
           {"hits", r.value("hits", 0)},
           {"off", r.value("off", false)}};
    rules.push_back(std::move(e));
  }
  int live = 0;
  // Expired entries may still be in the map, so they are compared with the clock; the map's size
  // could count too many.
  for (auto& [k, t] : d.fwst)
    if (t > W.t) live++;
  return Json{{"def", f.def}, {"rules", rules}, {"zones", f.zones}, {"strict", f.strict.value_or(false)},
              {"disabled", f.disabled.value_or(false)}, {"live", live}};
}

// Interfaces a list may be bound to: every one of a router, the SVIs of a switch.
std::vector<std::string> bindable(const Device& d) {
  std::vector<std::string> out;
  // On a router, an interface that is neither a port nor the child of another is left out.
  // opAclForm accepts bindings only for the names returned here.
  for (auto& [name, ic] : d.cfg.ifs)
    if (d.kind == "router" ? (d.hasPort(name) || ic.parent.has_value()) : ic.svi.has_value()) out.push_back(name);
  return out;
}

std::string listName(const Json& l) {
  auto it = l.find("name");
  if (it == l.end()) return "";
  // A list's name can be stored as a number or as a string. Both become text, so a list stored as
  // the number 100 is found by a request for "100".
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return it->is_string() ? it->get<std::string>() : "";
}

Json aclJson(const Device& d) {
  const AclCfg& a = *d.cfg.acl;
  Json lists = Json::array();
  std::string last;
  if (a.lists.is_array())
    for (auto& l : a.lists) {
      bool std = cli::aclStd(l);
      Json rules = Json::array();
      for (auto& r : l.value("rules", Json::array()))
        rules.push_back(Json{{"text", cli::aclLine(r, std)}, {"hits", r.value("hits", 0)}});
      last = listName(l);
      lists.push_back(Json{{"name", last}, {"std", std}, {"miss", l.value("miss", 0)}, {"rules", rules}});
    }
  // The list offered by default is the last one in the array, or "100" when there is none or the
  // last has no name.
  return Json{{"lists", lists}, {"bind", a.bind}, {"bindable", bindable(d)}, {"defList", last.empty() ? "100" : last}};
}

uint32_t natPublic(const Device& d) {
  const NatCfg& n = *d.cfg.nat;
  // The pool's first address counts only when the pool is the active mode and overloads. Otherwise
  // the first outside interface with an address gives the public one, and 0 means that none was
  // found.
  if (n.mode == Json("pool") && n.pool.is_object() && n.pool.value("overload", false)) {
    Ip s;
    if (readValue(n.pool.value("start", Json()), s) && s) return *s;
  }
  for (auto& o : n.out)
    if (auto* ic = d.cfg.ifs.find(o); ic && ic->ip) return *ic->ip;
  return 0;
}

// Translations, most recent first.
Json natRows(const Device& d, size_t max) {
  std::vector<const NatEntry*> es;
  for (auto& [k, e] : d.natt.dyn) es.push_back(e.get());
  for (auto& [k, e] : d.natt.out) es.push_back(e.get());
  // The sort is stable, so entries with equal times keep the order they were collected in, `dyn`
  // before `out`. The cut to `max` must follow it, or recent entries could be lost.
  std::stable_sort(es.begin(), es.end(), [](auto* a, auto* b) { return a->t > b->t; });
  if (es.size() > max) es.resize(max);
  uint32_t pub = natPublic(d);
  Json rows = Json::array();
  for (auto* e : es) {
    // An entry with its own public address is shown as address to address, with no protocol or
    // ports. The others show ports on the shared address, or "?" when natPublic found none.
    bool pool = e->pubIp != 0;
    Json r{{"proto", pool ? "---" : kIpProtos[size_t(e->proto)].key},
           {"inside", pool ? I(e->ip) : I(e->ip) + ":" + std::to_string(e->port)},
           {"public", pool ? I(e->pubIp) : (pub ? I(pub) : "?") + ":" + std::to_string(e->pub)},
           {"t", e->t},
           {"n", e->n}};
    rows.push_back(std::move(r));
  }
  return rows;
}

Json natJson(const Device& d) {
  const NatCfg& n = *d.cfg.nat;
  Json stat = Json::array(), fwd = Json::array();
  auto ipText = [](const Json& j) {
    Ip v;
    return readValue(j, v) && v ? I(v) : std::string("?");
  };
  for (auto& s : n.stat)
    stat.push_back(Json{{"in", ipText(s.value("in", Json()))}, {"out", ipText(s.value("out", Json()))}, {"hits", s.value("hits", 0)}});
  // A forward without toPort goes to the same port number as the public one, so the panel is given
  // `port` in its place.
  for (auto& f : n.fwd)
    fwd.push_back(Json{{"proto", f.value("proto", "tcp")}, {"port", f.value("port", 0)}, {"to", ipText(f.value("to", Json()))},
                       {"toPort", f.contains("toPort") ? f["toPort"] : f.value("port", Json())}, {"hits", f.value("hits", 0)}});
  Json pool;
  if (n.pool.is_object())
    pool = Json{{"name", n.pool.value("name", "")}, {"start", ipText(n.pool.value("start", Json()))},
                {"end", ipText(n.pool.value("end", Json()))}, {"overload", n.pool.value("overload", false)}};
  return Json{{"out", n.out}, {"ins", n.ins}, {"mode", n.mode}, {"acl", n.acl}, {"pool", pool}, {"stat", stat},
              {"fwd", fwd}, {"recent", natRows(d, 8)}, {"home", !d.typ().gw.empty()}, {"fail", d.natt.fail}};
}

Json l3Json(const Device& d) {
  Json svis = Json::array();
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.svi)
      svis.push_back(Json{{"ifn", name}, {"vlan", *ic.svi},
                          {"addr", ic.ip ? I(ic.ip) + "/" + std::to_string(ic.plen()) : std::string()},
                          {"state", sviState(d, name)}});
  Json routes = Json::array();
  if (d.cfg.routes)
    for (auto& r : *d.cfg.routes)
      routes.push_back(Json{{"net", I(r.net) + "/" + std::to_string(r.len)}, {"gw", I(r.gw)}});
  return Json{{"on", d.cfg.l3.value_or(false)}, {"can", canL3(d)}, {"svis", svis}, {"routes", routes}};
}

// The form operations dereference the optional settings straight after these guards, so a device
// without them has to be refused here.
Device& withFw(const Json& req) {
  Device& d = deviceArg(req);
  if (!d.cfg.fw) throw Refusal(d.cfg.hostname + " non ha un firewall");
  return d;
}
Device& withAcl(const Json& req) {
  Device& d = deviceArg(req);
  if (!d.cfg.acl) throw Refusal(d.cfg.hostname + " non ha liste di accesso");
  return d;
}
Device& withNat(const Json& req) {
  Device& d = deviceArg(req);
  if (!d.cfg.nat) throw Refusal(d.cfg.hostname + " non fa NAT");
  return d;
}

}  // namespace

// The fw, acl, nat and l3 keys appear only when the device has that feature, so a reader must test
// for each; `ifs` is always there, even if empty.
Json opFilt(const Json& req) {
  Device& d = deviceArg(req);
  Json j = Json::object();
  if (d.cfg.fw) j["fw"] = fwJson(d);
  if (d.cfg.acl) j["acl"] = aclJson(d);
  if (d.cfg.nat) j["nat"] = natJson(d);
  if (isManagedSwitch(d.typ())) j["l3"] = l3Json(d);
  Json ifs = Json::array();
  for (auto& [name, ic] : d.cfg.ifs)
    if (d.hasPort(name) || ic.parent) ifs.push_back(name);
  j["ifs"] = ifs;
  return j;
}

Json opFwForm(const Json& req) {
  Device& d = withFw(req);
  FwCfg& f = *d.cfg.fw;
  auto what = argStr(req, "what");
  if (what == "add") {
    auto act = choice(req, "act", {"allow", "deny"}, "allow");
    auto proto = choice(req, "proto", {"any", "tcp", "udp", "icmp"}, "any");
    Json src = netField(req, "src"), dst = netField(req, "dst");
    auto port = portField(req, proto);
    // Fields left open are not stored: a rule with no src, dst or port key is read back by fwJson
    // as any address and a null port.
    Json r{{"act", act}, {"proto", proto}};
    if (!src.is_null()) r["src"] = src;
    if (!dst.is_null()) r["dst"] = dst;
    if (port) r["port"] = *port;
    for (const char* side : {"from", "to"}) {
      auto v = field(req, side);
      if (v.empty()) continue;
      // The three zone names are accepted without looking for an interface assigned to them;
      // anything else must be an interface of this device.
      bool zone = v == "@lan" || v == "@wan" || v == "@dmz";
      if (!zone && !d.cfg.ifs.has(v)) throw Refusal(d.cfg.hostname + " non ha l'interfaccia " + v);
      r[side] = v;
    }
    f.rules.push_back(std::move(r));
  } else if (what == "up") {
    moveUp(f.rules, indexArg(req, f.rules, "Questa regola"));
  } else if (what == "remove") {
    eraseAt(f.rules, indexArg(req, f.rules, "Questa regola"));
  } else if (what == "def") {
    f.def = choice(req, "def", {"allow", "deny"}, "allow");
  } else if (what == "zone") {
    auto ifn = argStr(req, "ifn");
    if (!d.cfg.ifs.has(ifn)) throw Refusal(d.cfg.hostname + " non ha l'interfaccia " + ifn);
    auto z = choice(req, "zone", {"", "wan", "lan", "dmz"}, "");
    if (z.empty()) f.zones.erase(ifn);
    else f.zones[ifn] = z;
  } else if (what == "disabled") {
    if (argBool(req, "on")) f.disabled = true;
    else f.disabled.reset();
  } else {
    throw Refusal("Operazione sconosciuta: " + what);
  }
  // New rules judge every conversation afresh.
  d.fwst.clear();
  changed(d);
  return fwJson(d);
}

Json opAclForm(const Json& req) {
  Device& d = withAcl(req);
  AclCfg& a = *d.cfg.acl;
  auto what = argStr(req, "what");
  // The pointer leads into a.lists, so it must not be kept across a change to that array.
  auto findList = [&](const std::string& name) -> Json* {
    for (auto& l : a.lists)
      if (listName(l) == name) return &l;
    return nullptr;
  };
  if (what == "add") {
    auto name = field(req, "list");
    if (name.empty()) throw Refusal("Indica il numero o il nome della lista.");
    // Spaces become hyphens here and again in the bind branch, so the same typed name leads to the
    // same list: "rete ospiti" is "rete-ospiti" in both.
    std::replace(name.begin(), name.end(), ' ', '-');
    auto act = choice(req, "act", {"permit", "deny"}, "permit");
    auto proto = choice(req, "proto", {"ip", "tcp", "udp", "icmp"}, "ip");
    Json src = netField(req, "src"), dst = netField(req, "dst");
    auto port = portField(req, proto);
    bool est = optBool(req, "est").value_or(false);
    if (est && proto != "tcp") throw Refusal("«Solo risposte» vale soltanto per il protocollo TCP.");
    Json r{{"act", act}, {"proto", proto}};
    if (!src.is_null()) r["src"] = src;
    if (!dst.is_null()) r["dst"] = dst;
    if (port) r["port"] = *port;
    if (est) r["est"] = true;
    // The list is obtained only after all fields have passed, so a refused rule cannot leave a new
    // empty list behind.
    Json& l = findList(name) ? *findList(name) : cli::aclList(d.cfg, name, false);
    l["rules"].push_back(std::move(r));
  } else if (what == "up" || what == "remove") {
    Json* l = findList(field(req, "list"));
    if (!l) throw Refusal("Questa lista non c'è.");
    size_t i = indexArg(req, (*l)["rules"], "Questa riga");
    if (what == "up") moveUp((*l)["rules"], i);
    else eraseAt((*l)["rules"], i);
  } else if (what == "bind") {
    auto ifn = argStr(req, "ifn");
    auto ok = bindable(d);
    if (std::find(ok.begin(), ok.end(), ifn) == ok.end())
      throw Refusal(d.kind == "switch" ? "Su uno switch le liste si applicano alle interfacce VLAN." :
                                         d.cfg.hostname + " non ha l'interfaccia " + ifn);
    auto dir = choice(req, "dir", {"in", "out"}, "in");
    auto name = field(req, "list");
    std::replace(name.begin(), name.end(), ' ', '-');
    if (name.empty()) {
      // Tested first because operator[] on a JSON object would insert a null entry for an
      // interface that was not bound. Once its last direction is removed, the interface's entry
      // goes as well.
      if (a.bind.contains(ifn)) {
        a.bind[ifn].erase(dir);
        if (a.bind[ifn].empty()) a.bind.erase(ifn);
      }
    } else {
      a.bind[ifn][dir] = name;
    }
  } else {
    throw Refusal("Operazione sconosciuta: " + what);
  }
  changed(d);
  return aclJson(d);
}

Json opNatForm(const Json& req) {
  Device& d = withNat(req);
  NatCfg& n = *d.cfg.nat;
  auto what = argStr(req, "what");
  auto ipArg = [&](const char* k) { return ip2int(field(req, k)); };
  if (what == "side") {
    auto ifn = argStr(req, "ifn");
    if (!d.cfg.ifs.has(ifn)) throw Refusal(d.cfg.hostname + " non ha l'interfaccia " + ifn);
    auto side = choice(req, "side", {"", "in", "out"}, "");
    // Taken off both sides before being added to one, so an interface is never inside and outside
    // at once nor listed twice. An empty side leaves it on neither.
    std::erase(n.out, ifn);
    Json ins = Json::array();
    for (auto& e : n.ins)
      if (e != Json(ifn)) ins.push_back(e);
    n.ins = ins;
    if (side == "out") n.out.push_back(ifn);
    if (side == "in") n.ins.push_back(ifn);
  } else if (what == "pool") {
    if (n.out.empty()) throw Refusal(kNoOutside);
    auto s = ipArg("start"), e = ipArg("end");
    if (!s || !e || *e < *s || uint64_t(*e) - *s >= uint64_t(kNatPoolMax))
      throw Refusal("Indica il primo e l'ultimo indirizzo pubblico del gruppo (al massimo 254 indirizzi).");
    // An active pool keeps its name, so editing it overwrites its own entry in `pools`. The entry
    // there and the active copy in `pool` have to be written together.
    std::string name = n.pool.is_object() ? n.pool.value("name", "PUB") : "PUB";
    n.pools[name] = Json{{"start", *s}, {"end", *e}, {"len", 24}};
    n.pool = Json{{"name", name}, {"start", *s}, {"end", *e}, {"overload", optBool(req, "overload").value_or(false)}};
    n.mode = "pool";
  } else if (what == "pat") {
    n.pool = Json();
    // Without an access list to choose the inside addresses, the mode goes back to null, as patAll
    // sets it.
    n.mode = n.acl.is_null() ? Json() : Json("pat");
  } else if (what == "patAll") {
    n.mode = Json();
    n.acl = Json();
  } else if (what == "static") {
    if (n.out.empty()) throw Refusal(kNoOutside);
    auto in = ipArg("in"), out = ipArg("out");
    if (!in || !out) throw Refusal("Indica l'indirizzo interno e l'indirizzo pubblico.");
    for (auto& s : n.stat) {
      Ip a, b;
      readValue(s.value("in", Json()), a);
      readValue(s.value("out", Json()), b);
      // Keeps the mapping one to one: an inside or a public address already used in another pair
      // is refused.
      if (a == in || b == out) throw Refusal("Uno dei due indirizzi è già usato in un'altra corrispondenza.");
    }
    n.stat.push_back(Json{{"in", *in}, {"out", *out}});
  } else if (what == "unstatic") {
    eraseAt(n.stat, indexArg(req, n.stat, "Questa corrispondenza"));
  } else if (what == "fwd") {
    auto proto = choice(req, "proto", {"tcp", "udp"}, "tcp");
    auto port = portNum(field(req, "port"));
    auto toText = field(req, "toPort");
    // A blank target port takes the public one. If that is itself invalid, both are empty and the
    // single test below refuses the request.
    auto toPort = toText.empty() ? port : portNum(toText);
    if (!port || !toPort) throw Refusal("Le porte sono numeri tra 1 e 65535.");
    auto to = ipArg("to");
    if (!to) throw Refusal("Indica l'indirizzo interno, ad esempio 192.168.1.20.");
    for (auto& f : n.fwd)
      if (f.value("proto", "") == proto && f.value("port", 0) == *port)
        throw Refusal("La porta pubblica " + std::to_string(*port) + "/" + upper(proto) + " è già inoltrata.");
    if (n.out.empty()) throw Refusal("Prima segna un'interfaccia come esterna: l'inoltro vale sul suo indirizzo.");
    Json f{{"proto", proto}, {"port", *port}, {"to", *to}};
    if (*toPort != *port) f["toPort"] = *toPort;
    n.fwd.push_back(std::move(f));
  } else if (what == "unfwd") {
    eraseAt(n.fwd, indexArg(req, n.fwd, "Questo inoltro"));
  } else if (what != "clear") {
    throw Refusal("Operazione sconosciuta: " + what);
  }
  // Every accepted operation also drops the running translations, since they were made under the
  // old settings. For "clear" this is the whole job: cfg is untouched, so changed() is not called.
  natClear(d);
  if (what != "clear") changed(d);
  return natJson(d);
}

Json opL3Form(const Json& req) {
  Device& d = deviceArg(req);
  if (!isManagedSwitch(d.typ())) throw Refusal(d.cfg.hostname + " non è uno switch gestito");
  auto what = argStr(req, "what");
  if (what == "routing") {
    if (!canL3(d)) throw Refusal("Questo modello non ha interfacce VLAN.");
    d.cfg.l3 = argBool(req, "on");
  } else if (what == "add") {
    auto text = field(req, "vlan");
    // Text that is blank, too long or not all digits becomes 0, which sviWhy then judges like any
    // other number. Checking first also keeps std::stoi from throwing.
    int vlan = text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ? 0 : std::stoi(text);
    if (auto why = sviWhy(d, vlan)) throw Refusal(*why);
    auto c = parseCidr(field(req, "addr"));
    // The slash is looked for separately from parsing, so the prefix has to be typed out and is
    // never assumed.
    if (!c || field(req, "addr").find('/') == std::string::npos)
      throw Refusal("Scrivi l'indirizzo con il prefisso, ad esempio 192.168.10.1/24.");
    if (auto why = ifAddrWhy(c->ip, c->len)) throw Refusal(*why);
    // Runs after the address has passed its checks, so a refusal cannot leave a VLAN interface
    // without an address.
    addSvi(d, vlan);
    auto& ic = d.cfg.ifs["Vlan" + std::to_string(vlan)];
    ic.ip = c->ip;
    ic.len = c->len;
  } else if (what == "remove") {
    auto ifn = argStr(req, "ifn");
    auto* ic = d.cfg.ifs.find(ifn);
    if (!ic || !ic->svi) throw Refusal(d.cfg.hostname + " non ha l'interfaccia VLAN " + ifn);
    // The name is a key in several places. Whatever stayed behind would refer to a missing
    // interface, and would apply again if the same VLAN interface were added later. The bindings
    // are tested for being an object because erasing by key from a null JSON value throws.
    d.cfg.ifs.erase(ifn);
    d.cfg.pix.erase(ifn);
    d.macs.erase(ifn);
    if (d.cfg.acl && d.cfg.acl->bind.is_object()) d.cfg.acl->bind.erase(ifn);
  } else if (what == "route") {
    const char* bad = "Indica la rete con il prefisso (0.0.0.0/0 per la route predefinita) e l'indirizzo del prossimo salto.";
    auto net = field(req, "net");
    auto c = parseCidr(net);
    auto gw = ip2int(field(req, "gw"));
    if (!c || net.find('/') == std::string::npos || !gw) throw Refusal(bad);
    if (optBool(req, "remove").value_or(false)) {
      // Removing needs the same network, length and gateway as the stored route, and one that is
      // not found is refused. Adding goes through the same checks on the text.
      if (!cli::delRoute(d.cfg, netOf(c->ip, c->len), c->len, gw)) throw Refusal("Questa route statica non c'è.");
    } else {
      cli::addRoute(d.cfg, netOf(c->ip, c->len), c->len, *gw);
    }
  } else {
    throw Refusal("Operazione sconosciuta: " + what);
  }
  changed(d);
  return l3Json(d);
}

void filtDeviceJson(const Device& d, Json& j) {
  // Takes all the translations, unlike the panel, which gets the eight most recent.
  if (d.cfg.nat) j["natt"] = Json{{"rows", natRows(d, SIZE_MAX)}, {"next", d.natt.next}, {"fail", d.natt.fail}};
  if (d.cfg.fw) {
    Json mem = Json::array();
    for (auto& [k, t] : d.fwst)
      if (t > W.t) mem.push_back(Json{{"key", k}, {"until", t}});
    // Sorted by key so that the output does not depend on the order in which the map is walked.
    // Entries whose time has passed were already left out above.
    std::sort(mem.begin(), mem.end(), [](const Json& a, const Json& b) { return a["key"] < b["key"]; });
    j["fwst"] = mem;
  }
}

}  // namespace velicora::api
