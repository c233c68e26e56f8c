#include "engine/filtering.hpp"

#include <algorithm>

#include "engine/ipv4.hpp"
#include "engine/switching.hpp"
#include "engine/world.hpp"

namespace velicora::engine {

namespace {

bool isText(const Json& j, std::string_view v) { return j.is_string() && j.get_ref<const std::string&>() == v; }

// A list name or interface name as text: numbered lists may be stored as numbers.
std::optional<std::string> nameOf(const Json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_number_integer()) return std::to_string(j.get<long long>());
  return std::nullopt;
}

std::optional<uint32_t> ipOf(const Json& j) {
  Ip v;
  if (!readValue(j, v) || !v) return std::nullopt;
  return *v;
}

std::optional<int> intOf(const Json& j) {
  if (!j.is_number()) return std::nullopt;
  double v = j.get<double>();
  if (v != std::floor(v)) return std::nullopt;
  return int(std::clamp(v, -1e9, 1e9));
}

const Json* member(const Json& o, const char* k) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(k);
  return it == o.end() || it->is_null() ? nullptr : &*it;
}

void bump(Json& o, const char* k) {
  if (!o.is_object()) return;
  auto v = o.contains(k) ? intOf(o[k]) : std::nullopt;
  o[k] = int64_t(v.value_or(0)) + 1;
}

// A network of a rule: absent means any; an IPv6 network never matches.
struct Net {
  uint32_t net = 0, mask = 0;
  bool never = false;
  bool has(uint32_t a) const { return !never && (a & mask) == net; }
};

Net netRead(const Json* x) {
  Net n;
  if (!x) return n;
  const Json* v = member(*x, "net");
  if (!v) return n;
  if (v->is_string() && v->get_ref<const std::string&>().find(':') != std::string::npos) {
    n.never = true;
    return n;
  }
  auto ip = ipOf(*v);
  if (!ip) {
    n.never = true;
    return n;
  }
  int len = 32;
  if (const Json* l = member(*x, "len"))
    if (auto li = intOf(*l)) len = std::clamp(*li, 0, 32);
  n.mask = len2mask(len);
  n.net = *ip & n.mask;
  return n;
}

constexpr int8_t kAny = -1;

int8_t protoRead(const Json* j) {
  if (!j || !j->is_string()) return kAny;
  const auto& s = j->get_ref<const std::string&>();
  if (s == "tcp") return int8_t(IpProto::tcp);
  if (s == "udp") return int8_t(IpProto::udp);
  if (s == "icmp") return int8_t(IpProto::icmp);
  return kAny;
}

std::optional<int> dport(const IpPacket& p) {
  if (p.proto == IpProto::tcp && p.tcp) return p.tcp->dport;
  if (p.proto == IpProto::udp && p.udp) return p.udp->dport;
  return std::nullopt;
}

const char* protoText(IpProto p) { return kIpProtos[size_t(p)].key; }

}  // namespace

// ---- rules and lists, read once per configuration ----

struct AclLineC {
  bool permit = true;
  int8_t proto = kAny;
  Net src, dst;
  int port = 0;
  bool est = false;
};
struct AclListC {
  std::string name;
  size_t at = 0;
  std::vector<AclLineC> lines;
};
struct FwRuleC {
  size_t at = 0;
  bool allow = true, off = false;
  Net src, dst;
  std::vector<std::pair<int8_t, int>> svcs;  // (proto, port or 0)
  std::optional<std::vector<std::string>> from, to;
};
struct FiltCache {
  uint64_t gen = 0;
  std::vector<AclListC> lists;
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> bind;  // ifn → (in, out)
  std::vector<FwRuleC> rules;
};

namespace {

std::optional<std::vector<std::string>> sideRead(const Json* j) {
  if (!j) return std::nullopt;
  std::vector<std::string> out;
  if (j->is_string()) out.push_back(j->get<std::string>());
  else if (j->is_array())
    for (auto& e : *j)
      if (e.is_string()) out.push_back(e.get<std::string>());
  if (out.empty()) return std::nullopt;
  return out;
}

std::shared_ptr<const FiltCache> build(const Device& d) {
  auto c = std::make_shared<FiltCache>();
  c->gen = W.netGen;
  if (d.cfg.acl && d.cfg.acl->lists.is_array()) {
    const Json& ls = d.cfg.acl->lists;
    for (size_t i = 0; i < ls.size(); ++i) {
      auto name = member(ls[i], "name") ? nameOf(ls[i]["name"]) : std::nullopt;
      if (!name) continue;
      AclListC l;
      l.name = *name;
      l.at = i;
      if (const Json* rs = member(ls[i], "rules"); rs && rs->is_array())
        for (auto& r : *rs) {
          AclLineC x;
          x.permit = !isText(r.value("act", Json()), "deny");
          x.proto = protoRead(member(r, "proto"));
          x.src = netRead(member(r, "src"));
          x.dst = netRead(member(r, "dst"));
          if (const Json* p = member(r, "port")) x.port = intOf(*p).value_or(0);
          x.est = r.is_object() && r.value("est", Json(false)) == Json(true);
          l.lines.push_back(x);
        }
      c->lists.push_back(std::move(l));
    }
  }
  if (d.cfg.acl && d.cfg.acl->bind.is_object())
    for (auto& [ifn, b] : d.cfg.acl->bind.items()) {
      std::string in, out;
      if (const Json* v = member(b, "in")) in = nameOf(*v).value_or("");
      if (const Json* v = member(b, "out")) out = nameOf(*v).value_or("");
      c->bind.push_back({ifn, {in, out}});
    }
  if (d.cfg.fw && d.cfg.fw->rules.is_array()) {
    const Json& rs = d.cfg.fw->rules;
    for (size_t i = 0; i < rs.size(); ++i) {
      const Json& r = rs[i];
      FwRuleC x;
      x.at = i;
      x.allow = !isText(r.value("act", Json()), "deny");
      x.off = r.is_object() && r.value("off", Json(false)) == Json(true);
      x.src = netRead(member(r, "src"));
      x.dst = netRead(member(r, "dst"));
      if (const Json* s = member(r, "svcs"); s && s->is_array()) {
        for (auto& v : *s) {
          int port = 0;
          if (const Json* p = member(v, "port")) port = intOf(*p).value_or(0);
          x.svcs.push_back({protoRead(member(v, "proto")), port});
        }
      } else {
        int port = 0;
        if (const Json* p = member(r, "port")) port = intOf(*p).value_or(0);
        x.svcs.push_back({protoRead(member(r, "proto")), port});
      }
      x.from = sideRead(member(r, "from"));
      x.to = sideRead(member(r, "to"));
      c->rules.push_back(std::move(x));
    }
  }
  return c;
}

// As the routing table: kept while the clock runs, built afresh outside.
std::shared_ptr<const FiltCache> filtCache(const Device& d) {
  if (W.inRun && d.filt && d.filt->gen == W.netGen) return d.filt;
  auto c = build(d);
  if (W.inRun) d.filt = c;
  return c;
}

bool svcMatch(const std::pair<int8_t, int>& s, const IpPacket& p) {
  if (s.first != kAny && s.first != int8_t(p.proto)) return false;
  if (!s.second) return true;
  auto dp = dport(p);
  return dp && *dp == s.second;
}

std::string zoneOf(const FwCfg& f, const std::optional<std::string>& ifn) {
  if (!ifn || !f.zones.is_object()) return {};
  auto it = f.zones.find(*ifn);
  if (it == f.zones.end() || !it->is_string()) return {};
  const auto& z = it->get_ref<const std::string&>();
  return z == "wan" || z == "lan" || z == "dmz" ? z : std::string();
}

bool sideMatch(const std::optional<std::vector<std::string>>& side, const FwCfg& f,
               const std::optional<std::string>& ifn) {
  if (!side) return true;
  if (!ifn) return false;
  auto zone = zoneOf(f, ifn);
  for (auto& e : *side)
    if (e == *ifn || (!zone.empty() && e.size() > 1 && e[0] == '@' && e.compare(1, std::string::npos, zone) == 0))
      return true;
  return false;
}

const char* zoneName(const std::string& z) {
  if (z == "wan") return "esterna";
  if (z == "lan") return "interna";
  return "DMZ";
}

// A published service for this packet: inside address and port.
bool fwdFor(const Device& d, const IpPacket& p) {
  if (!d.cfg.nat || !d.cfg.nat->fwd.is_array()) return false;
  auto dp = dport(p);
  if (!dp) return false;
  for (auto& f : d.cfg.nat->fwd) {
    if (!isText(f.value("proto", Json()), protoText(p.proto))) continue;
    auto to = member(f, "to") ? ipOf(f["to"]) : std::nullopt;
    if (!to || *to != p.dst) continue;
    auto port = member(f, "toPort") ? intOf(f["toPort"]) : std::nullopt;
    if (!port && member(f, "port")) port = intOf(f["port"]);
    if (port && *port == *dp) return true;
  }
  return false;
}

}  // namespace

// ---- the firewall ----

std::string fwKey(const IpPacket& p, bool reverse) {
  int sp = 0, dp = 0;
  if (p.proto == IpProto::icmp && p.icmp) sp = dp = p.icmp->id;
  else if (p.proto == IpProto::tcp && p.tcp) sp = p.tcp->sport, dp = p.tcp->dport;
  else if (p.proto == IpProto::udp && p.udp) sp = p.udp->sport, dp = p.udp->dport;
  uint32_t s = p.src, t = p.dst;
  if (reverse) std::swap(s, t), std::swap(sp, dp);
  std::string k = protoText(p.proto);
  k += '|';
  k += I(s);
  k += '|';
  k += I(t);
  k += '|';
  k += std::to_string(sp);
  k += '|';
  k += std::to_string(dp);
  return k;
}

FwVerdict fwVerdict(const Device& d, const IpPacket& p, const std::string& inIf,
                    const std::optional<std::string>& outIf) {
  FwVerdict v;
  if (!d.cfg.fw) return v;
  const FwCfg& f = *d.cfg.fw;
  auto c = filtCache(d);
  std::optional<std::string> in = inIf;
  for (size_t i = 0; i < c->rules.size(); ++i) {
    const FwRuleC& r = c->rules[i];
    if (r.off || !sideMatch(r.from, f, in) || !sideMatch(r.to, f, outIf)) continue;
    if (!r.src.has(p.src) || !r.dst.has(p.dst)) continue;
    if (std::none_of(r.svcs.begin(), r.svcs.end(), [&](auto& s) { return svcMatch(s, p); })) continue;
    v.ok = r.allow;
    v.ri = int(r.at);
    v.why = "regola " + std::to_string(r.at + 1);
    return v;
  }
  if (d.model && d.model->os == "FortiOS") {
    v.ok = outIf && *outIf == inIf;
    v.why = v.ok ? "stessa interfaccia" : "nessuna policy corrisponde: rifiuto implicito (policy 0)";
    return v;
  }
  if (f.bind && f.bind->is_object()) {
    auto it = f.bind->find(inIf);
    if (it != f.bind->end())
      if (auto name = nameOf(*it)) {
        v.ok = false;
        v.why = "rifiuto implicito dell'access-list " + *name;
        return v;
      }
  }
  auto zi = zoneOf(f, in), zo = zoneOf(f, outIf);
  if (f.strict.value_or(false)) {
    v.ok = !zi.empty() && zi == zo;
    v.why = v.ok ? "stessa zona" : zi.empty() || zo.empty() ? "interfaccia senza zona" : "nessuna regola corrisponde: rifiuto implicito";
    return v;
  }
  if (!zi.empty() && !zo.empty() && zi != zo) {
    v.ok = zi == "lan" || (zi == "dmz" && zo == "wan") || (zi == "wan" && zo == "dmz" && fwdFor(d, p));
    v.why = std::string("da zona ") + zoneName(zi) + " → " + zoneName(zo);
    return v;
  }
  v.ok = f.def != "deny";
  v.why = "criterio predefinito";
  return v;
}

std::optional<std::string> fwCheck(Device& d, const IpPacket& p, const std::string& inIf,
                                   const std::optional<std::string>& outIf) {
  if (!d.cfg.fw || d.cfg.fw->disabled.value_or(false)) return std::nullopt;
  // ICMP errors belong to a conversation already judged.
  if (p.proto == IpProto::icmp && p.icmp && p.icmp->type != IcmpType::echo && p.icmp->type != IcmpType::reply)
    return std::nullopt;
  auto key = fwKey(p);
  if (auto it = d.fwst.find(key); it != d.fwst.end() && it->second > W.t) {
    it->second = W.t + kFwLife;
    return std::nullopt;
  }
  FwVerdict v = fwVerdict(d, p, inIf, outIf);
  if (v.ri >= 0 && d.cfg.fw->rules.is_array() && size_t(v.ri) < d.cfg.fw->rules.size())
    bump(d.cfg.fw->rules[size_t(v.ri)], "hits");
  if (!v.ok) return "bloccato dal firewall (" + v.why + ")";
  if (d.fwst.size() > 4096)
    std::erase_if(d.fwst, [](auto& kv) { return kv.second <= W.t; });
  d.fwst[key] = W.t + kFwLife;
  d.fwst[fwKey(p, true)] = W.t + kFwLife;
  return std::nullopt;
}

// ---- access lists ----

namespace {

bool lineMatch(const AclLineC& l, const IpPacket& p, bool ports) {
  if (l.proto != kAny && l.proto != int8_t(p.proto)) return false;
  if (!l.src.has(p.src) || !l.dst.has(p.dst)) return false;
  if (!ports) return true;
  if (l.port) {
    auto dp = dport(p);
    if (!dp || *dp != l.port) return false;
  }
  if (l.est && !(p.proto == IpProto::tcp && p.tcp && p.tcp->flags != TcpFlags::SYN)) return false;
  return true;
}

const AclListC* listNamed(const FiltCache& c, const std::string& name) {
  for (auto& l : c.lists)
    if (l.name == name) return &l;
  return nullptr;
}

}  // namespace

std::optional<std::string> aclCheck(Device& d, const std::string& ifn, const char* dir, const IpPacket& p) {
  if (!d.cfg.acl || !d.cfg.acl->bind.is_object() || d.cfg.acl->bind.empty()) return std::nullopt;
  auto c = filtCache(d);
  bool in = dir[0] == 'i';
  const std::string* name = nullptr;
  for (auto& [b, io] : c->bind)
    if (b == ifn) name = in ? &io.first : &io.second;
  if (!name || name->empty()) return std::nullopt;
  const AclListC* l = listNamed(*c, *name);
  // A list bound before it has lines lets everything pass.
  if (!l || l->lines.empty()) return std::nullopt;
  std::string where = (in ? "in ingresso su " : "in uscita da ") + ifn;
  Json& list = d.cfg.acl->lists[l->at];
  for (size_t i = 0; i < l->lines.size(); ++i) {
    if (!lineMatch(l->lines[i], p, true)) continue;
    Json& rules = list["rules"];
    if (rules.is_array() && i < rules.size()) bump(rules[i], "hits");
    if (l->lines[i].permit) return std::nullopt;
    return "bloccato dall'ACL " + l->name + ", riga " + std::to_string(i + 1) + " (" + where + ")";
  }
  bump(list, "miss");
  return "bloccato dall'ACL " + l->name + ": nessuna riga corrisponde, vale il rifiuto implicito (" + where + ")";
}

// ---- address translation ----

namespace {

bool has(const Json& arr, const std::string& s) {
  if (!arr.is_array()) return false;
  for (auto& e : arr)
    if (isText(e, s)) return true;
  return false;
}

struct PoolRange {
  std::string name;
  uint32_t start = 0, end = 0;
  bool overload = false;
};

std::optional<PoolRange> poolOf(const NatCfg& n) {
  if (!n.pool.is_object()) return std::nullopt;
  auto s = member(n.pool, "start") ? ipOf(n.pool["start"]) : std::nullopt;
  auto e = member(n.pool, "end") ? ipOf(n.pool["end"]) : std::nullopt;
  if (!s || !e || *e < *s) return std::nullopt;
  PoolRange r;
  r.name = member(n.pool, "name") ? nameOf(n.pool["name"]).value_or("") : "";
  r.start = *s;
  r.end = *e;
  r.overload = n.pool.value("overload", Json(false)) == Json(true);
  return r;
}

std::string modeOf(const NatCfg& n) { return n.mode.is_string() ? n.mode.get<std::string>() : std::string(); }

// The shared space's customer side: the interface holds it as its address or its second one.
bool customer(const Device& d, const std::string& ifn) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic) return false;
  if (ic->ip && isShared(*ic->ip)) return true;
  auto s = secOf(*ic);
  return s && isShared(s->ip);
}

bool cgnWan(const Device& d, const std::string& ifn) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  return ic && ic->ip && !customer(d, ifn);
}

std::shared_ptr<IpPacket> copyOf(const PktPtr& p) { return std::make_shared<IpPacket>(*p); }

void setSport(IpPacket& c, int port) {
  if (c.proto == IpProto::tcp && c.tcp) {
    auto t = std::make_shared<Tcp>(*c.tcp);
    t->sport = port;
    c.tcp = t;
  } else if (c.proto == IpProto::udp && c.udp) {
    auto u = std::make_shared<Udp>(*c.udp);
    u->sport = port;
    c.udp = u;
  }
}

void setDport(IpPacket& c, int port) {
  if (c.proto == IpProto::tcp && c.tcp) {
    auto t = std::make_shared<Tcp>(*c.tcp);
    t->dport = port;
    c.tcp = t;
  } else if (c.proto == IpProto::udp && c.udp) {
    auto u = std::make_shared<Udp>(*c.udp);
    u->dport = port;
    c.udp = u;
  }
}

NatPtr natAlloc(Device& d, IpProto proto, uint32_t ip, int port) {
  NatTables& T = d.natt;
  NatKey k{proto, ip, port};
  if (auto it = T.out.find(k); it != T.out.end()) {
    it->second->t = W.t;
    it->second->n++;
    return it->second;
  }
  if (T.out.size() > kNatMax) {
    T.out.clear();
    T.in.clear();
  }
  int base = proto == IpProto::icmp ? 40000 : 20000;
  for (int tries = 0; tries < 9000; ++tries) {
    T.next = (T.next + 1) % 9000;
    if (!T.in.count({proto, base + T.next})) break;
  }
  auto e = std::make_shared<NatEntry>();
  e->proto = proto;
  e->ip = ip;
  e->port = port;
  e->pub = base + T.next;
  e->t0 = e->t = W.t;
  e->n = 1;
  T.out[k] = e;
  T.in[{proto, e->pub}] = e;
  return e;
}

NatPtr natDyn(Device& d, uint32_t ip, const PoolRange& pool) {
  NatTables& T = d.natt;
  if (auto it = T.dyn.find(ip); it != T.dyn.end()) {
    it->second->t = W.t;
    it->second->n++;
    return it->second;
  }
  for (auto it = T.dyn.begin(); it != T.dyn.end();) {
    if (W.t - it->second->t > kNatPoolIdle) {
      T.dynIn.erase(it->second->pubIp);
      it = T.dyn.erase(it);
    } else {
      ++it;
    }
  }
  for (uint64_t a = pool.start; a <= pool.end; ++a) {
    if (T.dynIn.count(uint32_t(a))) continue;
    auto e = std::make_shared<NatEntry>();
    e->ip = ip;
    e->pubIp = uint32_t(a);
    e->t0 = e->t = W.t;
    e->n = 1;
    T.dyn[ip] = e;
    T.dynIn[uint32_t(a)] = e;
    return e;
  }
  T.fail++;
  return nullptr;
}

// Port translation of a packet to the public address.
PktPtr natPort(Device& d, const PktPtr& p, uint32_t pub) {
  if (p->proto == IpProto::tcp || p->proto == IpProto::udp) {
    int sp = p->proto == IpProto::tcp ? (p->tcp ? p->tcp->sport : 0) : (p->udp ? p->udp->sport : 0);
    if (!p->tcp && !p->udp) return p;
    auto c = copyOf(p);
    int port = 0;
    if (d.cfg.nat && d.cfg.nat->fwd.is_array())
      for (auto& f : d.cfg.nat->fwd) {
        if (!isText(f.value("proto", Json()), protoText(p->proto))) continue;
        auto to = member(f, "to") ? ipOf(f["to"]) : std::nullopt;
        auto ip = member(f, "toPort") ? intOf(f["toPort"]) : std::nullopt;
        auto pp = member(f, "port") ? intOf(f["port"]) : std::nullopt;
        if (to && *to == p->src && (ip ? ip : pp) == sp && pp) {
          port = *pp;
          break;
        }
      }
    if (!port) port = natAlloc(d, p->proto, p->src, sp)->pub;
    setSport(*c, port);
    c->src = pub;
    return c;
  }
  if (p->proto == IpProto::icmp && p->icmp && p->icmp->type == IcmpType::echo) {
    auto c = copyOf(p);
    c->icmp->id = natAlloc(d, IpProto::icmp, p->src, p->icmp->id)->pub;
    c->src = pub;
    return c;
  }
  return p;
}

NatPtr portEntry(Device& d, IpProto proto, int pub) {
  auto it = d.natt.in.find({proto, pub});
  if (it == d.natt.in.end()) return nullptr;
  it->second->t = W.t;
  it->second->n++;
  return it->second;
}

PktPtr natRestore(Device& d, const PktPtr& p) {
  NatCfg& n = *d.cfg.nat;
  if (n.stat.is_array())
    for (auto& s : n.stat) {
      auto out = member(s, "out") ? ipOf(s["out"]) : std::nullopt;
      auto in = member(s, "in") ? ipOf(s["in"]) : std::nullopt;
      if (!out || !in || *out != p->dst) continue;
      bump(s, "hits");
      auto c = copyOf(p);
      c->dst = *in;
      return c;
    }
  if (auto it = d.natt.dynIn.find(p->dst); it != d.natt.dynIn.end()) {
    it->second->t = W.t;
    it->second->n++;
    auto c = copyOf(p);
    c->dst = it->second->ip;
    return c;
  }
  auto pool = poolOf(n);
  if (modeOf(n) == "pool" && pool && !pool->overload && p->dst >= pool->start && p->dst <= pool->end) return nullptr;
  if (auto dp = dport(*p)) {
    if (auto e = portEntry(d, p->proto, *dp)) {
      auto c = copyOf(p);
      c->dst = e->ip;
      setDport(*c, e->port);
      return c;
    }
    if (n.fwd.is_array())
      for (auto& f : n.fwd) {
        if (!isText(f.value("proto", Json()), protoText(p->proto))) continue;
        auto pp = member(f, "port") ? intOf(f["port"]) : std::nullopt;
        auto to = member(f, "to") ? ipOf(f["to"]) : std::nullopt;
        if (!pp || *pp != *dp || !to) continue;
        auto tp = member(f, "toPort") ? intOf(f["toPort"]) : std::nullopt;
        bump(f, "hits");
        auto c = copyOf(p);
        c->dst = *to;
        setDport(*c, tp.value_or(*pp));
        return c;
      }
    return nullptr;
  }
  if (p->proto == IpProto::icmp && p->icmp) {
    const Icmp& m = *p->icmp;
    if (m.type == IcmpType::reply) {
      auto e = portEntry(d, IpProto::icmp, m.id);
      if (!e) return nullptr;
      auto c = copyOf(p);
      c->dst = e->ip;
      c->icmp->id = e->port;
      return c;
    }
    if (m.orig && m.type != IcmpType::echo) {
      const IcmpCause& o = *m.orig;
      bool echo = o.proto == IpProto::icmp;
      if (!echo && o.proto != IpProto::tcp && o.proto != IpProto::udp) return nullptr;
      auto e = portEntry(d, o.proto, echo ? o.id : o.sport);
      if (!e) return nullptr;
      auto c = copyOf(p);
      c->dst = e->ip;
      if (echo) c->icmp->orig->id = e->port;
      else c->icmp->orig->sport = e->port;
      return c;
    }
  }
  return nullptr;
}

}  // namespace

bool isShared(uint32_t ip) { return (ip & 0xffc00000u) == 0x64400000u; }

bool cgnOn(const Device& d) {
  if (d.kind != "router" || !d.cfg.extra.is_object()) return false;
  auto it = d.cfg.extra.find("cgn");
  return it != d.cfg.extra.end() && *it == Json(true);
}

std::optional<std::string> cgnCheck(Device& d, const std::string& ifn, const IpPacket& p) {
  if (!cgnOn(d) || !isShared(p.src) || customer(d, ifn)) return std::nullopt;
  return "CGNAT: l'indirizzo condiviso " + I(p.src) + " arriva da " + ifn + ", fuori dalla rete dei clienti";
}

bool natOutside(const Device& d, const std::string& ifn) {
  return d.cfg.nat && std::find(d.cfg.nat->out.begin(), d.cfg.nat->out.end(), ifn) != d.cfg.nat->out.end();
}

bool natOwns(const Device& d, uint32_t ip) {
  if (!d.cfg.nat) return false;
  const NatCfg& n = *d.cfg.nat;
  if (n.stat.is_array())
    for (auto& s : n.stat)
      if (member(s, "out") && ipOf(s["out"]) == ip) return true;
  auto pool = poolOf(n);
  return modeOf(n) == "pool" && pool && ip >= pool->start && ip <= pool->end;
}

bool natOwnsOn(const Device& d, const std::string& ifn, uint32_t ip) {
  return d.kind == "router" && natOutside(d, ifn) && natOwns(d, ip);
}

void natClear(Device& d) { d.natt = NatTables{}; }

bool natAclOk(const Device& d, const IpPacket& p) {
  if (!d.cfg.nat) return false;
  auto name = nameOf(d.cfg.nat->acl);
  if (!name) return false;
  auto c = filtCache(d);
  const AclListC* l = listNamed(*c, *name);
  if (!l) return false;
  for (auto& line : l->lines)
    if (lineMatch(line, p, false)) return line.permit;
  return false;
}

PktPtr natOut(Device& d, const PktPtr& p, const std::string& inIf, const std::string& outIf, std::string& why) {
  if (d.kind != "router") return p;
  bool cg = cgnOn(d) && isShared(p->src) && cgnWan(d, outIf) && !cgnWan(d, inIf);
  if (!cg) {
    if (!d.cfg.nat || d.cfg.nat->out.empty() || natOutside(d, inIf)) return p;
    if (!d.cfg.nat->ins.empty() && d.cfg.nat->ins.is_array() && !has(d.cfg.nat->ins, inIf)) return p;
  }
  const InterfaceConfig* oc = d.cfg.ifs.find(outIf);
  if (!oc || !oc->ip) return p;
  uint32_t pub = *oc->ip;
  if (p->src == pub) return p;
  if (cg) return natPort(d, p, pub);
  if (!natOutside(d, outIf)) return p;
  NatCfg& n = *d.cfg.nat;
  if (n.stat.is_array())
    for (auto& s : n.stat) {
      auto in = member(s, "in") ? ipOf(s["in"]) : std::nullopt;
      auto out = member(s, "out") ? ipOf(s["out"]) : std::nullopt;
      if (!in || !out || *in != p->src) continue;
      bump(s, "hits");
      auto c = copyOf(p);
      c->src = *out;
      return c;
    }
  std::string mode = modeOf(n);
  if (mode == "none") return p;
  if (!n.acl.is_null() && !natAclOk(d, *p)) return p;
  if (mode == "pool")
    if (auto pool = poolOf(n)) {
      if (!pool->overload) {
        auto e = natDyn(d, p->src, *pool);
        if (!e) {
          why = "NAT: il gruppo di indirizzi " + pool->name + " è esaurito, nessun indirizzo pubblico libero per " + I(p->src);
          return nullptr;
        }
        auto c = copyOf(p);
        c->src = e->pubIp;
        return c;
      }
      pub = pool->start;
    }
  return natPort(d, p, pub);
}

PktPtr natIn(Device& d, const std::string& ifn, const PktPtr& p, std::string& why) {
  if (d.kind != "router" || !d.cfg.nat) return p;
  if (!natOutside(d, ifn) && !(cgnOn(d) && cgnWan(d, ifn))) return p;
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  bool mine = ic && ic->ip == p->dst;
  bool owned = natOwns(d, p->dst);
  if (!mine && !owned) return p;
  if (auto c = natRestore(d, p)) return c;
  if (owned) {
    why = "NAT: nessuna traduzione attiva per " + I(p->dst);
    return nullptr;
  }
  return p;
}

// ---- layer-3 switching ----

bool canL3(const Device& d) { return isManagedSwitch(d.typ()) && (!d.model || d.model->l3); }

std::optional<std::string> sviWhy(const Device& d, int vlan) {
  if (vlan < 1 || vlan > 4094) return "L'ID della VLAN è un numero tra 1 e 4094.";
  if (d.kind != "switch" || !canL3(d)) return "Questo modello non ha interfacce VLAN.";
  return std::nullopt;
}

std::optional<std::string> addSvi(Device& d, int vlan) {
  if (auto why = sviWhy(d, vlan)) return why;
  std::string name = "Vlan" + std::to_string(vlan);
  if (!d.cfg.ifs.has(name)) {
    InterfaceConfig ic;
    ic.svi = vlan;
    ic.len = 24;
    ic.up = true;
    d.cfg.ifs.items.emplace_back(name, ic);
  }
  vlanEnsure(d.cfg, vlan);
  d.cfg.svis = true;
  cfgChanged(d);
  return std::nullopt;
}

std::string sviState(const Device& d, const std::string& ifn) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ic->up) return "spenta";
  return sviUp(d, *ic) ? "attiva" : "nessuna porta attiva nella VLAN";
}

// ---- defaults and the normalising pass ----

namespace {

bool goodNet(const Json& r, const char* k) {
  const Json* x = member(r, k);
  if (!x) return true;
  if (!x->is_object()) return false;
  const Json* v = member(*x, "net");
  if (!v) return false;
  if (!(v->is_string() && v->get_ref<const std::string&>().find(':') != std::string::npos) && !ipOf(*v)) return false;
  if (const Json* l = member(*x, "len")) {
    auto li = intOf(*l);
    if (!li) return false;
    if (*li < 0 || *li > 32) (*const_cast<Json*>(x))["len"] = std::clamp(*li, 0, 32);
  }
  return true;
}

bool goodPort(const Json& r, const char* k) {
  const Json* p = member(r, k);
  if (!p) return true;
  auto v = intOf(*p);
  return v && *v >= 1 && *v <= 65535;
}

// A counter that is not a whole number from 0 becomes 0.
void countField(Json& o, const char* k) {
  if (!o.contains(k)) return;
  auto v = intOf(o[k]);
  if (!v || *v < 0) o[k] = 0;
}

template <class Keep>
void keepOnly(Json& arr, Keep keep) {
  if (!arr.is_array()) {
    arr = Json::array();
    return;
  }
  Json out = Json::array();
  bool changed = false;
  for (auto& e : arr) {
    if (keep(e)) out.push_back(e);
    else changed = true;
  }
  if (changed) arr = std::move(out);
}

bool inSet(const Json* j, std::initializer_list<std::string_view> set) {
  if (!j) return true;
  if (!j->is_string()) return false;
  auto& s = j->get_ref<const std::string&>();
  return std::find(set.begin(), set.end(), s) != set.end();
}

void aclNormalise(AclCfg& a) {
  if (a.lists.is_object()) {
    Json arr = Json::array();
    for (auto& [k, v] : a.lists.items()) {
      if (!v.is_object()) continue;
      Json e = v;
      if (!e.contains("name")) e["name"] = k;
      arr.push_back(std::move(e));
    }
    a.lists = std::move(arr);
  }
  keepOnly(a.lists, [](Json& l) {
    if (!l.is_object() || !member(l, "name") || !nameOf(l["name"])) return false;
    if (!l.contains("rules") || !l["rules"].is_array()) l["rules"] = Json::array();
    keepOnly(l["rules"], [](Json& r) {
      if (!r.is_object() || !inSet(member(r, "act"), {"permit", "deny"}) || !member(r, "act")) return false;
      if (!inSet(member(r, "proto"), {"ip", "tcp", "udp", "icmp"})) return false;
      if (!goodNet(r, "src") || !goodNet(r, "dst") || !goodPort(r, "port")) return false;
      bool l4 = isText(r.value("proto", Json()), "tcp") || isText(r.value("proto", Json()), "udp");
      if (member(r, "port") && !l4) return false;
      if (r.contains("est") && r["est"] == Json(true) && !isText(r.value("proto", Json()), "tcp")) return false;
      countField(r, "hits");
      return true;
    });
    countField(l, "miss");
    return true;
  });
  if (!a.bind.is_object()) {
    a.bind = Json::object();
    return;
  }
  std::vector<std::string> bad;
  for (auto& [ifn, b] : a.bind.items()) {
    if (!b.is_object()) {
      bad.push_back(ifn);
      continue;
    }
    for (const char* dir : {"in", "out"})
      if (b.contains(dir) && !b[dir].is_null() && !nameOf(b[dir])) b.erase(dir);
  }
  for (auto& k : bad) a.bind.erase(k);
}

void fwNormalise(FwCfg& f) {
  keepOnly(f.rules, [](Json& r) {
    if (!r.is_object() || !member(r, "act") || !inSet(member(r, "act"), {"allow", "deny"})) return false;
    if (!inSet(member(r, "proto"), {"any", "tcp", "udp", "icmp"})) return false;
    if (!goodNet(r, "src") || !goodNet(r, "dst") || !goodPort(r, "port")) return false;
    bool l4 = isText(r.value("proto", Json()), "tcp") || isText(r.value("proto", Json()), "udp");
    if (member(r, "port") && !l4) return false;
    for (const char* side : {"from", "to"})
      if (const Json* s = member(r, side); s && !sideRead(s)) r.erase(side);
    if (r.contains("svcs")) {
      if (!r["svcs"].is_array()) r.erase("svcs");
      else
        keepOnly(r["svcs"], [](Json& s) {
          return s.is_object() && inSet(member(s, "proto"), {"any", "tcp", "udp", "icmp"}) && goodPort(s, "port");
        });
    }
    countField(r, "hits");
    return true;
  });
  if (!f.zones.is_object()) f.zones = Json::object();
  std::vector<std::string> bad;
  for (auto& [k, z] : f.zones.items())
    if (!inSet(&z, {"wan", "lan", "dmz"})) bad.push_back(k);
  for (auto& k : bad) f.zones.erase(k);
  if (f.bind && !f.bind->is_object()) f.bind.reset();
}

void natNormalise(NatCfg& n) {
  auto texts = [](Json& arr) { keepOnly(arr, [](Json& e) { return e.is_string(); }); };
  texts(n.ins);
  std::vector<uint32_t> ins, outs;
  keepOnly(n.stat, [&](Json& s) {
    auto in = member(s, "in") ? ipOf(s["in"]) : std::nullopt;
    auto out = member(s, "out") ? ipOf(s["out"]) : std::nullopt;
    if (!in || !out) return false;
    // One address in two mappings contradicts itself: the first stays.
    if (std::find(ins.begin(), ins.end(), *in) != ins.end() || std::find(outs.begin(), outs.end(), *out) != outs.end())
      return false;
    ins.push_back(*in);
    outs.push_back(*out);
    countField(s, "hits");
    return true;
  });
  std::vector<std::pair<std::string, int>> pubs;
  keepOnly(n.fwd, [&](Json& f) {
    if (!f.is_object() || !member(f, "proto") || !inSet(member(f, "proto"), {"tcp", "udp"})) return false;
    if (!member(f, "port") || !goodPort(f, "port") || !goodPort(f, "toPort")) return false;
    if (!member(f, "to") || !ipOf(f["to"])) return false;
    std::pair<std::string, int> k{f["proto"].get<std::string>(), *intOf(f["port"])};
    if (std::find(pubs.begin(), pubs.end(), k) != pubs.end()) return false;
    pubs.push_back(k);
    countField(f, "hits");
    return true;
  });
  auto rangeOk = [](const Json& p) {
    auto s = member(p, "start") ? ipOf(p["start"]) : std::nullopt;
    auto e = member(p, "end") ? ipOf(p["end"]) : std::nullopt;
    return s && e && *e >= *s && uint64_t(*e) - *s < uint64_t(kNatPoolMax);
  };
  if (!n.pools.is_object()) n.pools = Json::object();
  std::vector<std::string> bad;
  for (auto& [k, p] : n.pools.items()) {
    if (!p.is_object() || !rangeOk(p)) {
      bad.push_back(k);
      continue;
    }
    if (p.contains("len")) {
      auto l = intOf(p["len"]);
      if (!l) p["len"] = 24;
      else if (*l < 0 || *l > 32) p["len"] = std::clamp(*l, 0, 32);
    }
  }
  for (auto& k : bad) n.pools.erase(k);
  if (!n.pool.is_null() && (!n.pool.is_object() || !rangeOk(n.pool))) n.pool = Json();
  if (!n.mode.is_null() && !inSet(&n.mode, {"none", "pat", "pool"})) n.mode = Json();
  if (!n.acl.is_null() && !nameOf(n.acl)) n.acl = Json();
}

}  // namespace

void aclDefaults(Device& d) {
  if ((d.kind == "router" || isManagedSwitch(d.typ())) && !d.cfg.acl) d.cfg.acl = AclCfg{};
  if (d.cfg.acl) aclNormalise(*d.cfg.acl);
}

void fwDefaults(Device& d) {
  // A block without zones reads with an empty map, so only firewalls need one.
  if (d.typ().fw && !d.cfg.fw) d.cfg.fw = FwCfg{};
  if (d.cfg.fw) fwNormalise(*d.cfg.fw);
}

void natDefaults(Device& d) {
  if (d.kind == "router" && !d.cfg.nat) d.cfg.nat = NatCfg{};
  if (d.cfg.nat) natNormalise(*d.cfg.nat);
}

}  // namespace velicora::engine
