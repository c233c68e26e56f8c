/*
 * Builds small simulated networks, runs pings and traceroutes on them, and checks the reported
 * events, captured frames and device tables. Each test creates a Topo, or the ready-made Lan or
 * Chain, changes configuration through the helpers or directly in cfg, then lets simulated time
 * pass through pingAll, traceAll, run or advanceTo. The engine keeps its clock, queue, events and
 * captures in the shared world W, so records are read after the run that produced them. Times are
 * simulated, not measured, which is why exact millisecond values can be compared.
 */
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "l3topo.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// PC1 and PC2 on one switch, 10.0.0.0/24.
struct Lan : Topo {
  // These initialisers add the devices before the constructor body runs, so link() finds both ends
  // already there.
  Device& p1 = pc("PC1", "10.0.0.1/24");
  Device& p2 = pc("PC2", "10.0.0.2/24");
  Device& s = sw("SW1");
  Lan() {
    link(p1, "eth0", s, "ge-0/0/0");
    link(p2, "eth0", s, "ge-0/0/1");
  }
};

// PC1 - R1 - R2 - R3 - PC2 with static routes both ways.
struct Chain : Topo {
  // Each PC's gateway is the LAN-side address that the constructor gives to the nearest router, R1
  // for PC1 and R3 for PC2.
  Device& p1 = pc("PC1", "10.1.0.2/24", "10.1.0.1");
  Device& r1 = router("R1");
  Device& r2 = router("R2");
  Device& r3 = router("R3");
  Device& p2 = pc("PC2", "10.2.0.2/24", "10.2.0.1");
  Chain() {
    addr(r1, "ether1", "10.1.0.1/24");
    addr(r1, "ether2", "10.12.0.1/30");
    addr(r2, "ether1", "10.12.0.2/30");
    addr(r2, "ether2", "10.23.0.1/30");
    addr(r3, "ether1", "10.23.0.2/30");
    addr(r3, "ether2", "10.2.0.1/24");
    route(r1, "10.2.0.0/24", "10.12.0.2");
    route(r1, "10.23.0.0/30", "10.12.0.2");
    // R2 is connected to both /30 networks, so its static routes need to cover the two LANs and
    // nothing else.
    route(r2, "10.1.0.0/24", "10.12.0.1");
    route(r2, "10.2.0.0/24", "10.23.0.2");
    route(r3, "10.1.0.0/24", "10.23.0.1");
    route(r3, "10.12.0.0/30", "10.23.0.1");
    link(p1, "eth0", r1, "ether1");
    link(r1, "ether2", r2, "ether1");
    link(r2, "ether2", r3, "ether1");
    link(r3, "ether2", p2, "eth0");
  }
};

// One echo with every other option at its default, so a test can expect exactly one result.
// Callers that need a short TTL set it on the returned copy.
PingOpts once() {
  PingOpts o;
  o.count = 1;
  return o;
}

// ---- routing table ----

TEST(Routes, TableAndLookupRules) {
  Topo t;
  Device& r = t.router("R1");
  t.addr(r, "ether1", "10.0.0.1/24");
  t.addr(r, "ether2", "10.9.0.1/24");
  Device& a = t.pc("A", "10.0.0.2/24");
  Device& b = t.pc("B", "10.9.0.2/24");
  t.link(r, "ether1", a, "eth0");
  t.link(r, "ether2", b, "eth0");
  t.route(r, "10.0.0.0/24", "10.9.0.9");    // same as connected: connected wins
  t.route(r, "10.0.0.128/25", "10.9.0.7");  // longer: wins inside its half
  t.route(r, "172.16.0.0/16", "192.168.5.1");  // next hop on no connected network
  t.route(r, "0.0.0.0/0", "10.9.0.254");
  // A route with an interface but no gateway. It is listed with an empty gw, and lookup returns
  // that empty gw too, as for a connected network.
  Route viaDev;
  viaDev.net = A("10.50.0.0");
  viaDev.len = 16;
  viaDev.dev = "ether2";
  r.cfg.routes->push_back(viaDev);
  Route downDev = viaDev;
  downDev.net = A("10.60.0.0");
  downDev.dev = "ether3";  // no cable: down
  r.cfg.routes->push_back(downDev);

  auto rs = routes(r);
  std::vector<std::string> got;
  for (auto& e : rs) got.push_back(e.type + " " + I(e.net) + "/" + std::to_string(e.len) + " " + I(e.gw) + " " + e.ifn);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "C 10.0.0.0/24  ether1",
                     "C 10.9.0.0/24  ether2",
                     "S 10.0.0.0/24 10.9.0.9 ether2",
                     "S 10.0.0.128/25 10.9.0.7 ether2",
                     "S 0.0.0.0/0 10.9.0.254 ether2",
                     "S 10.50.0.0/16  ether2",
                 }));
  struct Case {
    const char* dst;
    const char* type;
    const char* gw;
  } cases[] = {
      {"10.0.0.5", "C", ""},
      {"10.0.0.200", "S", "10.9.0.7"},
      {"10.50.3.3", "S", ""},
      {"172.16.1.1", "S", "10.9.0.254"},  // falls to the default route
      {"8.8.8.8", "S", "10.9.0.254"},
  };
  for (auto& c : cases) {
    auto l = lookup(r, A(c.dst));
    ASSERT_TRUE(l) << c.dst;
    EXPECT_EQ(l->type, c.type) << c.dst;
    EXPECT_EQ(I(l->gw), c.gw) << c.dst;
  }
}

TEST(Routes, HostsUseTheirGatewayOnlyInsideTheirSubnet) {
  Topo t;
  Device& p = t.pc("PC1", "10.0.0.2/24", "10.0.1.1");
  Device& s = t.sw("SW1");
  t.link(p, "eth0", s, "ge-0/0/0");
  auto rs = routes(p);
  ASSERT_EQ(rs.size(), 1u);  // the gateway lies outside: no default route
  EXPECT_EQ(rs[0].type, "C");
  EXPECT_FALSE(lookup(p, A("8.8.8.8")));
  p.cfg.gw = A("10.0.0.1");
  EXPECT_TRUE(lookup(p, A("8.8.8.8")));
  // Hosts never take static routes, and a shut port has no connected route.
  p.cfg.ifs["eth0"].up = false;
  EXPECT_TRUE(routes(p).empty());
}

// ---- one LAN ----

TEST(Lan, PingResolvesThenEchoes) {
  Lan t;
  auto r = t.pingAll(t.p1, "10.0.0.2", PingOpts{2, 300, 4500, {}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].ok);
  EXPECT_EQ(I(r[0].from), "10.0.0.2");
  EXPECT_EQ(r[0].ttl, 128);
  // Reported ms are simulated time divided by 100: 8 × 150 = 1200 gives 12. The second echo finds
  // both ARP entries filled, so 4 × 150 = 600 gives 6.
  EXPECT_EQ(r[0].ms, 12);  // ARP request and reply first: 8 hops of 150 ms
  EXPECT_EQ(r[1].ms, 6);   // then 2 hops each way
  // The switch logs lines of its own, so those starting with SW1 are filtered out and the exact
  // order of what the two hosts received remains.
  auto hosts = Topo::log();
  std::vector<std::string> rx;
  for (auto& l : hosts)
    if (l.rfind("SW1", 0) != 0) rx.push_back(l);
  ASSERT_GE(rx.size(), 4u);
  EXPECT_EQ(rx[0], "PC2 rx Chi ha 10.0.0.2? Rispondere a 10.0.0.1");
  EXPECT_EQ(rx[1], "PC1 rx 10.0.0.2 si trova a " + t.p2.macs.find("eth0")->str());
  EXPECT_EQ(rx[2], "PC2 rx Echo request  10.0.0.1 → 10.0.0.2  TTL 128");
  EXPECT_EQ(rx[3], "PC1 rx Echo reply  10.0.0.2 → 10.0.0.1  TTL 128");
  EXPECT_EQ(t.p1.arp.at(A("10.0.0.2")).mac, *t.p2.macs.find("eth0"));
  // PC2 learns PC1's MAC from the request itself. That is why the log goes straight from the echo
  // request to the reply, with no ARP request from PC2 in between.
  EXPECT_EQ(t.p2.arp.at(A("10.0.0.1")).mac, *t.p1.macs.find("eth0"));
  // A finished ping must take its entry out of waiters, or later replies could still be matched
  // against it.
  EXPECT_TRUE(t.p1.waiters.empty());
}

TEST(Lan, CapturedRecordsCarryThePacketFields) {
  Lan t;
  t.pingAll(t.p1, "10.0.0.2", once());
  auto arps = Topo::caps("ARP");
  ASSERT_GE(arps.size(), 2u);
  const Frame& req = *arps[0]->fr;
  EXPECT_EQ(req.type, FrameType::arp);
  EXPECT_EQ(req.dst, BCAST);
  EXPECT_EQ(req.src, *t.p1.macs.find("eth0"));
  EXPECT_EQ(req.arp->op, ArpOp::req);
  EXPECT_EQ(I(req.arp->sip), "10.0.0.1");
  EXPECT_EQ(I(req.arp->tip), "10.0.0.2");
  // The target MAC is what the request asks for, so it is left unset here. The reply below must
  // fill it with PC1's MAC.
  EXPECT_FALSE(req.arp->tmac);
  // A frame is captured on each link it crosses, so the same request or reply can appear more than
  // once. Selecting by op avoids relying on a fixed index for the reply.
  const CaptureRecord* rep = nullptr;
  for (auto* c : arps)
    if (c->fr->arp->op == ArpOp::rep) rep = c;
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->fr->arp->smac, *t.p2.macs.find("eth0"));
  EXPECT_EQ(rep->fr->arp->tmac, *t.p1.macs.find("eth0"));
  EXPECT_EQ(rep->fr->dst, *t.p1.macs.find("eth0"));
  auto icmp = Topo::caps("ICMP");
  ASSERT_GE(icmp.size(), 1u);
  const IpPacket& e = *icmp[0]->fr->ip;
  EXPECT_EQ(e.proto, IpProto::icmp);
  EXPECT_EQ(e.icmp->type, IcmpType::echo);
  EXPECT_EQ(e.icmp->seq, 1);
  EXPECT_EQ(e.icmp->id, W.pid);
  EXPECT_EQ(e.ttl, 128);
  // Hosts sit on ordinary switch ports here, so their frames carry no VLAN tag.
  EXPECT_FALSE(icmp[0]->fr->vlan);
}

TEST(Lan, OwnAddressAnswersAtOnce) {
  Lan t;
  auto r = t.pingAll(t.p1, "10.0.0.1", once());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(r[0].ok);
  // The answer takes no hops, yet it is reported as 1 ms rather than 0. The empty ICMP capture
  // shows that the echo was not put on a cable.
  EXPECT_EQ(r[0].ms, 1);
  EXPECT_TRUE(Topo::caps("ICMP").empty());
}

TEST(Lan, SilentHostTimesOutAfterTwoArpRequests) {
  Lan t;
  auto r = t.pingAll(t.p1, "10.0.0.77", once());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].err, "timeout");
  auto arps = Topo::caps("ARP");
  // The switch repeats the broadcast on its other link, so counting every capture would count a
  // request twice. Keeping records whose sender is PC1 leaves one time per actual attempt.
  std::vector<double> sent;
  for (auto* c : arps)
    if (c->a == t.p1.id) sent.push_back(c->t);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1] - sent[0], ARP_TO);
  // After the last attempt the waiting entry must go, together with the packets queued in it.
  EXPECT_TRUE(t.p1.pend.empty());
}

TEST(Lan, NinthPacketIsNotQueued) {
  Lan t;
  // The clock does not move between these calls, so the ARP wait stays open and all twelve packets
  // compete for one queue. Packets beyond kPendMax are not added.
  for (int i = 0; i < 12; ++i) {
    auto p = std::make_shared<IpPacket>();
    p->src = A("10.0.0.1");
    p->dst = A("10.0.0.99");
    p->proto = IpProto::icmp;
    p->icmp = Icmp{IcmpType::echo, 1, i, {}};
    originate(t.p1, p);
  }
  // One entry, because the packets share a next hop. Waiting packets are grouped by the address
  // being resolved rather than each starting its own ARP exchange.
  ASSERT_EQ(t.p1.pend.size(), 1u);
  EXPECT_EQ(t.p1.pend.begin()->second->q.size(), kPendMax);
}

TEST(Lan, NoRouteIsReportedForEveryEcho) {
  Lan t;
  // Without a gateway PC1 has no route for 8.8.8.8. Every echo still gets its own numbered result,
  // and no ARP request is sent because there is no next hop to ask for.
  auto r = t.pingAll(t.p1, "8.8.8.8", PingOpts{3, 300, 4500, {}});
  ASSERT_EQ(r.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i].seq, i + 1);
    EXPECT_EQ(r[i].err, "noroute");
  }
  EXPECT_TRUE(Topo::caps("ARP").empty());
}

TEST(Lan, ArpForAnotherHostRefreshesOnlyKnownSenders) {
  Lan t;
  Device& p3 = t.pc("PC3", "10.0.0.3/24");
  t.link(p3, "eth0", t.s, "ge-0/0/2");
  t.p2.arp[A("10.0.0.1")] = ArpEntry{Mac{}, "eth0"};  // stale entry
  // PC1's broadcast asks for PC3, but PC2 hears it as well and corrects the entry it already holds
  // for 10.0.0.1. The size check below shows that PC2 gains no further entry from this exchange,
  // while PC3, as the target, does learn the sender.
  t.pingAll(t.p1, "10.0.0.3", once());
  EXPECT_EQ(t.p2.arp.at(A("10.0.0.1")).mac, *t.p1.macs.find("eth0"));
  EXPECT_EQ(t.p2.arp.size(), 1u);
  EXPECT_FALSE(p3.arp.empty());
}

// ---- routers ----

TEST(Routers, PingAcrossThreeRouters) {
  Chain t;
  auto r = t.pingAll(t.p1, "10.2.0.2", PingOpts{2, 300, 4500, {}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].ok);
  EXPECT_TRUE(r[1].ok);
  // The reply starts at 128 and each of the three routers takes one off, leaving 125.
  EXPECT_EQ(r[1].ttl, 128 - 3);
  // 8 × 150 = 1200 simulated ms, reported as 12. The second echo is used because the first also
  // waits for ARP along the path.
  EXPECT_EQ(r[1].ms, 12);  // 4 hops each way
}

TEST(Routers, TtlExpiryComesFromTheArrivalInterface) {
  Chain t;
  PingOpts o = once();
  o.ttl = 2;
  auto r = t.pingAll(t.p1, "10.2.0.2", o);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].err, "ttl");
  EXPECT_EQ(I(r[0].from), "10.12.0.2");
  // No drop is logged for an expired TTL.
  for (auto& e : W.events) EXPECT_NE(e.status, "drop") << evInfo(e);
}

TEST(Routers, TracerouteHopByHop) {
  Chain t;
  // The trace ends with an extra event that has done set and describes no hop, so four hops give
  // five entries. The loop below must test done before the other fields.
  auto tr = t.traceAll(t.p1, "10.2.0.2");
  std::vector<std::string> got;
  for (auto& e : tr) {
    if (e.done) got.push_back(e.reached ? "done reached" : "done");
    else if (e.timeout) got.push_back(std::to_string(e.hop) + " *");
    else got.push_back(std::to_string(e.hop) + " " + I(e.from) + (e.unreach ? " !" : ""));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1 10.1.0.1", "2 10.12.0.2", "3 10.23.0.2", "4 10.2.0.2",
                                           "done reached"}));
  // value_or(0) makes a hop without a time fail this check instead of passing unnoticed.
  for (auto& e : tr)
    if (!e.done) EXPECT_GE(e.ms.value_or(0), 1);
}

// Turns a trace into one short string per event so whole traces compare in a single expectation.
// The order of the tests matters: done first, then timeout, then unreachable, and a plain address
// for the rest.
std::vector<std::string> traceText(const std::vector<TraceEvent>& tr) {
  std::vector<std::string> got;
  for (auto& e : tr)
    got.push_back(e.done ? (e.reached ? "done reached" : "done") : e.timeout ? "*" : e.unreach ? "! " + I(e.from) : I(e.from));
  return got;
}

TEST(Routers, TracerouteEndings) {
  {
    // A loop between R2 and R3: every probe dies of old age, up to 16 hops.
    Chain t;
    t.r3.cfg.ifs["ether2"].up = false;
    t.route(t.r3, "10.2.0.0/24", "10.23.0.1");
    auto tr = t.traceAll(t.p1, "10.2.0.2");
    // Sixteen hops plus the closing done event.
    ASSERT_EQ(tr.size(), 17u);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(tr[i].timeout || tr[i].unreach) << i;
    EXPECT_TRUE(tr.back().done);
    EXPECT_FALSE(tr.back().reached);
  }
  {
    // PC2 is gone: R3 says so after its ARP tries, from where the probe came in.
    Chain t;
    t.p2.cfg.ifs["eth0"].up = false;
    EXPECT_EQ(traceText(t.traceAll(t.p1, "10.2.0.2")),
              (std::vector<std::string>{"10.1.0.1", "10.12.0.2", "10.23.0.2", "! 10.23.0.2", "done"}));
  }
  {
    // PC2 cannot answer (no way back): three silent hops end the trace.
    Chain t;
    t.p2.cfg.gw.reset();
    EXPECT_EQ(traceText(t.traceAll(t.p1, "10.2.0.2")),
              (std::vector<std::string>{"10.1.0.1", "10.12.0.2", "10.23.0.2", "*", "*", "*", "done"}));
  }
}

TEST(Routers, UnreachableHostBehindARouter) {
  Chain t;
  // Without this first ping, ARP on the links between the routers would add to the time checked
  // below.
  t.pingAll(t.p1, "10.2.0.2", once());  // the routers know each other now
  auto r = t.pingAll(t.p1, "10.2.0.99", once());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].err, "unreach");
  EXPECT_EQ(I(r[0].from), "10.23.0.2");
  // 3 × 150 + 3000 + 3 × 150 = 3900 simulated ms, reported as 39.
  EXPECT_EQ(r[0].ms, 39);  // 3 hops there, 3000 ms of ARP, 3 hops back
}

// Routing tables are kept between packets while the clock runs. A change
// made in the middle of one run, here or on a neighbour, must reach the
// next packet of the same run.
TEST(Routers, KeptTablesFollowChangesInsideARun) {
  struct Case {
    const char* name;
    std::function<void(Chain&)> change;
  } cases[] = {
      {"route removed", [](Chain& t) {
         // This edits cfg directly in the middle of a run, so cfgChanged must follow for the kept
         // table to be rebuilt. The other two cases go through engine calls and need no extra
         // notice.
         t.r1.cfg.routes->clear();
         cfgChanged(t.r1);
       }},
      {"neighbour off", [](Chain& t) { powerSet(t.r2, false); }},
      {"cable pulled", [](Chain& t) { removeLink(*linkOf(t.r1, "ether2")); }},
  };
  for (auto& c : cases) {
    Chain t;
    std::vector<PingEvent> got;
    auto p1 = devPtr(t.p1.id);
    // Unlike pingAll, ping returns at once and reports through the callback, so it can be started
    // from a timer. The closing done event is filtered out, leaving one entry per echo.
    auto pingOnce = [&] { ping(*p1, A("10.2.0.2"), once(), [&](const PingEvent& e) { if (!e.done) got.push_back(e); }); };
    after(0, pingOnce);
    // The first ping has finished by 6000, so the change affects the second one alone. The second
    // starts at 7000, with 13 seconds of the run left for its answer.
    after(6000, [&] { c.change(t); });
    after(7000, pingOnce);
    advanceTo(W.t + 20000);  // one run: nothing in between starts the tables again
    ASSERT_EQ(got.size(), 2u) << c.name;
    EXPECT_TRUE(got[0].ok) << c.name;
    EXPECT_EQ(got[1].err, "unreach") << c.name;
    // In all three cases R1 is the router that can no longer forward, so the error comes from its
    // address towards PC1.
    EXPECT_EQ(I(got[1].from), "10.1.0.1") << c.name;
  }
}

TEST(Routers, DownInterfaceIsNotLocalAnyMore) {
  Chain t;
  t.r1.cfg.ifs["ether2"].up = false;
  cfgChanged(t.r1);
  auto r = t.pingAll(t.p1, "10.12.0.1", once());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].err, "unreach");  // R1 has no route there any more
  EXPECT_EQ(I(r[0].from), "10.1.0.1");
}

TEST(Routers, StaticLoopEndsInTimeExceeded) {
  Topo t;
  Device& p = t.pc("PC1", "10.1.0.2/24", "10.1.0.1");
  Device& r1 = t.router("R1");
  Device& r2 = t.router("R2");
  t.addr(r1, "ether1", "10.1.0.1/24");
  t.addr(r1, "ether2", "10.12.0.1/30");
  t.addr(r2, "ether1", "10.12.0.2/30");
  // The two default routes point at each other, so a packet for an unknown network bounces between
  // the routers until its TTL runs out.
  t.route(r1, "0.0.0.0/0", "10.12.0.2");
  t.route(r2, "0.0.0.0/0", "10.12.0.1");
  t.link(p, "eth0", r1, "ether1");
  t.link(r1, "ether2", r2, "ether1");
  PingOpts o = once();
  // Six arrivals alternate between R1 and R2, so the echo expires at R2. Its error still gets
  // home, because R2's default route leads to R1 and R1 is connected to PC1's LAN.
  o.ttl = 6;
  auto r = t.pingAll(p, "99.1.2.3", o);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].err, "ttl");
  // With the full TTL the echo outlives the ping, then dies of old age.
  r = t.pingAll(p, "99.1.2.3", once());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].err, "timeout");
  // A TTL of 128 allows 128 crossings of 150 ms, about 19 seconds. The loop allows up to 40
  // seconds and stops early once the queue is empty.
  for (int i = 0; i < 400 && !W.q.empty(); ++i) t.run(100);
  EXPECT_TRUE(W.q.empty());  // nothing keeps bouncing
  // Counts the errors on their last link, into PC1, so copies captured between the routers do not
  // add to it. One belongs to the ping with TTL 6 and one to the ping with the full TTL.
  int expired = 0;
  for (auto& c : W.cap)
    if (c.fr->ip && c.fr->ip->icmp && c.fr->ip->icmp->type == IcmpType::ttl && c.b == p.id) ++expired;
  EXPECT_EQ(expired, 2);
}

TEST(Routers, RouteThroughItselfGivesUpAfterArp) {
  Topo t;
  Device& p = t.pc("PC1", "10.1.0.2/24", "10.1.0.1");
  Device& r1 = t.router("R1");
  t.addr(r1, "ether1", "10.1.0.1/24");
  // The next hop lies in a connected network, so the route is usable, but R1 asks for its own
  // address on ether1 and nobody replies. The wait must end in an error and leave nothing in pend.
  t.route(r1, "99.0.0.0/8", "10.1.0.1");  // next hop is its own address
  t.link(p, "eth0", r1, "ether1");
  auto r = t.pingAll(p, "99.1.2.3", once());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].err, "unreach");
  EXPECT_TRUE(r1.pend.empty());
}

// ---- subinterfaces and tunnels ----

TEST(Subinterfaces, RouterOnAStick) {
  Topo t;
  Device& r = t.router("R1");
  Device& s = t.sw("SW1");
  Device& a = t.pc("A", "10.10.0.2/24", "10.10.0.1");
  Device& b = t.pc("B", "10.20.0.2/24", "10.20.0.1");
  Device& c = t.pc("C", "10.30.0.2/24", "10.30.0.1");
  for (int v : {10, 20, 30}) (*s.cfg.vlans)[std::to_string(v)].name = "v" + std::to_string(v);
  auto& trunk = s.cfg.ifs["ge-0/0/0"];
  trunk.mode = "trunk";
  // The trunk has to carry VLAN 30 too, although R1 has no subinterface for it: the drop checked
  // at the end is expected on the router, not on the switch.
  trunk.allowed = VlanSet{true, {}};
  s.cfg.ifs["ge-0/0/1"].pvid = 10;
  s.cfg.ifs["ge-0/0/2"].pvid = 20;
  s.cfg.ifs["ge-0/0/3"].pvid = 30;
  // Both subinterfaces share the cable on ether1 and are told apart by vid. Each holds the gateway
  // address of one PC.
  for (auto [name, vid, cidr] : {std::tuple{"ether1.10", 10, "10.10.0.1/24"}, {"ether1.20", 20, "10.20.0.1/24"}}) {
    InterfaceConfig sub;
    sub.parent = "ether1";
    sub.vid = vid;
    r.cfg.ifs.items.emplace_back(name, sub);
    t.addr(r, name, cidr);
  }
  cfgChanged(s);
  cfgChanged(r);
  t.link(r, "ether1", s, "ge-0/0/0");
  t.link(a, "eth0", s, "ge-0/0/1");
  t.link(b, "eth0", s, "ge-0/0/2");
  t.link(c, "eth0", s, "ge-0/0/3");
  // A and B share a switch but not a VLAN, so the echo goes up the trunk tagged 10 and comes back
  // down tagged 20. That one pass through R1 lowers the TTL from 128 to 127.
  auto res = t.pingAll(a, "10.20.0.2", once());
  ASSERT_EQ(res.size(), 1u);
  EXPECT_TRUE(res[0].ok) << res[0].err;
  EXPECT_EQ(res[0].ttl, 127);
  // On the trunk the router sends tagged frames from its port's MAC.
  Link* tl = linkOf(r, "ether1");
  // The router's own frames must all be tagged. The set is compared exactly, so an extra VLAN
  // would fail just as an absent one would.
  std::set<int> tags;
  for (auto& cr : W.cap)
    if (cr.link == tl->id && cr.a == r.id) {
      ASSERT_TRUE(cr.fr->vlan);
      tags.insert(*cr.fr->vlan);
      EXPECT_EQ(cr.fr->src, *r.macs.find("ether1"));
    }
  EXPECT_EQ(tags, (std::set<int>{10, 20}));
  // VLAN 30 has no subinterface: its broadcasts are dropped with a reason.
  t.pingAll(c, "10.30.0.1", once());
  bool dropped = false;
  for (auto& e : W.events)
    if (e.at == "R1" && e.status == "drop" && e.note == "nessuna sottointerfaccia per la VLAN 30 su ether1") dropped = true;
  EXPECT_TRUE(dropped);
}

TEST(Tunnels, GreCarriesAPingAcrossARouterThatDoesNotKnowTheLans) {
  // Both modes run the same scenario on a new Chain, with the mode name added to most messages to
  // tell failures apart.
  for (const char* mode : {"gre", "ipip"}) {
    Chain t;
    // R2 forgets the LANs; only the tunnel can reach them.
    t.r2.cfg.routes->clear();
    for (auto [r, src, dst, cidr] : {std::tuple{&t.r1, "10.12.0.1", "10.23.0.2", "10.99.0.1/30"},
                                     {&t.r3, "10.23.0.2", "10.12.0.1", "10.99.0.2/30"}}) {
      InterfaceConfig tun;
      tun.tun = TunCfg{};
      // The ends mirror each other: one side's src is the other side's dst, and both are addresses
      // on the routers' real ports.
      tun.tun->src = A(src);
      tun.tun->dst = A(dst);
      tun.tun->mode = mode;
      r->cfg.ifs.items.emplace_back("tun0", tun);
      t.addr(*r, "tun0", cidr);
      // Drops the Chain routes that led to the LANs through R2, so a successful ping must have
      // used the tunnel.
      r->cfg.routes->clear();
    }
    // Two kinds of route are needed at each end. The far tunnel endpoint is reached through R2 on
    // the real port, and the far LAN through the other side's tun0 address.
    t.route(t.r1, "10.23.0.0/30", "10.12.0.2");
    t.route(t.r1, "10.2.0.0/24", "10.99.0.2");
    t.route(t.r3, "10.12.0.0/30", "10.23.0.1");
    t.route(t.r3, "10.1.0.0/24", "10.99.0.1");
    auto r = t.pingAll(t.p1, "10.2.0.2", PingOpts{2, 300, 4500, {}});
    ASSERT_EQ(r.size(), 2u) << mode;
    EXPECT_TRUE(r[1].ok) << mode << " " << r[1].err;
    // Between R1 and R2 the echo travels inside the tunnel packet.
    Link* l = linkOf(t.r1, "ether2");
    bool seen = false;
    for (auto& c : W.cap)
      if (c.link == l->id && c.fr->ip && c.fr->ip->proto == IpProto::gre) {
        const IpPacket& o = *c.fr->ip;
        // The outer packet has proto gre in both modes, so enc is the field that tells ipip from
        // gre.
        EXPECT_EQ(o.enc, std::string(mode) == "ipip" ? Tunnel::ipip : Tunnel::gre);
        ASSERT_TRUE(o.inner);
        EXPECT_EQ(o.inner->proto, IpProto::icmp);
        // The link also carries replies coming from R2, whose addresses are the other way round.
        // The fixed addresses are therefore checked on frames sent by R1.
        if (c.a == t.r1.id) {
          EXPECT_EQ(I(o.src), "10.12.0.1");
          EXPECT_EQ(I(o.dst), "10.23.0.2");
          EXPECT_EQ(I(o.inner->dst), "10.2.0.2");
        }
        seen = true;
      }
    // Without this flag the loop would pass even if no tunnel packet had been captured.
    EXPECT_TRUE(seen) << mode;
  }
}

TEST(Tunnels, ModeMismatchIsIgnored) {
  Chain t;
  for (auto [r, src, dst, cidr, mode] : {std::tuple{&t.r1, "10.12.0.1", "10.23.0.2", "10.99.0.1/30", "gre"},
                                         {&t.r3, "10.23.0.2", "10.12.0.1", "10.99.0.2/30", "ipip"}}) {
    InterfaceConfig tun;
    tun.tun = TunCfg{};
    tun.tun->src = A(src);
    tun.tun->dst = A(dst);
    tun.tun->mode = mode;
    r->cfg.ifs.items.emplace_back("tun0", tun);
    t.addr(*r, "tun0", cidr);
  }
  // The Chain routes are kept here, so the outer packets can travel between the endpoints and the
  // differing modes are what stops the ping. R1 gets a timeout, not an error, because the far end
  // stays silent.
  auto r = t.pingAll(t.r1, "10.99.0.2", once());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].err, "timeout");
}

// ---- cancelling and the api ----

TEST(Ping, CancelStopsAtOnce) {
  Lan t;
  int reports = 0;
  // ping returns a function that cancels it. The callback counts every event, the closing one
  // included.
  auto cancel = ping(t.p1, A("10.0.0.2"), PingOpts{}, [&](const PingEvent&) { ++reports; });
  t.run(2000);
  EXPECT_EQ(reports, 1);
  cancel();
  EXPECT_TRUE(t.p1.waiters.empty());
  t.run(20000);
  // The count stays at 1, so cancelling sends no done event either. Code that waits for done must
  // not expect it after a cancel.
  EXPECT_EQ(reports, 1);
}

TEST(Ping, RemovedDeviceEndsItsPing) {
  Lan t;
  bool done = false;
  ping(t.p1, A("10.0.0.2"), PingOpts{}, [&](const PingEvent& e) { done = done || e.done; });
  // Unlike a cancel, removing the device does deliver the done event, so a caller waiting for the
  // end is not left hanging.
  removeDevice(t.p1);
  t.run(20000);
  EXPECT_TRUE(done);
}

TEST(Api, PingAndTracerouteJobs) {
  namespace api = velicora::api;
  Chain t;
  auto start = api::call(api::Json{{"op", "ping"}, {"id", t.p1.id}, {"dst", "10.2.0.2"}, {"count", 2}});
  ASSERT_TRUE(start["ok"]) << start.dump();
  int job = start["job"];
  // The call that starts a job returns at once and simulated time moves only in t.run, so the job
  // is certain to be unfinished here.
  auto pending = api::call(api::Json{{"op", "job"}, {"job", job}});
  EXPECT_EQ(pending["done"], false);
  t.run(20000);
  auto res = api::call(api::Json{{"op", "job"}, {"job", job}});
  ASSERT_EQ(res["done"], true) << res.dump();
  EXPECT_EQ(res["result"]["sent"], 2);
  // The second reply is compared because its time is free of ARP: ttl 125 after three routers, and
  // 12 for eight hops of 150 ms.
  EXPECT_EQ(res["result"]["received"], 2);
  EXPECT_EQ(res["result"]["replies"][1],
            (api::Json{{"seq", 2}, {"from", "10.2.0.2"}, {"ttl", 125}, {"ms", 12}}));

  // This relies on the ping above having filled the ARP tables. The first hop then costs 2 × 150 =
  // 300 simulated ms, reported as 3.
  auto tr = api::call(api::Json{{"op", "traceroute"}, {"id", t.p1.id}, {"dst", "10.2.0.2"}});
  t.run(20000);
  auto tres = api::call(api::Json{{"op", "job"}, {"job", tr["job"]}});
  ASSERT_EQ(tres["done"], true);
  ASSERT_EQ(tres["result"]["hops"].size(), 4u);
  EXPECT_EQ(tres["result"]["hops"][0], (api::Json{{"hop", 1}, {"from", "10.1.0.1"}, {"ms", 3}}));

  auto dev = api::call(api::Json{{"op", "device"}, {"id", t.r1.id}});
  ASSERT_TRUE(dev["routes"].is_array());
  // A connected route has no gateway, which the API gives as null rather than as an empty string.
  EXPECT_EQ(dev["routes"][0], (api::Json{{"type", "C"}, {"net", "10.1.0.0"}, {"len", 24}, {"gw", nullptr},
                                         {"ifn", "ether1"}}));

  // Requests that must be refused, each with its exact message. They cover an octet above 255, a
  // count just below its minimum, a size above its maximum, an unknown job number, and a DHCP
  // renewal on a port with a fixed address.
  struct Bad {
    api::Json req;
    const char* error;
  } bad[] = {
      {{{"op", "ping"}, {"id", t.p1.id}, {"dst", "10.2.0.256"}}, "indirizzo non valido: 10.2.0.256"},
      {{{"op", "ping"}, {"id", t.p1.id}, {"dst", "10.2.0.2"}, {"count", 0}}, "il campo «count» va da 1 a 1000"},
      {{{"op", "ping"}, {"id", t.p1.id}, {"dst", "10.2.0.2"}, {"size", 70000}}, "il campo «size» va da 0 a 65500"},
      {{{"op", "job"}, {"job", 999}}, "non c'è un'operazione con numero 999"},
      {{{"op", "dhcpRenew"}, {"id", t.p1.id}}, "PC1 non chiede l'indirizzo con il DHCP su eth0"},
  };
  for (auto& b : bad) {
    auto ans = api::call(b.req);
    EXPECT_EQ(ans["ok"], false) << b.req.dump();
    // The default for an absent error field makes the comparison fail with a readable message.
    EXPECT_EQ(ans.value("error", ""), b.error) << b.req.dump();
  }
  auto cj = api::call(api::Json{{"op", "ping"}, {"id", t.p1.id}, {"dst", "10.2.0.2"}});
  auto c = api::call(api::Json{{"op", "cancel"}, {"job", cj["job"]}});
  EXPECT_TRUE(c["ok"]);
  // A cancelled job counts as done straight away, without the clock having to run.
  EXPECT_EQ(api::call(api::Json{{"op", "job"}, {"job", cj["job"]}})["done"], true);
}

}  // namespace

namespace {

// Values from a file that make no sense are dropped or clamped on reading;
// what remains routes sanely.
TEST(BadInput, OutOfRangeValuesFromAFile) {
  Topo t;
  Json saved = Json::parse(R"({"id": 900, "type": "r-mikrotik", "cfg": {
      "hostname": "R9",
      "ifs": {"ether1": {"up": true, "ip": "10.0.0.1", "len": 40},
              "ether2": {"up": true, "ip": "300.1.1.1", "len": 24},
              "ether3": {"up": true, "ip": "10.3.0.1", "len": -5}},
      "routes": [{"net": "10.9.0.0", "len": 99, "gw": "10.0.0.2"},
                 {"net": "999.0.0.0", "len": 8, "gw": "10.0.0.2"},
                 {"net": "10.8.0.0", "len": 16, "gw": "not an address"}]}})");
  // The saved configuration goes through the same reading step as a loaded device, which is where
  // the odd values are dropped or clamped.
  Device* r = addDevice("r-mikrotik", 0, 0, &saved);
  ASSERT_TRUE(r);
  Device& a = t.pc("A", "10.0.0.2/24");
  Device& b = t.pc("B", "10.3.0.2/24");
  t.link(*r, "ether1", a, "eth0");
  t.link(*r, "ether3", b, "eth0");
  for (auto& e : routes(*r)) {
    EXPECT_GE(e.len, 0);
    EXPECT_LE(e.len, 32);
  }
  // An address with an octet of 300 is dropped, so ether2 stays without one and adds no connected
  // route.
  EXPECT_FALSE(r->cfg.ifs["ether2"].ip);
  // Lengths are clamped: ether1 becomes a /32 and ether3 a /0, so
  // everything but its own /32 is looked for on ether3, where only B answers.
  EXPECT_EQ(r->cfg.ifs["ether1"].plen(), 32);
  EXPECT_EQ(r->cfg.ifs["ether3"].plen(), 0);
  struct Case {
    const char* dst;
    bool ok;
    const char* err;
  } cases[] = {
      {"10.0.0.2", false, "timeout"}, {"10.3.0.2", true, ""},     {"10.9.0.1", false, "timeout"},
      {"10.8.0.1", false, "timeout"}, {"1.1.1.1", false, "timeout"},
  };
  for (auto& c : cases) {
    auto res = t.pingAll(*r, c.dst, once());
    ASSERT_EQ(res.size(), 1u) << c.dst;
    EXPECT_EQ(res[0].ok, c.ok) << c.dst;
    EXPECT_EQ(res[0].err, c.err) << c.dst;
  }
  std::vector<std::string> got;
  for (auto& e : routes(*r)) got.push_back(e.type + " " + I(e.net) + "/" + std::to_string(e.len) + " " + I(e.gw));
  EXPECT_EQ(got, (std::vector<std::string>{"C 10.0.0.1/32 ", "C 0.0.0.0/0 ", "S 10.9.0.0/32 10.0.0.2"}));
}

}  // namespace
