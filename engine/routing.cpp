/*
 * Runs RIP and OSPF for the simulated routers: edits their configuration blocks, exchanges
 * messages with neighbours and keeps the learned routes in each Device. One world-wide ticker,
 * started by ensureTicker, gives each router a ripTick and an ospfTick per round; these age out
 * silent peers, send what is due and recompute. Received packets enter through ripRx and ospfRx,
 * which update the same state and pass news on. protoArea decides for both protocols whether an
 * interface takes part. In OSPF, ospfOrig issues the router's own LSA, ospfFlood spreads LSAs, and
 * ospfSpf turns the database into routes.
 */
#include "engine/routing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <queue>
#include <set>
#include <unordered_map>
#include <tuple>

#include "engine/ipv4.hpp"
#include "engine/physical.hpp"

namespace velicora::engine {

// Removes an interface from the block. The passive and cost settings are loose JSON: an object is
// keyed by port name, an array lists the names, and any other shape is left as it is.
void DynCfg::dropPort(const std::string& port) {
  ifs.erase(port);
  for (auto* b : {&passive, &costs}) {
    if (!*b) continue;
    Json& j = **b;
    if (j.is_object()) j.erase(port);
    else if (j.is_array()) j.erase(std::remove(j.begin(), j.end(), Json(port)), j.end());
  }
}

// ---- shared configuration operations ----

DynCfg& dynOf(DeviceConfig& cfg, std::string_view p) {
  // Anything but "ospf" means RIP. A missing block is created here, so even a negated command
  // leaves an empty block behind; read-only code uses blockOf instead.
  if (p == "ospf") {
    if (!cfg.ospf) cfg.ospf = OspfCfg{};
    return *cfg.ospf;
  }
  if (!cfg.rip) cfg.rip = RipCfg{};
  return *cfg.rip;
}

void dynNet(DeviceConfig& cfg, std::string_view p, uint32_t net, int len, std::optional<uint32_t> area, bool neg) {
  DynCfg& b = dynOf(cfg, p);
  net = netOf(net, len);
  // The old entry goes in both cases: entering a network again replaces its area rather than
  // duplicating it.
  std::erase_if(b.nets, [&](const DynNet& e) { return e.net == net && e.len == len; });
  // Removing the last network does not switch the protocol off; `on` keeps its value.
  if (neg) return;
  b.nets.push_back(DynNet{net, len, area.value_or(0), {}});
  b.on = true;
}

void dynIf(DeviceConfig& cfg, std::string_view p, const std::string& name, std::optional<uint32_t> area, bool neg) {
  DynCfg& b = dynOf(cfg, p);
  if (neg) {
    b.ifs.erase(name);
    return;
  }
  // The value stored per interface is its area, 0 when none is given, and protoArea prefers it to
  // the network statements.
  b.ifs.set(name, area.value_or(0));
  b.on = true;
}

void dynRid(DeviceConfig& cfg, Ip rid) {
  // Called for its side effect: the OSPF block must exist before the next line dereferences it.
  dynOf(cfg, "ospf");
  cfg.ospf->rid = rid;
}

void dynDefOrig(DeviceConfig& cfg, std::string_view p, bool on) {
  auto& b = dynOf(cfg, p);
  if (on) b.defOrig = true;
  else b.defOrig.reset();
}

std::optional<int> wild2len(std::string_view text) {
  auto w = ip2int(text);
  if (!w) return std::nullopt;
  return mask2len(~*w);
}

int classful(uint32_t ip) {
  if (ip == 0) return 0;
  if (!(ip & 0x80000000u)) return 8;
  if ((ip & 0xc0000000u) == 0x80000000u) return 16;
  return 24;
}

std::optional<uint32_t> areaOf(std::string_view text) {
  if (!text.empty() && text.size() <= 10 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    uint64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    // Ten digits fit in 64 bits but not all of them in 32, so 4294967296 is refused here.
    if (n > 0xffffffffULL) return std::nullopt;
    return uint32_t(n);
  }
  std::string low(text);
  for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (low == "backbone") return 0u;
  return ip2int(text);
}

std::string netKeyText(const NetKey& k) { return std::to_string(k.first) + "/" + std::to_string(k.second); }

// ---- taking part ----

namespace {

// The block for reading, nullptr when it was not configured; unlike dynOf it creates nothing.
const DynCfg* blockOf(const Device& d, std::string_view p) {
  if (p == "ospf") return d.cfg.ospf ? &*d.cfg.ospf : nullptr;
  return d.cfg.rip ? &*d.cfg.rip : nullptr;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A network connected on an interface that has an address and is up.
bool ownNet(const Device& d, uint32_t net, int len) {
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.ip || ic.plen() != len || netOf(*ic.ip, len) != net) continue;
    if (ifUp(d, name)) return true;
  }
  return false;
}

// Only a configured route of length 0 counts, not a default learned from a neighbour. Both
// protocols announce a default route on this condition.
bool staticDefault(const Device& d) {
  if (!d.cfg.routes) return false;
  for (auto& r : *d.cfg.routes)
    if (r.net && r.len == 0) return true;
  return false;
}

// The configured cost held within 1 to 65535, or 1 when there is none. Costs stay positive, which
// the shortest-path search relies on.
int costOf(const Device& d, const std::string& ifn) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  return ic && ic->cost ? std::clamp(*ic->cost, 1, 65535) : 1;
}

// The interface must have an address; the interfaces listed by protoIfs do.
NetKey ifNet(const InterfaceConfig& ic) {
  int len = std::clamp(ic.plen(), 0, 32);
  return {netOf(*ic.ip, len), len};
}

// Called when learned routes may have changed; where only a neighbour's state did, callers run the
// hook alone.
void shown(Device& d) {
  routesStale();
  hook("dyn", HookArg{&d, nullptr});
}

constexpr Mac kRipMac{{0x01, 0x00, 0x5e, 0x00, 0x00, 0x09}};
constexpr Mac kOspfMac{{0x01, 0x00, 0x5e, 0x00, 0x00, 0x05}};
constexpr uint32_t kRipGroup = 0xe0000009u, kOspfGroup = 0xe0000005u;
constexpr int kRipPort = 520;

}  // namespace

// An engaged result means the interface takes part; for RIP the number itself has no further use
// here. The interface must be up and have an address on a powered router.
std::optional<uint32_t> protoArea(const Device& d, std::string_view p, const std::string& ifn) {
  if (d.kind != "router" || !powered(d)) return std::nullopt;
  const DynCfg* c = blockOf(d, p);
  if (!c || !c->on) return std::nullopt;
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ic->ip || !ifUp(d, ifn)) return std::nullopt;
  // The most specific setting wins: the interface by name, then "all", then the network
  // statements.
  if (auto* a = c->ifs.find(ifn)) return uint32_t(*a);
  if (auto* a = c->ifs.find("all")) return uint32_t(*a);
  const DynNet* best = nullptr;
  for (auto& n : c->nets) {
    if (!n.net) continue;
    int len = std::clamp(n.len, 0, 32);
    if (netOf(*ic->ip, len) == *n.net && (!best || len > best->len)) best = &n;
  }
  if (!best) return std::nullopt;
  return uint32_t(best->area);
}

std::vector<std::string> protoIfs(const Device& d, std::string_view p) {
  std::vector<std::string> out;
  const DynCfg* c = blockOf(d, p);
  if (d.kind != "router" || !c || !c->on || !powered(d)) return out;
  for (auto& [name, ic] : d.cfg.ifs)
    if (protoArea(d, p, name)) out.push_back(name);
  return out;
}

// Looks at configuration only, so a router that is switched off still keeps the ticker running.
bool dynActive() {
  for (auto& d : W.devs) {
    if (d->kind != "router") continue;
    if ((d->cfg.rip && d->cfg.rip->on) || (d->cfg.ospf && d->cfg.ospf->on)) return true;
  }
  return false;
}

void dynReset(Device& d) {
  bool had = !d.rip.empty() || !d.ospf.nbr.empty() || !d.ospf.lsdb.empty() || !d.ospf.routes.empty();
  d.rip.clear();
  // Far in the past, which marks "nothing sent yet"; ripSend tests for it.
  d.ripLast = -1e9;
  d.ripPoison.clear();
  d.ripTrig = false;
  // The sequence number outlives the reset. Neighbours may still hold this router's earlier LSA
  // and accept only a higher number, so starting over would make them ignore the new ones.
  int64_t seq = d.ospf.seq;
  d.ospf = OspfState{};
  d.ospf.seq = seq;
  if (had) shown(d);
}

// ---- the ticker ----

void ensureTicker() {
  // The flag keeps a second chain of ticks from starting beside the running one.
  if (W.ticking || !dynActive()) return;
  W.ticking = true;
  after(kTickFirst, rtick);
}

void rtick() {
  if (!dynActive()) {
    // Cleared so that ensureTicker can start a new chain once a protocol is configured again; this
    // one ends without rescheduling.
    W.ticking = false;
    for (auto& d : W.devs) dynReset(*d);
    return;
  }
  // Each router ticks at its own offset into the second, as real routers
  // jitter their timers: a large network does not send every hello at one
  // instant, which would fill the frames that may be in flight.
  for (auto& d : W.devs) {
    if (d->dead || d->kind != "router") continue;
    // The device may be deleted between scheduling and the tick, so the callback holds it weakly
    // and checks again.
    std::weak_ptr<Device> weak = d;
    after(tickOffset(*d), [weak] {
      auto dp = weak.lock();
      if (!dp || dp->dead) return;
      ripTick(*dp);
      ospfTick(*dp);
    });
  }
  after(kTickEvery, rtick);
}

namespace {

// Two fractions of [0, 1) per router from its id, a two-dimensional
// low-discrepancy sequence: consecutive ids spread evenly over both.
double frac(double x) { return x - std::floor(x); }
// Worked out, id 1 gives about 0.755 and id 2 about 0.510, the whole part of 1.510 being dropped.
double spreadA(const Device& d) { return frac(double(d.id) * 0.7548776662466927); }
double spreadB(const Device& d) { return frac(double(d.id) * 0.5698402909980532); }

}  // namespace

double tickOffset(const Device& d) { return std::floor(spreadA(d) * kTickJitter); }

// A share of the period in whole ticks, less than the period itself. Whole ticks suffice because
// the timers are checked only at ticks.
double timerPhase(const Device& d, double period) {
  return std::floor(spreadB(d) * period / kTickEvery) * kTickEvery;
}

// ---- RIP ----

void ripTick(Device& d) {
  auto ifs = protoIfs(d, "rip");
  bool removed = false;
  for (auto it = d.rip.begin(); it != d.rip.end();) {
    // A route goes when its interface no longer takes part or when its gateway has been silent too
    // long. Its key moves to the poison list, so the next update withdraws it.
    if (!contains(ifs, it->second.ifn) || W.t - it->second.t > RIP_DEAD) {
      d.ripPoison.push_back(it->first);
      it = d.rip.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) shown(d);
  // A loss does not wait for the regular period.
  if (!ifs.empty() && (W.t - d.ripLast >= RIP_T || removed)) ripSend(d);
}

void ripSend(Device& d) {
  // The first update is dated back by this router's phase, so the second comes early and the
  // routers stay out of step: with a period of 30 s and a phase of 12 s it follows after 18 s.
  d.ripLast = W.t - (d.ripLast < -1e8 ? timerPhase(d, RIP_T) : 0);
  // Taken and emptied in one step, so each withdrawal is announced in one round of updates.
  auto poison = std::exchange(d.ripPoison, {});
  auto ifs = protoIfs(d, "rip");
  bool def = d.cfg.rip && d.cfg.rip->defOrig.value_or(false) && staticDefault(d);
  for (auto& n : ifs) {
    RipMsg m;
    for (auto& o : ifs) {
      // The receivers on this link are connected to its network themselves.
      if (o == n) continue;
      auto [net, len] = ifNet(*d.cfg.ifs.find(o));
      // Metric 1 here is stored as 2 by the neighbour, since ripRx adds its own hop, and as 3 one
      // router further on.
      m.routes.push_back(RipRoute{net, len, 1});
    }
    if (def) m.routes.push_back(RipRoute{0, 0, 1});
    for (auto& [k, r] : d.rip)
      if (r.ifn != n) m.routes.push_back(RipRoute{r.net, r.len, r.metric});  // split horizon
    // A withdrawal goes out on each interface, the one the route came from included, unless the
    // network has been learned again meanwhile.
    for (auto& k : poison)
      if (!d.rip.count(k)) m.routes.push_back(RipRoute{k.first, k.second, kRipInf});
    if (m.routes.empty()) continue;
    auto pkt = udpPacket(*d.cfg.ifs.find(n)->ip, kRipGroup, 1, kRipPort, kRipPort, std::move(m));
    l2send(d, n, kRipMac, ipFrame(pkt));
  }
}

void ripRx(Device& d, const std::string& ifn, const IpPacket& pkt) {
  if (!pkt.udp || !pkt.udp->rip() || !protoArea(d, "rip", ifn)) return;
  bool changed = false;
  for (auto& e : pkt.udp->rip()->routes) {
    // Adds this hop and stops at infinity; a negative metric counts as 0.
    int m = std::min(kRipInf, std::max(e.metric, 0) + 1);
    int len = std::clamp(e.len, 0, 32);
    NetKey k{netOf(e.net, len), len};
    // A connected network that is up beats whatever a neighbour says about it.
    if (ownNet(d, k.first, k.second)) continue;
    auto it = d.rip.find(k);
    // Unreachable: only the gateway in use can withdraw a route, and the withdrawal is passed on.
    // Such an entry is not stored.
    if (m == kRipInf) {
      if (it != d.rip.end() && it->second.gw == pkt.src) {
        d.rip.erase(it);
        if (std::find(d.ripPoison.begin(), d.ripPoison.end(), k) == d.ripPoison.end()) d.ripPoison.push_back(k);
        changed = true;
      }
      continue;
    }
    bool fresh = it == d.rip.end();
    // Another router must offer strictly less, while the current gateway is believed even when its
    // metric rises. With 3 held through A, an offer of 3 from B is ignored but 5 from A replaces
    // it.
    if (!fresh && m >= it->second.metric && it->second.gw != pkt.src) continue;
    RipLearned r{k.first, k.second, pkt.src, ifn, m, W.t};
    // A mere repeat renews the time below but counts as no change, so it triggers no update.
    if (fresh || it->second.metric != m || it->second.gw != r.gw || it->second.ifn != ifn) changed = true;
    d.rip[k] = std::move(r);
  }
  if (!changed) return;
  shown(d);
  // Changes arriving while a triggered update waits are gathered into that one.
  if (d.ripTrig) return;
  d.ripTrig = true;
  std::weak_ptr<Device> weak = devPtr(d.id);
  after(kRipTrigger, [weak] {
    auto dp = weak.lock();
    // dynReset clears the flag, which cancels the waiting update.
    if (!dp || dp->dead || !dp->ripTrig) return;
    dp->ripTrig = false;
    ripSend(*dp);
  });
}

// ---- OSPF ----

uint32_t ridOf(const Device& d) {
  // A configured ID wins, otherwise the numerically highest interface address, even of an
  // interface that is down; 0 when there is no address.
  if (d.cfg.ospf && d.cfg.ospf->rid) return *d.cfg.ospf->rid;
  uint32_t best = 0;
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.ip) best = std::max(best, *ic.ip);
  return best;
}

namespace {

bool ospfSend(Device& d, const std::string& ifn, OspfMsg m) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ic->ip) return false;
  auto p = std::make_shared<IpPacket>();
  p->src = *ic->ip;
  p->dst = kOspfGroup;
  // Meant for the direct neighbours only; a router must not forward it.
  p->ttl = 1;
  p->proto = IpProto::ospf;
  p->ospf = std::make_shared<const OspfMsg>(std::move(m));
  return l2send(d, ifn, kOspfMac, ipFrame(std::move(p)));
}

// A neighbour in either state counts, fully adjacent or only heard.
bool hasNbrOn(const Device& d, const std::string& ifn) {
  for (auto& [k, n] : d.ospf.nbr)
    if (n.ifn == ifn) return true;
  return false;
}

std::vector<OspfLsa> allLsas(const Device& d) {
  std::vector<OspfLsa> out;
  out.reserve(d.ospf.lsdb.size());
  for (auto& [r, l] : d.ospf.lsdb) out.push_back(l);
  return out;
}

// `as` sends under another router ID. Receivers drop updates from an ID they do not know as a
// neighbour, so after a change of ID the old one must be used once more.
bool lsuSend(Device& d, const std::string& ifn, std::vector<OspfLsa> lsas, std::optional<uint32_t> as = {}) {
  OspfMsg m;
  m.type = OspfType::lsu;
  m.rid = as.value_or(ridOf(d));
  m.area = protoArea(d, "ospf", ifn).value_or(0);
  m.lsas = std::move(lsas);
  return ospfSend(d, ifn, std::move(m));
}

// Each router's LSA once, the newest.
void mergeLsas(std::vector<OspfLsa>& into, const std::vector<OspfLsa>& lsas) {
  for (auto& l : lsas) {
    auto it = std::find_if(into.begin(), into.end(), [&](const OspfLsa& x) { return x.rid == l.rid; });
    if (it == into.end()) into.push_back(l);
    else if (l.seq >= it->seq) *it = l;
  }
}

// Updates yield to hellos when the network is busy: past half the frames
// that may be in flight they wait for the router's next tick, so that a
// flood in a large network cannot starve the hellos and tear down the
// adjacencies it is about. Real routers pace their floods and retransmit
// what was lost; a quiet network sends every update at once.
bool busy() { return W.flights.size() >= kMaxFlights / 2; }

void sendLsas(Device& d, const std::string& ifn, const std::vector<OspfLsa>& lsas) {
  auto& pend = d.ospf.pend;
  // Something already waits for this interface: the new LSAs join it instead of overtaking it.
  if (auto it = pend.find(ifn); it != pend.end()) return mergeLsas(it->second, lsas);
  // A failed send is parked just like one held back by a busy network.
  if (busy() || !lsuSend(d, ifn, lsas)) mergeLsas(pend[ifn], lsas);
}

// The waiting updates go again, in their newest form, while the interface
// still has a neighbour.
void resend(Device& d, const std::vector<std::string>& ifs) {
  auto& o = d.ospf;
  for (auto it = o.pend.begin(); it != o.pend.end();) {
    if (!contains(ifs, it->first) || !hasNbrOn(d, it->first)) {
      it = o.pend.erase(it);
      continue;
    }
    if (busy()) return;
    // An LSA may have been replaced while it waited. One no longer in the database goes out as it
    // was parked.
    for (auto& l : it->second)
      if (auto cur = o.lsdb.find(l.rid); cur != o.lsdb.end() && cur->second.seq > l.seq) l = cur->second;
    if (lsuSend(d, it->first, it->second)) it = o.pend.erase(it);
    else ++it;
  }
}

std::string lsaSig(const OspfLsa& l) {
  std::string s = std::to_string(l.rid) + "|";
  for (auto& k : l.links) s += std::to_string(k.rid) + ":" + std::to_string(k.cost) + ",";
  s += "|";
  for (auto& n : l.nets) s += std::to_string(n.net) + "/" + std::to_string(n.len) + ":" + std::to_string(n.cost) + ",";
  return s;
}

std::string routesSig(const std::vector<OspfRoute>& rs) {
  std::string s;
  for (auto& r : rs)
    s += std::to_string(r.net) + "/" + std::to_string(r.len) + ">" + std::to_string(r.gw) + "@" + r.ifn + ":" +
         std::to_string(r.metric) + ";";
  return s;
}

}  // namespace

void ospfHello(Device& d, const std::string& ifn) {
  auto area = protoArea(d, "ospf", ifn);
  if (!area) return;
  OspfMsg m;
  m.type = OspfType::hello;
  m.rid = ridOf(d);
  m.area = *area;
  // Naming the routers heard on this link lets each of them see that it is heard in return.
  for (auto& [k, n] : d.ospf.nbr)
    if (n.ifn == ifn) m.seen.push_back(n.rid);
  ospfSend(d, ifn, std::move(m));
}

void ospfTick(Device& d) {
  OspfState& o = d.ospf;
  auto ifs = protoIfs(d, "ospf");
  // No interface takes part any more, so all that was learned goes. The sequence number stays, as
  // in dynReset.
  if (ifs.empty()) {
    bool had = !o.nbr.empty() || !o.lsdb.empty() || !o.routes.empty();
    o.nbr.clear();
    o.lsdb.clear();
    o.routes.clear();
    o.rsig.clear();
    o.sig.clear();
    o.pend.clear();
    if (had) shown(d);
    return;
  }
  bool removed = false;
  for (auto it = o.nbr.begin(); it != o.nbr.end();) {
    if (!contains(ifs, it->second.ifn) || W.t - it->second.t > OSPF_DEAD) {
      it = o.nbr.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) hook("dyn", HookArg{&d, nullptr});
  if (W.t - o.lastHello >= HELLO_T) {
    // Must come before lastHello is set, since the same "never sent" mark decides both. The full
    // refresh gets its own phase, so the routers do not flood their databases together.
    if (o.lastHello < -1e8) o.refresh = W.t - timerPhase(d, kOspfRefresh);
    o.lastHello = W.t - (o.lastHello < -1e8 ? timerPhase(d, HELLO_T) : 0);
    for (auto& n : ifs) ospfHello(d, n);
  }
  resend(d, ifs);
  std::string before = o.sig;
  ospfOrig(d);
  // ospfOrig recomputes the routes itself when it issues a new LSA. If the lost neighbour was not
  // in the LSA, that did not happen.
  if (o.sig == before && removed) ospfSpf(d);
  if (W.t - o.refresh > kOspfRefresh) {
    o.refresh = W.t;
    // Repeats the whole database to repair lost updates. The numbers are unchanged, so a neighbour
    // that has them all stores and forwards nothing.
    ospfFlood(d, allLsas(d), {});
  }
}

void ospfOrig(Device& d) {
  OspfState& o = d.ospf;
  OspfLsa l;
  l.rid = ridOf(d);
  // One link per adjacency: two cables to the same router give two entries, and ospfSpf takes the
  // cheaper.
  for (auto& [k, n] : o.nbr)
    if (n.full) l.links.push_back(OspfLink{n.rid, costOf(d, n.ifn)});
  for (auto& n : protoIfs(d, "ospf")) {
    auto [net, len] = ifNet(*d.cfg.ifs.find(n));
    l.nets.push_back(OspfNet{net, len, costOf(d, n)});
  }
  if (d.cfg.ospf && d.cfg.ospf->defOrig.value_or(false) && staticDefault(d)) l.nets.push_back(OspfNet{0, 0, 1});
  std::string sig = lsaSig(l);
  // Nothing new to say, which makes it cheap to call this on each tick and after each update.
  if (sig == o.sig && o.lsdb.count(l.rid)) return;
  // A new router ID: the LSA under the old one was this router's. Without
  // LSA aging it cannot leave the other databases, so it goes out once more
  // empty, standing for nothing, under the old ID the neighbours still know,
  // and leaves this one.
  if (o.own && o.own != l.rid && o.lsdb.erase(o.own)) {
    OspfLsa gone{o.own, ++o.seq, {}, {}};
    for (auto& n : protoIfs(d, "ospf"))
      if (hasNbrOn(d, n)) lsuSend(d, n, {gone}, o.own);
  }
  // The higher number is what makes the others replace the copy they hold.
  l.seq = ++o.seq;
  o.sig = std::move(sig);
  o.own = l.rid;
  o.lsdb[l.rid] = l;
  ospfFlood(d, {l}, {});
  ospfSpf(d);
}

// `except` is the interface the LSAs arrived on, whose sender already has them.
void ospfFlood(Device& d, const std::vector<OspfLsa>& lsas, const std::string& except) {
  if (lsas.empty()) return;
  for (auto& n : protoIfs(d, "ospf"))
    if (n != except && hasNbrOn(d, n)) sendLsas(d, n, lsas);
}

void ospfRx(Device& d, const std::string& ifn, const IpPacket& pkt) {
  if (!pkt.ospf) return;
  const OspfMsg& m = *pkt.ospf;
  OspfState& o = d.ospf;
  uint32_t me = ridOf(d);
  // A message under this router's own ID cannot make a neighbour.
  if (m.rid == me) return;
  auto area = protoArea(d, "ospf", ifn);
  if (!area || *area != m.area) return;
  // The interface is part of the key: a router reached over two links is two neighbours, each with
  // its own timer and state.
  std::pair<uint32_t, std::string> key{m.rid, ifn};
  if (m.type == OspfType::hello) {
    // Full once the other side lists this router. A sends an empty hello; B records A and answers
    // naming it; A is then full and answers naming B, which makes B full.
    bool full = std::find(m.seen.begin(), m.seen.end(), me) != m.seen.end();
    auto it = o.nbr.find(key);
    bool fresh = it == o.nbr.end();
    if (fresh) {
      it = o.nbr.emplace(key, OspfNbr{m.rid, pkt.src, ifn, false, W.t}).first;
      // The neighbour is already recorded, so this hello names it.
      ospfHello(d, ifn);  // answered at once
      hook("dyn", HookArg{&d, nullptr});
    }
    it->second.t = W.t;
    it->second.ip = pkt.src;
    if (it->second.full == full) return;
    it->second.full = full;
    // Before the database is sent, so that the copy the new neighbour gets already contains the
    // link to it.
    ospfOrig(d);
    if (full) sendLsas(d, ifn, allLsas(d));
    ospfSpf(d);
    hook("dyn", HookArg{&d, nullptr});
    return;
  }
  if (!o.nbr.count(key)) return;
  std::vector<OspfLsa> stored;
  bool force = false;
  for (auto& l : m.lsas) {
    if (l.rid == me) {
      // A newer LSA under this router's own ID is circulating. Its number is adopted and a fresh
      // LSA goes out above it: holding 3 and receiving 7, the router issues 8.
      if (l.seq > o.seq) {
        o.seq = l.seq;
        force = true;
      }
      continue;
    }
    auto it = o.lsdb.find(l.rid);
    // Only a strictly newer LSA is stored and passed on, which ends a flood in a network with
    // loops.
    if (it == o.lsdb.end() || l.seq > it->second.seq) {
      o.lsdb[l.rid] = l;
      stored.push_back(l);
    }
  }
  if (!stored.empty()) {
    ospfFlood(d, stored, ifn);
    ospfSpf(d);
  }
  // An emptied signature differs from the one ospfOrig builds, so it issues the LSA even if the
  // content is the same.
  if (force) o.sig.clear();
  ospfOrig(d);
}

// Dijkstra's search over the database from this router, then one route for each network the
// reached routers announce. State and hooks are touched only if the result differs.
void ospfSpf(Device& d) {
  OspfState& o = d.ospf;
  const uint32_t me = ridOf(d);
  // The database in flat arrays, indexed in router-ID order: a large
  // network runs this on every update it stores.
  const size_t n = o.lsdb.size();
  std::vector<uint32_t> rids;
  std::vector<const OspfLsa*> lsa;
  rids.reserve(n);
  lsa.reserve(n);
  for (auto& [r, l] : o.lsdb) {
    rids.push_back(r);
    lsa.push_back(&l);
  }
  auto indexOf = [&](uint32_t rid) -> size_t {
    auto it = std::lower_bound(rids.begin(), rids.end(), rid);
    // n, one past the last index, stands for "not in the database".
    return it != rids.end() && *it == rid ? size_t(it - rids.begin()) : n;
  };
  struct Hop {
    uint32_t gw = 0;
    // Points into the neighbour table, which this function leaves unchanged; the name is copied
    // into the route below.
    const std::string* ifn = nullptr;
  };
  struct Node {
    double dist = 0;
    bool seen = false, done = false;
    std::optional<Hop> hop;
  };
  std::vector<Node> nodes(n);
  // (distance, order reached, index): on equal distances the router reached
  // first is taken first; a stale entry is skipped when popped.
  using Open = std::tuple<double, uint64_t, size_t>;
  std::priority_queue<Open, std::vector<Open>, std::greater<>> open;
  std::vector<uint64_t> reached(n, 0);
  uint64_t order = 0;
  std::vector<size_t> visited;
  const size_t self = indexOf(me);
  // Without an own LSA nothing is reached, and the result is no routes at all.
  if (self < n) {
    nodes[self] = Node{0, true, false, std::nullopt};
    reached[self] = order;
    open.push({0, order++, self});
  }
  // The first hop towards a direct neighbour: its full adjacency on the
  // cheapest interface (the first found on equal costs).
  auto directHop = [&](uint32_t rid) -> std::optional<Hop> {
    const OspfNbr* best = nullptr;
    int bc = 0;
    for (auto& [k, nb] : o.nbr) {
      if (nb.rid != rid || !nb.full) continue;
      int c = costOf(d, nb.ifn);
      if (!best || c < bc) best = &nb, bc = c;
    }
    if (!best) return std::nullopt;
    return Hop{best->ip, &best->ifn};
  };
  while (!open.empty()) {
    const double dist = std::get<0>(open.top());
    const uint64_t ord = std::get<1>(open.top());
    const size_t a = std::get<2>(open.top());
    open.pop();
    Node& na = nodes[a];
    if (na.done || ord != reached[a]) continue;
    na.done = true;
    visited.push_back(a);
    const OspfLsa& la = *lsa[a];
    for (auto& lk : la.links) {
      size_t b = indexOf(lk.rid);
      if (b == n) continue;
      const auto& back = lsa[b]->links;
      // A link counts only if the other end lists it too, so the leftover LSA of a vanished router
      // leads nowhere.
      if (std::none_of(back.begin(), back.end(), [&](const OspfLink& x) { return x.rid == rids[a]; })) continue;
      int cost = lk.cost;
      for (auto& x : la.links)
        if (x.rid == lk.rid) cost = std::min(cost, x.cost);
      double nd = dist + cost;
      Node& nb = nodes[b];
      // On equal distances the path found first stays.
      if (nb.seen && (nb.done || nd >= nb.dist)) continue;
      // Next to this router the hop is the neighbour itself; further out it is inherited from the
      // router before.
      nb = Node{nd, true, false, a == self ? directHop(lk.rid) : na.hop};
      reached[b] = order;
      open.push({nd, order++, b});
    }
  }
  // The router's own connected networks are never learned.
  std::vector<NetKey> own;
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.ip) own.push_back({netOf(*ic.ip, std::clamp(ic.plen(), 0, 32)), std::clamp(ic.plen(), 0, 32)});
  // One path per network: the lowest metric, and on equal metrics the first
  // candidate (no load sharing across equal-cost paths).
  std::vector<OspfRoute> out;
  std::unordered_map<uint64_t, size_t> at;
  for (size_t r : visited) {
    if (r == self) continue;
    const Node& nd = nodes[r];
    // A neighbour still named in the LSA but without a full adjacency gives no hop, hence no
    // routes.
    if (!nd.hop) continue;
    for (auto& net : lsa[r]->nets) {
      int len = std::clamp(net.len, 0, 32);
      NetKey k{netOf(net.net, len), len};
      // The list is a quick first test; ownNet then checks that the interface is up. While it is
      // down, the network may be learned from others.
      if (std::find(own.begin(), own.end(), k) != own.end() && ownNet(d, k.first, k.second)) continue;
      // With cost 1 to A, 10 from A to B and 1 for B's network, the metric is 12.
      int metric = int(nd.dist) + net.cost;
      OspfRoute route{k.first, k.second, nd.hop->gw, *nd.hop->ifn, metric};
      // A length of at most 32 fits in the low 6 bits, so address and length make one unique key.
      auto [it, fresh] = at.try_emplace(uint64_t(k.first) << 6 | uint64_t(k.second), out.size());
      if (fresh) out.push_back(std::move(route));
      else if (metric < out[it->second].metric) out[it->second] = std::move(route);
    }
  }
  // Compares directly to save building the text; the signature below also covers having no routes
  // before and none now.
  if (!o.rsig.empty() && out == o.routes) return;
  std::string sig = routesSig(out);
  if (sig == o.rsig) return;
  o.routes = std::move(out);
  o.rsig = std::move(sig);
  shown(d);
}

std::vector<OspfNbrView> ospfNbrs(const Device& d) {
  std::vector<OspfNbrView> out;
  for (auto& [k, n] : d.ospf.nbr) {
    // Seconds until the neighbour is given up, not below 0 and rounded to the nearest: 25,400 ms
    // shows as 25 and 25,500 ms as 26.
    double left = std::max(0.0, (OSPF_DEAD - (W.t - n.t)) / 1000);
    out.push_back(OspfNbrView{n.rid, n.ip, n.ifn, n.full, int(std::floor(left + 0.5))});
  }
  return out;
}

}  // namespace velicora::engine
