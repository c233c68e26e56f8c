// Timelines of RIP and OSPF on small networks of routers.
#include <gtest/gtest.h>

#include "engine/routing.hpp"
#include "l3topo.hpp"
#include "tests/support/router_grid.hpp"

#include <cmath>
#include <map>
#include <set>

namespace velicora::engine::testing {
namespace {

// Routers joined by /24 networks; every address in 10/8 so that one network
// statement enables every interface.
struct RTopo : Topo {
  std::vector<Device*> r;
  Device& rtr(const std::string& name) {
    r.push_back(&router(name));
    return *r.back();
  }
  // a.pa = net.1, b.pb = net.2
  Link& wire(Device& a, const std::string& pa, Device& b, const std::string& pb, const std::string& net) {
    addr(a, pa, (net + ".1/24").c_str());
    addr(b, pb, (net + ".2/24").c_str());
    return link(a, pa, b, pb);
  }
  // A PC at net.10 behind the router's port net.1.
  Device& lan(Device& rt, const std::string& port, const std::string& net) {
    addr(rt, port, (net + ".1/24").c_str());
    Device& p = pc(rt.cfg.hostname + "-pc", (net + ".10/24").c_str(), (net + ".1").c_str());
    link(rt, port, p, "eth0");
    return p;
  }
  static void enable(Device& d, const char* proto, uint32_t area = 0) {
    dynNet(d.cfg, proto, A("10.0.0.0"), 8, area, false);
    cfgChanged(d);
  }
  static const RouteEntry* entry(const Device& d, const char* cidr) {
    static std::vector<RouteEntry> rs;
    rs = routes(d);
    auto c = parseCidr(cidr);
    for (auto& e : rs)
      if (e.net == c->ip && e.len == c->len) return &e;
    return nullptr;
  }
  // RIP frames sent by a device on a port.
  static std::vector<RipMsg> ripFrom(const Device& d, const std::string& port) {
    std::vector<RipMsg> out;
    for (auto* c : caps("RIP"))
      if (c->a == d.id && c->ap == port) out.push_back(*c->fr->ip->udp->rip());
    return out;
  }
};

// R1 - R2 - R3 - R4, LANs 10.0.0/24 on R1 and 10.0.4/24 on R4.
struct RipChain : RTopo {
  Link* l34 = nullptr;
  Device* pc1 = nullptr;
  RipChain() {
    for (int i = 1; i <= 4; i++) rtr("R" + std::to_string(i));
    wire(*r[0], "ether1", *r[1], "ether1", "10.0.1");
    wire(*r[1], "ether2", *r[2], "ether1", "10.0.2");
    l34 = &wire(*r[2], "ether2", *r[3], "ether1", "10.0.3");
    pc1 = &lan(*r[0], "ether2", "10.0.0");
    lan(*r[3], "ether2", "10.0.4");
    for (auto* d : r) enable(*d, "rip");
  }
};

TEST(RipTest, FarNetworkLearnedWithItsMetricAtItsTime) {
  RipChain t;
  // The ticker's first run at 300 ms, each router up to a second later, and
  // three hops of 150 ms: nothing can arrive by 700 ms.
  t.run(700);
  EXPECT_EQ(t.entry(*t.r[0], "10.0.4.0/24"), nullptr) << "three hops cannot be learned so soon";
  t.run(1300);
  auto* e = t.entry(*t.r[0], "10.0.4.0/24");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, "R");
  EXPECT_EQ(e->metric, 4);
  EXPECT_EQ(e->gw, A("10.0.1.2"));
  EXPECT_EQ(e->ifn, "ether1");
  EXPECT_EQ(t.entry(*t.r[0], "10.0.3.0/24")->metric, 3);
  EXPECT_EQ(t.entry(*t.r[2], "10.0.4.0/24")->metric, 2);
  // Connected routes stay connected: a network also heard by RIP is ignored.
  EXPECT_EQ(t.entry(*t.r[1], "10.0.2.0/24")->type, "C");
  EXPECT_EQ(t.r[1]->rip.count({A("10.0.2.0"), 24}), 0u);
}

TEST(RipTest, CableCutPoisonsAndRestoreBringsItBack) {
  RipChain t;
  t.run(3000);
  ASSERT_NE(t.entry(*t.r[0], "10.0.4.0/24"), nullptr);
  int l34 = t.l34->id;
  removeLink(*linkById(l34));
  t.run(5000);
  EXPECT_EQ(t.entry(*t.r[0], "10.0.4.0/24"), nullptr);
  // The withdrawal went out once from R3 towards R2 with metric 16.
  int poisoned = 0;
  for (auto& m : t.ripFrom(*t.r[2], "ether1"))
    for (auto& e : m.routes)
      if (e.net == A("10.0.4.0") && e.metric == 16) poisoned++;
  EXPECT_EQ(poisoned, 1);
  // No counting to infinity: it never comes back while the cable is out.
  for (int i = 0; i < 60; i++) {
    t.run(1000);
    ASSERT_EQ(t.entry(*t.r[0], "10.0.4.0/24"), nullptr) << "at " << W.t;
  }
  t.link(*t.r[2], "ether2", *t.r[3], "ether1");
  t.run(12000);
  auto* e = t.entry(*t.r[0], "10.0.4.0/24");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->metric, 4);
}

TEST(RipTest, SilentNeighbourTimesOut) {
  RipChain t;
  t.run(3000);
  t.r[3]->cfg.rip->on = false;  // R4 falls silent, its cable stays up
  cfgChanged(*t.r[3]);
  double t0 = W.t;
  while (W.t - t0 < 28000) {
    t.run(1000);
    ASSERT_NE(t.entry(*t.r[2], "10.0.4.0/24"), nullptr) << "gone early at " << W.t - t0;
  }
  t.run(4000);
  EXPECT_EQ(t.entry(*t.r[2], "10.0.4.0/24"), nullptr);
  EXPECT_TRUE(t.r[3]->rip.empty()) << "a router without RIP keeps nothing learned";
}

TEST(RipTest, SplitHorizonNeverSendsARouteBack) {
  RipChain t;
  t.run(20000);
  auto back = [&](Device& d, const std::string& port) {
    int n = 0;
    for (auto& m : t.ripFrom(d, port))
      for (auto& e : m.routes) {
        auto it = d.rip.find({e.net, e.len});
        if (e.metric < 16 && it != d.rip.end() && it->second.ifn == port) n++;
      }
    return n;
  };
  ASSERT_FALSE(t.ripFrom(*t.r[1], "ether1").empty());
  EXPECT_EQ(back(*t.r[1], "ether1"), 0);
  EXPECT_EQ(back(*t.r[1], "ether2"), 0);
  EXPECT_EQ(back(*t.r[2], "ether1"), 0);
  // R2 tells R1 about R4's LAN and never about R1's own.
  bool far = false;
  for (auto& m : t.ripFrom(*t.r[1], "ether1"))
    for (auto& e : m.routes) {
      EXPECT_NE(e.net, A("10.0.0.0"));
      far |= e.net == A("10.0.4.0");
    }
  EXPECT_TRUE(far);
}

TEST(RipTest, BetterMetricReplacesEqualDoesNot) {
  RTopo t;
  Device& a = t.rtr("A");
  Device& b = t.rtr("B");
  Device& c = t.rtr("C");
  t.wire(a, "ether1", b, "ether1", "10.0.1");
  t.wire(a, "ether2", c, "ether1", "10.0.2");
  for (auto* d : t.r) t.enable(*d, "rip");
  t.run(2000);
  IpPacket p;
  auto send = [&](Device& d, const char* ifn, uint32_t src, int metric) {
    p = *udpPacket(src, A("224.0.0.9"), 1, 520, 520, RipMsg{{RipRoute{A("10.9.0.0"), 16, metric}}});
    ripRx(d, ifn, p);
  };
  send(a, "ether1", A("10.0.1.2"), 3);
  EXPECT_EQ(a.rip.at({A("10.9.0.0"), 16}).metric, 4);
  send(a, "ether2", A("10.0.2.2"), 3);  // equal: stays with B
  EXPECT_EQ(a.rip.at({A("10.9.0.0"), 16}).gw, A("10.0.1.2"));
  send(a, "ether2", A("10.0.2.2"), 1);  // better: C
  EXPECT_EQ(a.rip.at({A("10.9.0.0"), 16}).gw, A("10.0.2.2"));
  EXPECT_EQ(a.rip.at({A("10.9.0.0"), 16}).metric, 2);
  send(a, "ether1", A("10.0.1.2"), 15);  // 16 from another sender: nothing
  EXPECT_EQ(a.rip.at({A("10.9.0.0"), 16}).metric, 2);
  send(a, "ether2", A("10.0.2.2"), 16);  // withdrawn by its gateway
  EXPECT_EQ(a.rip.count({A("10.9.0.0"), 16}), 0u);
}

TEST(RipTest, RoutingLoopOfStaticAndDynamicEndsByTtl) {
  RTopo t;
  Device& a = t.rtr("A");
  Device& b = t.rtr("B");
  t.wire(a, "ether1", b, "ether1", "10.0.1");
  Device& p = t.lan(a, "ether2", "10.0.0");
  t.route(a, "0.0.0.0/0", "10.0.1.2");  // A's default points at B …
  t.enable(a, "rip");
  a.cfg.rip->defOrig = true;
  t.enable(b, "rip");
  t.run(3000);
  auto* d = t.entry(b, "0.0.0.0/0");  // … and B learns its default from A
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, "R");
  // A PC's 128 hops of 150 ms: the echo dies after about twenty seconds.
  auto ev = t.pingAll(p, "10.77.0.1", PingOpts{1, 300, 40000, std::nullopt});
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].err, "ttl");
}

// R1 - R2 - R3 cheap (cost 1), R1 - R4 - R3 dear (cost 10); R3's LAN 10.0.9/24.
struct OspfSquare : RTopo {
  Link *l12 = nullptr;
  Device* pc1 = nullptr;
  OspfSquare() {
    for (int i = 1; i <= 4; i++) rtr("R" + std::to_string(i));
    l12 = &wire(*r[0], "ether1", *r[1], "ether1", "10.0.1");
    wire(*r[1], "ether2", *r[2], "ether1", "10.0.2");
    wire(*r[0], "ether2", *r[3], "ether1", "10.0.3");
    wire(*r[3], "ether2", *r[2], "ether2", "10.0.4");
    r[0]->cfg.ifs["ether2"].cost = 10;
    r[3]->cfg.ifs["ether1"].cost = 10;
    r[3]->cfg.ifs["ether2"].cost = 10;
    r[2]->cfg.ifs["ether2"].cost = 10;
    pc1 = &lan(*r[0], "ether3", "10.0.0");
    lan(*r[2], "ether3", "10.0.9");
    for (auto* d : r) enable(*d, "ospf");
  }
};

TEST(OspfTest, CheaperPathChosenAndNeighboursFull) {
  OspfSquare t;
  t.run(3000);
  auto nb = ospfNbrs(*t.r[0]);
  ASSERT_EQ(nb.size(), 2u);
  for (auto& n : nb) {
    EXPECT_TRUE(n.full);
    EXPECT_GE(n.dead, 13);
  }
  auto* e = t.entry(*t.r[0], "10.0.9.0/24");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, "O");
  EXPECT_EQ(e->gw, A("10.0.1.2"));
  EXPECT_EQ(e->metric, 3);  // 1 + 1 + the LAN's 1
  EXPECT_EQ(t.entry(*t.r[0], "10.0.4.0/24")->metric, 12);  // via R4 (10 + 10) or R2 (1 + 1 + 10)
  auto ping = t.pingAll(*t.pc1, "10.0.9.10");
  ASSERT_EQ(ping.size(), 4u);
  EXPECT_TRUE(ping[3].ok);
}

TEST(OspfTest, DearPathTakesOverWithinTheDeadInterval) {
  OspfSquare t;
  t.run(3000);
  t.r[1]->cfg.ospf->on = false;  // R2 falls silent; its cables stay up
  cfgChanged(*t.r[1]);
  t.run(10000);
  EXPECT_EQ(t.entry(*t.r[0], "10.0.9.0/24")->gw, A("10.0.1.2")) << "before the dead interval";
  t.run(8000);
  auto* e = t.entry(*t.r[0], "10.0.9.0/24");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->gw, A("10.0.3.2"));
  EXPECT_EQ(e->metric, 21);
  // R2's stale LSA stays but fails the two-way check.
  EXPECT_EQ(t.r[0]->ospf.lsdb.count(ridOf(*t.r[1])), 1u);
}

TEST(OspfTest, CableCutReroutesAtOnce) {
  OspfSquare t;
  t.run(3000);
  removeLink(*t.l12);
  t.run(2000);
  auto* e = t.entry(*t.r[0], "10.0.9.0/24");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->gw, A("10.0.3.2"));
}

TEST(OspfTest, AreasMatchOnlyBetweenNeighbours) {
  RTopo t;
  Device& a = t.rtr("A");
  Device& b = t.rtr("B");
  Device& c = t.rtr("C");
  t.wire(a, "ether1", b, "ether1", "10.0.1");
  t.wire(b, "ether2", c, "ether1", "10.0.2");
  t.lan(c, "ether2", "10.0.9");
  dynIf(a.cfg, "ospf", "all", 0, false);
  dynIf(b.cfg, "ospf", "ether1", 0, false);
  dynIf(b.cfg, "ospf", "ether2", 1, false);
  dynIf(c.cfg, "ospf", "all", 1, false);
  for (auto* d : t.r) cfgChanged(*d);
  t.run(3000);
  auto* e = t.entry(a, "10.0.9.0/24");
  ASSERT_NE(e, nullptr) << "two areas joined by B";
  EXPECT_EQ(e->metric, 3);
  // Mismatched areas on one link: never neighbours.
  c.cfg.ospf->ifs.set("all", 2);
  cfgChanged(c);
  t.run(20000);
  EXPECT_TRUE(ospfNbrs(c).empty());
  EXPECT_EQ(t.entry(a, "10.0.9.0/24"), nullptr);
}

// A and B joined by 10.0.1/24, both running OSPF.
struct OspfPair : RTopo {
  Device& a = rtr("A");
  Device& b = rtr("B");
  OspfPair() {
    wire(a, "ether1", b, "ether1", "10.0.1");
    enable(a, "ospf");
    enable(b, "ospf");
  }
};

TEST(OspfTest, RouterIdByHandOrFromTheAddresses) {
  OspfPair t;
  Device &a = t.a, &b = t.b;
  t.addr(b, "ether5", "10.200.0.1/24");  // no cable: still counts for the ID
  cfgChanged(b);
  EXPECT_EQ(ridOf(b), A("10.200.0.1"));
  a.cfg.ospf->rid = A("1.1.1.1");
  t.run(3000);
  auto nb = ospfNbrs(b);
  ASSERT_EQ(nb.size(), 1u);
  EXPECT_EQ(nb[0].rid, A("1.1.1.1"));
  EXPECT_EQ(nb[0].ip, A("10.0.1.1"));
  ASSERT_EQ(ospfNbrs(a).size(), 1u);
  EXPECT_EQ(ospfNbrs(a)[0].rid, A("10.200.0.1"));
}

// A new router ID replaces the own LSA: the one under the old ID leaves the
// router's database at once and stands for nothing anywhere afterwards,
// instead of a second router with the first one's networks.
TEST(OspfTest, NewRouterIdLeavesNoOldLsa) {
  OspfPair t;
  Device &a = t.a, &b = t.b;
  t.run(3000);
  uint32_t old = ridOf(a);
  ASSERT_TRUE(a.ospf.lsdb.count(old));
  dynRid(a.cfg, A("9.9.9.9"));
  cfgChanged(a);
  ospfOrig(a);
  EXPECT_FALSE(a.ospf.lsdb.count(old));
  t.run(3000);
  ASSERT_TRUE(a.ospf.lsdb.count(A("9.9.9.9")));
  for (Device* d : {&a, &b}) {
    auto it = d->ospf.lsdb.find(old);
    if (it == d->ospf.lsdb.end()) continue;
    EXPECT_TRUE(it->second.links.empty()) << d->cfg.hostname;
    EXPECT_TRUE(it->second.nets.empty()) << d->cfg.hostname;
  }
  EXPECT_EQ(ospfNbrs(b).size(), 2u) << "the old neighbour until its dead interval";
  t.run(OSPF_DEAD);
  ASSERT_EQ(ospfNbrs(b).size(), 1u);
  EXPECT_EQ(ospfNbrs(b)[0].rid, A("9.9.9.9"));
}

// While half the frames that may be in flight are taken, an update waits
// for the router's next quieter tick instead of crowding out the hellos.
TEST(OspfTest, UpdatesWaitForAQuieterNetwork) {
  OspfPair t;
  Device &a = t.a, &b = t.b;
  t.run(5000);
  const int64_t seq = b.ospf.lsdb.at(ridOf(a)).seq;
  for (size_t i = 0; i < kMaxFlights / 2; ++i) W.flights.emplace_back();  // in flight, never landing
  a.cfg.ifs["ether1"].cost = 7;
  cfgChanged(a);
  ospfOrig(a);
  EXPECT_FALSE(a.ospf.pend.empty());
  t.run(3000);
  EXPECT_EQ(b.ospf.lsdb.at(ridOf(a)).seq, seq) << "still busy";
  ASSERT_EQ(ospfNbrs(b).size(), 1u);
  EXPECT_TRUE(ospfNbrs(b)[0].full) << "the hellos went";
  for (size_t i = W.flights.size(); i-- > 0;)
    if (W.flights[i].id == 0) W.flights.erase(i);
  t.run(kTickEvery + 300);
  EXPECT_TRUE(a.ospf.pend.empty());
  const auto& l = b.ospf.lsdb.at(ridOf(a));
  EXPECT_GT(l.seq, seq);
  ASSERT_EQ(l.links.size(), 1u);
  EXPECT_EQ(l.links[0].cost, 7);
}

// Equal-cost paths are not shared: one route per network, through the
// neighbour the shortest-path run reached first (the lower router ID).
TEST(OspfTest, EqualCostPathsKeepTheFirstCandidate) {
  RTopo t;
  Device& a = t.rtr("A");
  Device& b = t.rtr("B");
  Device& c = t.rtr("C");
  Device& d = t.rtr("D");
  t.wire(a, "ether1", b, "ether1", "10.0.1");  // B's ID 10.0.3.1 ...
  t.wire(a, "ether2", c, "ether1", "10.0.2");  // ... is below C's 10.0.4.1
  t.wire(b, "ether2", d, "ether1", "10.0.3");
  t.wire(c, "ether2", d, "ether2", "10.0.4");
  t.lan(d, "ether3", "10.0.9");
  for (auto* x : t.r) t.enable(*x, "ospf");
  t.run(10000);
  ASSERT_LT(ridOf(b), ridOf(c));
  int n = 0;
  for (auto& r : a.ospf.routes) n += r.net == A("10.0.9.0");
  EXPECT_EQ(n, 1);
  auto* e = t.entry(a, "10.0.9.0/24");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->metric, 3);
  EXPECT_EQ(e->gw, A("10.0.1.2")) << "through B";
}

TEST(OspfTest, DefaultOriginatedOnlyWithAStaticDefault) {
  OspfPair t;
  Device &a = t.a, &b = t.b;
  a.cfg.ospf->defOrig = true;
  t.run(3000);
  EXPECT_EQ(t.entry(b, "0.0.0.0/0"), nullptr);
  t.wire(a, "ether2", t.pc("isp"), "eth0", "10.0.5");
  t.route(a, "0.0.0.0/0", "10.0.5.2");
  cfgChanged(a);
  t.run(3000);
  auto* e = t.entry(b, "0.0.0.0/0");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, "O");
}

// Each router ticks at its own place in the second and starts its periods
// at its own phase: fixed by its id, spread over the span, inside the bound.
TEST(DynTest, RoutersSpreadTheirTimersByTheirId) {
  auto g = velicora::testing::routerGrid(10, 10, "ospf");
  std::set<int> seconds[4];
  std::vector<double> offs;
  for (auto* d : g.r) {
    double off = tickOffset(*d), ph = timerPhase(*d, HELLO_T);
    EXPECT_GE(off, 0);
    EXPECT_LT(off, kTickJitter);
    EXPECT_EQ(off, tickOffset(*d)) << "the same every time";
    EXPECT_GE(ph, 0);
    EXPECT_LT(ph, HELLO_T);
    EXPECT_EQ(std::fmod(ph, kTickEvery), 0) << "whole ticks";
    offs.push_back(off);
    seconds[int(ph / kTickEvery)].insert(int(off / 100));
  }
  // A hundred routers cover every tenth of a second of each of the four.
  for (auto& s : seconds) EXPECT_GE(s.size(), 9u);
  // Their first hellos: no 150 ms holds more than a fifth of the routers.
  Topo::run(kTickFirst + kTickJitter + 100);
  std::map<int, int> per;
  for (auto* c : Topo::caps("OSPF"))
    if (c->fr->ip->ospf->type == OspfType::hello && !c->fr->ip->ospf->seen.size()) per[int(c->t / 150)]++;
  int most = 0;
  for (auto& [slot, k] : per) most = std::max(most, k);
  EXPECT_LT(most, 80) << "of about 360 first hellos";
  resetWorld();
}

TEST(DynTest, OspfBeatsRipStaticBeatsBoth) {
  RTopo t;
  Device& a = t.rtr("A");
  Device& b = t.rtr("B");
  t.wire(a, "ether1", b, "ether1", "10.0.1");
  t.lan(b, "ether2", "10.0.9");
  for (auto* d : t.r) {
    t.enable(*d, "ospf");
    t.enable(*d, "rip");
  }
  t.run(5000);
  ASSERT_EQ(a.rip.count({A("10.0.9.0"), 24}), 1u);
  EXPECT_EQ(lookup(a, A("10.0.9.10"))->type, "O");
  t.route(a, "10.0.9.0/24", "10.0.1.2");
  cfgChanged(a);
  EXPECT_EQ(lookup(a, A("10.0.9.10"))->type, "S");
}

TEST(DynTest, TickerStopsAndClearsWhenTheLastRouterTurnsOff) {
  RipChain t;
  t.run(3000);
  EXPECT_TRUE(W.ticking);
  for (auto* d : t.r) {
    d->cfg.rip->on = false;
    cfgChanged(*d);
  }
  t.run(1100);
  EXPECT_FALSE(W.ticking);
  for (auto* d : t.r) EXPECT_TRUE(d->rip.empty());
  size_t n = t.caps("RIP").size();
  t.run(20000);
  EXPECT_EQ(t.caps("RIP").size(), n) << "nothing is sent once the ticker stops";
}

TEST(DynTest, PowerCycleForgetsButLsaCounterSurvives) {
  OspfSquare t;
  t.run(3000);
  Device& r1 = *t.r[0];
  int64_t seq = r1.ospf.seq;
  ASSERT_GT(seq, 0);
  powerSet(r1, false);
  EXPECT_TRUE(r1.ospf.nbr.empty());
  EXPECT_TRUE(r1.ospf.lsdb.empty());
  EXPECT_EQ(r1.ospf.seq, seq);
  powerSet(r1, true);
  t.run(3000);
  EXPECT_GT(r1.ospf.seq, seq);
  EXPECT_EQ(t.entry(r1, "10.0.9.0/24")->gw, A("10.0.1.2"));
  // The others took the new LSA: its number is higher than the old one.
  EXPECT_EQ(t.r[2]->ospf.lsdb.at(ridOf(r1)).seq, r1.ospf.seq);
}

TEST(DynTest, MulticastOnlyWhereTheProtocolRuns) {
  RTopo t;
  Device& a = t.rtr("A");
  Device& b = t.rtr("B");
  t.wire(a, "ether1", b, "ether1", "10.0.1");
  t.lan(a, "ether2", "10.0.0");
  t.enable(a, "rip");
  t.enable(b, "ospf");
  t.run(10000);
  EXPECT_FALSE(t.caps("RIP").empty());
  EXPECT_TRUE(b.rip.empty());
  EXPECT_TRUE(ospfNbrs(b).empty());
  for (auto& l : t.log("B")) EXPECT_EQ(l.find("RIP"), std::string::npos) << l;
}

}  // namespace
}  // namespace velicora::engine::testing

namespace velicora::engine::testing {
namespace {

TEST(DynTest, BadBlocksFromAFileAreClampedAndHarmless) {
  RTopo t;
  Json saved = Json::parse(R"({"type": "r-mikrotik", "x": 0, "y": 0, "cfg": {
    "hostname": "R", "ifs": {"ether1": {"ip": "10.0.1.1", "len": 24, "cost": 0},
                             "ether2": {"ip": "10.0.2.1", "len": 24, "cost": 900000}},
    "ospf": {"on": true, "rid": "nonsense", "defOrig": "yes",
             "nets": [{"net": "10.0.0.0", "len": 99, "area": -4}, {"net": "bad", "len": 8}],
             "ifs": {"ether77": 3, "ether1": -1, "ether2": 5e12, "ether3": "due", "all": 7.6}},
    "rip": {"on": true, "nets": [{"net": "10.0.0.0", "len": -3}]}}})");
  Device* d = addDevice("r-mikrotik", 0, 0, &saved);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->cfg.ifs.find("ether1")->cost, 1);
  EXPECT_EQ(d->cfg.ifs.find("ether2")->cost, 65535);
  ASSERT_TRUE(d->cfg.ospf);
  EXPECT_FALSE(d->cfg.ospf->rid);
  ASSERT_FALSE(d->cfg.ospf->nets.empty());
  EXPECT_EQ(d->cfg.ospf->nets[0].len, 32);
  EXPECT_EQ(d->cfg.ospf->nets[0].area, 0);
  EXPECT_EQ(d->cfg.rip->nets[0].len, 0);
  // Areas by interface: out-of-range numbers clamped to 0..4294967295, others dropped.
  const std::pair<const char*, std::optional<int64_t>> areas[] = {
      {"ether1", 0}, {"ether2", 4294967295}, {"ether3", std::nullopt}, {"all", 8}, {"ether77", 3}};
  for (auto& [name, want] : areas) {
    const int64_t* got = d->cfg.ospf->ifs.find(name);
    EXPECT_EQ(got ? std::optional<int64_t>(*got) : std::nullopt, want) << name;
  }
  EXPECT_EQ(writeValue(*d->cfg.ospf)["ifs"].dump(), R"({"ether77":3,"ether1":0,"ether2":4294967295,"all":8})");
  Device& b = t.rtr("B");
  t.wire(b, "ether1", t.pc("p"), "eth0", "10.0.9");
  t.link(*d, "ether1", b, "ether2");
  t.addr(b, "ether2", "10.0.1.2/24");
  t.enable(b, "rip");
  t.run(20000);  // an unknown interface and odd blocks run without harm
  EXPECT_EQ(protoArea(*d, "ospf", "ether77"), std::nullopt);
  EXPECT_EQ(protoArea(*d, "ospf", "ether1"), 0u) << "-1 is area 0, not 4294967295";
  // 10.0.0.0 clamped to length 0 is not the network 0.0.0.0/0: it enables nothing.
  EXPECT_TRUE(protoIfs(*d, "rip").empty());
  EXPECT_TRUE(d->rip.empty());
}

}  // namespace
}  // namespace velicora::engine::testing
