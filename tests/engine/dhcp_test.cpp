/*
 * Plays whole DHCP exchanges on small simulated networks, with a server, a router pool or a relay
 * giving out the addresses. Each test finishes the configuration first, because cabling a powered
 * client starts its discovery at once, then runs simulated milliseconds and looks at the result.
 * Results are read from the client's state and interface, the lease tables, the device notices and
 * the captures in W.cap. A client without an answer gives up after 9000 ms, so tests that expect
 * failure run for 10000.
 */
#include <gtest/gtest.h>

#include "l3topo.hpp"
#include "project/serial.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// A server with the DHCP service and `n` PCs on DHCP, all on one switch.
struct ServerLan : Topo {
  Device& srv = add("server", "SRV1");
  Device& s = sw("SW1");
  std::vector<Device*> pcs;
  // The server is set up and cabled here, but the PCs are only created: each test calls cable()
  // when it wants an exchange to begin, and can still change the configuration before that.
  explicit ServerLan(int n = 1, int count = 10) {
    addr(srv, "eth0", "10.0.0.1/24");
    DhcpdCfg c;
    c.on = true;
    c.start = A("10.0.0.100");
    c.count = count;
    c.gw = A("10.0.0.254");
    c.dns = A("10.0.0.53");
    srv.cfg.dhcpd = c;
    link(srv, "eth0", s, "ge-0/0/0");
    for (int i = 0; i < n; ++i) {
      Device& p = pc("PC" + std::to_string(i + 1));
      p.cfg.dhcp = true;
      pcs.push_back(&p);
    }
  }
  // Port 0 belongs to the server, so PCs use ports from 1 up.
  void cable(Device& p, int port) { link(p, "eth0", s, "ge-0/0/" + std::to_string(port)); }
};

// An interface without an address gives an empty string, which the tests read as "no lease".
std::string ipOf(Device& d, const char* ifn = "eth0") { return I(d.cfg.ifs[ifn].ip); }

// The DHCP messages seen on the wire, in order: "op from-device".
std::vector<std::string> dhcpOps() {
  std::vector<std::string> out;
  for (auto& c : W.cap)
    if (c.fr && c.fr->ip && c.fr->ip->udp && c.fr->ip->udp->dhcp()) {
      auto* d = dev(c.a);
      // The switch passes each message on and that leg is captured too, with the switch as c.a.
      // Skipping it leaves one entry per message.
      if (d && d->kind == "switch") continue;
      out.push_back(std::string(keyOf(kDhcpOps, c.fr->ip->udp->dhcp()->op)) + " " + (d ? d->cfg.hostname : "?"));
    }
  return out;
}

TEST(DhcpServer, CablingAHostStartsTheExchange) {
  ServerLan t;
  Device& p = *t.pcs[0];
  EXPECT_FALSE(p.dh);
  // The state is "disc" as soon as the cable is in, before any simulated time has passed.
  t.cable(p, 1);
  ASSERT_TRUE(p.dh);
  EXPECT_EQ(p.dh->state, "disc");
  t.run(2000);
  EXPECT_EQ(p.dh->state, "bound");
  EXPECT_EQ(ipOf(p), "10.0.0.100");
  EXPECT_EQ(p.cfg.ifs["eth0"].plen(), 24);
  EXPECT_EQ(I(p.cfg.gw), "10.0.0.254");
  EXPECT_EQ(I(p.cfg.dns), "10.0.0.53");
  EXPECT_EQ(t.srv.leases.at(*p.macs.find("eth0")), A("10.0.0.100"));
  EXPECT_EQ(dhcpOps(), (std::vector<std::string>{"DISCOVER PC1", "OFFER SRV1", "REQUEST PC1", "ACK SRV1"}));
  EXPECT_EQ(dhcpText(p), "Indirizzo ottenuto da un server DHCP.");
}

TEST(DhcpServer, MessagesCarryTheirRecords) {
  ServerLan t;
  Device& p = *t.pcs[0];
  t.cable(p, 1);
  t.run(2000);
  // These pointers borrow the packets held by the captures, so they are good only while those
  // records stay in W.cap. Nothing runs between here and their last use.
  std::vector<const IpPacket*> pk;
  for (auto& c : W.cap)
    if (c.fr->ip && c.fr->ip->udp && c.fr->ip->udp->dhcp() && dev(c.a)->kind != "switch")
      pk.push_back(c.fr->ip.get());
  ASSERT_EQ(pk.size(), 4u);
  Mac mac = *p.macs.find("eth0");
  struct Want {
    int sport, dport;
    const char* src;
    DhcpMsg body;
  } want[] = {
      {68, 67, "0.0.0.0", DhcpMsg{DhcpOp::DISCOVER, mac, {}, {}, {}, {}, {}, {}}},
      {67, 68, "10.0.0.1",
       DhcpMsg{DhcpOp::OFFER, mac, A("10.0.0.100"), 24, A("10.0.0.254"), A("10.0.0.53"), A("10.0.0.1"), {}}},
      {68, 67, "0.0.0.0", DhcpMsg{DhcpOp::REQUEST, mac, A("10.0.0.100"), {}, {}, {}, A("10.0.0.1"), {}}},
      {67, 68, "10.0.0.1",
       DhcpMsg{DhcpOp::ACK, mac, A("10.0.0.100"), 24, A("10.0.0.254"), A("10.0.0.53"), A("10.0.0.1"), {}}},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pk[i]->udp->sport, want[i].sport) << i;
    EXPECT_EQ(pk[i]->udp->dport, want[i].dport) << i;
    EXPECT_EQ(I(pk[i]->src), want[i].src) << i;
    EXPECT_EQ(I(pk[i]->dst), "255.255.255.255") << i;
    EXPECT_EQ(pk[i]->ttl, 64) << i;
    EXPECT_EQ(*pk[i]->udp->dhcp(), want[i].body) << i;
  }
  // The summaries read these fields.
  Frame f = ipFrame(std::make_shared<IpPacket>(*pk[1]));
  EXPECT_EQ(summ(f), "DHCP OFFER  indirizzo 10.0.0.100/24");
}

TEST(DhcpServer, NoServerFailsAfterThreeDiscoveries) {
  Topo t;
  Device& p = t.pc("PC1");
  Device& s = t.sw("SW1");
  p.cfg.dhcp = true;
  t.link(p, "eth0", s, "ge-0/0/0");
  // Discoveries leave at 0, 3000 and 6000, and the last one also gets its 3000 ms: at 8999 the
  // client still waits, at 9001 it has failed.
  t.run(8999);
  EXPECT_EQ(p.dh->state, "disc");
  t.run(2);
  EXPECT_EQ(p.dh->state, "fail");
  std::vector<double> at;
  // There is no filter on the protocol, so the check also shows that the PC sends nothing besides
  // the three discoveries.
  for (auto& c : W.cap)
    if (c.a == p.id) at.push_back(c.t);
  EXPECT_EQ(at, (std::vector<double>{0, 3000, 6000}));
  EXPECT_EQ(ipOf(p), "");
  EXPECT_EQ(dhcpText(p),
            "Nessun server DHCP ha risposto. Controlla che un Server con il servizio attivo sia nella stessa LAN.");
}

TEST(DhcpServer, ExhaustedRangeLeavesTheSecondClientWithout) {
  ServerLan t(2, 1);
  t.cable(*t.pcs[0], 1);
  t.run(2000);
  t.cable(*t.pcs[1], 2);
  t.run(10000);
  EXPECT_EQ(ipOf(*t.pcs[0]), "10.0.0.100");
  EXPECT_EQ(t.pcs[1]->dh->state, "fail");
  EXPECT_EQ(ipOf(*t.pcs[1]), "");
}

TEST(DhcpServer, RangeSkipsTheServersOwnAddress) {
  ServerLan t;
  t.srv.cfg.dhcpd->start = A("10.0.0.1");
  t.cable(*t.pcs[0], 1);
  t.run(2000);
  EXPECT_EQ(ipOf(*t.pcs[0]), "10.0.0.2");
}

TEST(DhcpServer, PowerCycleAsksAgainAndGetsTheSameAddress) {
  ServerLan t(2);
  t.cable(*t.pcs[0], 1);
  t.cable(*t.pcs[1], 2);
  t.run(3000);
  // The second PC is the one switched off, so getting its address back depends on the remembered
  // lease and not on being first in the range.
  Device& p = *t.pcs[1];
  std::string before = ipOf(p);
  ASSERT_FALSE(before.empty());
  powerSet(p, false);
  EXPECT_EQ(ipOf(p), "");
  EXPECT_FALSE(p.dh);
  t.run(1000);
  // The server went off and on in between: it still remembers.
  powerSet(t.srv, false);
  powerSet(t.srv, true);
  EXPECT_EQ(t.srv.leases.size(), 2u);
  powerSet(p, true);
  ASSERT_TRUE(p.dh);
  EXPECT_EQ(p.dh->state, "disc");
  t.run(2000);
  EXPECT_EQ(p.dh->state, "bound");
  EXPECT_EQ(ipOf(p), before);
}

// Cabling a host that is off starts nothing; switching it on with the cable in place does.
TEST(DhcpServer, HostSwitchedOffWhenCabledWaitsForPower) {
  ServerLan t;
  Device& p = *t.pcs[0];
  powerSet(p, false);
  t.cable(p, 1);
  t.run(2000);
  EXPECT_FALSE(p.dh);
  powerSet(p, true);
  t.run(2000);
  EXPECT_EQ(ipOf(p), "10.0.0.100");
}

TEST(DhcpServer, LoadingAProjectAsksAgain) {
  ServerLan t;
  Device& p = *t.pcs[0];
  t.cable(p, 1);
  t.run(2000);
  auto saved = velicora::project::serialize();
  ASSERT_FALSE(velicora::project::load(saved));
  // The PC is looked up again by name, since p refers to the device as it was before the load.
  Device* q = devByName("PC1");
  ASSERT_TRUE(q);
  ASSERT_TRUE(q->dh);
  EXPECT_EQ(q->dh->state, "disc");
  t.run(2000);
  EXPECT_EQ(q->dh->state, "bound");
  EXPECT_EQ(ipOf(*q), "10.0.0.100");
}

// The client takes over a DNS address only when the ACK carries one, so a value typed by hand
// survives.
TEST(DhcpServer, AckWithoutDnsKeepsTheManualOne) {
  ServerLan t;
  t.srv.cfg.dhcpd->dns.reset();
  Device& p = *t.pcs[0];
  p.cfg.dns = A("9.9.9.9");
  t.cable(p, 1);
  t.run(2000);
  EXPECT_EQ(I(p.cfg.dns), "9.9.9.9");
}

TEST(DhcpServer, ReleaseAndRenew) {
  ServerLan t;
  Device& p = *t.pcs[0];
  t.cable(p, 1);
  t.run(2000);
  dhcpRelease(p);
  EXPECT_EQ(ipOf(p), "");
  EXPECT_EQ(p.cfg.dns, std::nullopt);  // it came from DHCP
  EXPECT_EQ(p.dh->state, "rel");
  // 10000 ms is longer than a full round of discoveries. A released client stays released until
  // dhcpStart() is called.
  t.run(10000);
  EXPECT_EQ(p.dh->state, "rel");
  dhcpStart(p);
  t.run(2000);
  EXPECT_EQ(ipOf(p), "10.0.0.100");
}

// ---- router pools ----

struct PoolLan : Topo {
  Device& r = router("R1");
  Device& s = sw("SW1");
  // The pool names only its network and DNS: with no bounds it may use the whole /24, and with no
  // gateway clients get a fallback. Tests narrow it through r.cfg.dhcps before they add a client.
  PoolLan() {
    addr(r, "ether1", "10.5.0.1/24");
    auto& srv = dhcpsOf(r);
    DhcpsPool q;
    q.name = "LAN";
    q.net = A("10.5.0.0");
    q.len = 24;
    q.dns = A("10.5.0.53");
    srv.pools.push_back(q);
    link(r, "ether1", s, "ge-0/0/0");
  }
  // DHCP is switched on before the link, because the link is what starts the exchange. Port 0 is
  // taken by the router.
  Device& client(int port) {
    Device& p = pc("PC" + std::to_string(port));
    p.cfg.dhcp = true;
    link(p, "eth0", s, "ge-0/0/" + std::to_string(port));
    return p;
  }
};

TEST(DhcpPool, RouterHandsOutAddressesOutsideExclusions) {
  PoolLan t;
  // Exclusions come as pairs of numbers or as text with a third element, and both forms must work.
  // Both ends are excluded, so a pair with equal ends removes a single address.
  t.r.cfg.dhcps->excl = Json::array({Json::array({A("10.5.0.2"), A("10.5.0.5")}), Json::array({"10.5.0.7", "10.5.0.7", "ios"})});
  t.r.cfg.dhcps->pools[0].gw = A("10.5.0.6");
  Device& a = t.client(1);
  t.run(2000);
  Device& b = t.client(2);
  t.run(2000);
  // .1 is the router, .2-.5 excluded, .6 the pool's gateway, .7 excluded.
  EXPECT_EQ(ipOf(a), "10.5.0.8");
  EXPECT_EQ(ipOf(b), "10.5.0.9");
  EXPECT_EQ(I(a.cfg.gw), "10.5.0.6");
  EXPECT_EQ(I(a.cfg.dns), "10.5.0.53");
}

// With no gateway in the pool, the client gets the router's address on the interface where its
// request came in. The ping shows that this gateway answers.
TEST(DhcpPool, GatewayDefaultsToTheArrivalInterface) {
  PoolLan t;
  Device& a = t.client(1);
  t.run(2000);
  EXPECT_EQ(ipOf(a), "10.5.0.2");
  EXPECT_EQ(I(a.cfg.gw), "10.5.0.1");
  auto r = t.pingAll(a, "10.5.0.1", PingOpts{1, 300, 4500, {}});
  EXPECT_TRUE(r[0].ok);
}

TEST(DhcpPool, ExhaustedPoolLeavesANotice) {
  PoolLan t;
  // Equal bounds leave a pool of one address, which the first client takes. The notice appears on
  // the router, while the second client only sees its discoveries fail.
  t.r.cfg.dhcps->pools[0].lo = A("10.5.0.10");
  t.r.cfg.dhcps->pools[0].hi = A("10.5.0.10");
  t.client(1);
  t.run(2000);
  Device& b = t.client(2);
  t.run(10000);
  EXPECT_EQ(b.dh->state, "fail");
  ASSERT_FALSE(t.r.gwLog.empty());
  EXPECT_EQ(t.r.gwLog.back().text, "DHCP: il gruppo LAN non ha più indirizzi liberi.");
}

TEST(DhcpPool, DisabledServiceOrPoolAnswersNothing) {
  for (int variant = 0; variant < 2; ++variant) {
    // Each variant builds its own network, so the first one's settings and leases cannot affect
    // the second.
    PoolLan t;
    if (variant == 0) t.r.cfg.dhcps->on = false;
    else t.r.cfg.dhcps->pools[0].on = false;
    Device& a = t.client(1);
    t.run(10000);
    EXPECT_EQ(a.dh->state, "fail") << variant;
  }
}

// The router sets an address aside when it makes an offer. The client's REQUEST is a broadcast
// that names the chosen server, so the router sees it too and can release its own.
TEST(DhcpPool, TwoServersTheClientTakesTheFirstOffer) {
  // A server answers first (one hop closer); the router frees what it offered.
  PoolLan t;
  Device& srv = t.add("server", "SRV1");
  t.addr(srv, "eth0", "10.5.0.250/24");
  DhcpdCfg c;
  c.on = true;
  c.start = A("10.5.0.100");
  srv.cfg.dhcpd = c;
  Device& a = t.pc("PC1");
  a.cfg.dhcp = true;
  // Client and server share a second switch; the router is one switch further.
  Device& s2 = t.sw("SW2");
  t.link(s2, "ge-0/0/0", t.s, "ge-0/0/9");
  t.link(srv, "eth0", s2, "ge-0/0/1");
  t.link(a, "eth0", s2, "ge-0/0/2");
  t.run(3000);
  ASSERT_EQ(a.dh->state, "bound");
  EXPECT_EQ(ipOf(a), "10.5.0.100");
  EXPECT_EQ(srv.leases.size(), 1u);
  EXPECT_TRUE(t.r.leases.empty());  // its offer was not taken: freed
  // An empty lease table would also fit a router that never answered, so its offer is counted in
  // the captures.
  int offers = 0;
  for (auto& c : W.cap)
    if (c.a == t.r.id && c.fr->ip && c.fr->ip->udp && c.fr->ip->udp->dhcp() && c.fr->ip->udp->dhcp()->op == DhcpOp::OFFER) ++offers;
  EXPECT_EQ(offers, 1);  // the router did offer
}

// ---- relays ----

struct Relayed : Topo {
  Device& p = pc("PC1");
  Device& r = router("R1");
  Device& srv = add("server", "SRV1");
  Relayed() {
    p.cfg.dhcp = true;
    addr(r, "ether1", "10.1.0.1/24");
    addr(r, "ether2", "10.2.0.1/24");
    r.cfg.ifs["ether1"].helper = A("10.2.0.10");
    addr(srv, "eth0", "10.2.0.10/24");
    srv.cfg.gw = A("10.2.0.1");
    DhcpdCfg c;
    c.on = true;
    c.start = A("10.2.0.100");
    c.dns = A("10.2.0.53");
    // This range serves the network behind the relay. It has no gateway or DNS of its own: the
    // relay address fills in the first, the service's DNS the second.
    DhcpdPool far;
    far.start = A("10.1.0.50");
    far.len = 24;
    far.count = 5;
    c.pools = std::vector<DhcpdPool>{far};
    srv.cfg.dhcpd = c;
    link(srv, "eth0", r, "ether2");
  }
};

TEST(DhcpRelay, ServerRangeForTheRelayedNetwork) {
  Relayed t;
  t.link(t.p, "eth0", t.r, "ether1");
  t.run(4000);
  EXPECT_EQ(t.p.dh->state, "bound");
  EXPECT_EQ(ipOf(t.p), "10.1.0.50");
  EXPECT_EQ(I(t.p.cfg.gw), "10.1.0.1");   // the range names none: the relay address
  EXPECT_EQ(I(t.p.cfg.dns), "10.2.0.53");  // the service's
  // Relayed legs carry giaddr and go 67 -> 67.
  int relayed = 0;
  for (auto& c : W.cap) {
    auto& ip = c.fr->ip;
    if (!ip || !ip->udp || !ip->udp->dhcp() || !ip->udp->dhcp()->giaddr) continue;
    EXPECT_EQ(ip->udp->dhcp()->giaddr, A("10.1.0.1"));
    // Only legs with the server at one end are counted; the leg from relay to client is not one of
    // the four and does not use the same ports.
    if (c.b == t.srv.id || c.a == t.srv.id) {
      ++relayed;
      EXPECT_EQ(ip->udp->sport, 67);
      EXPECT_EQ(ip->udp->dport, 67);
    }
  }
  EXPECT_EQ(relayed, 4);  // DISCOVER, OFFER, REQUEST, ACK between relay and server
  auto r = t.pingAll(t.p, "10.2.0.10", PingOpts{1, 300, 4500, {}});
  EXPECT_TRUE(r[0].ok);
}

TEST(DhcpRelay, RouterPoolForTheRelayedNetwork) {
  Relayed t;
  t.srv.cfg.dhcpd->on = false;
  // R2 in front of the client relays to R1's pool.
  Device& r2 = t.router("R2");
  t.addr(r2, "ether1", "10.7.0.1/24");
  t.addr(r2, "ether2", "10.1.0.2/24");
  r2.cfg.ifs["ether1"].helper = A("10.1.0.1");
  r2.cfg.routes->push_back(Route{A("0.0.0.0"), 0, A("10.1.0.1"), std::nullopt, Json()});
  t.route(t.r, "10.7.0.0/24", "10.1.0.2");
  DhcpsPool q;
  q.name = "FAR";
  q.net = A("10.7.0.0");
  q.len = 24;
  dhcpsOf(t.r).pools.push_back(q);
  t.link(t.r, "ether1", r2, "ether2");
  t.link(t.p, "eth0", r2, "ether1");
  t.run(4000);
  EXPECT_EQ(ipOf(t.p), "10.7.0.2");  // .1 is the relay address
  EXPECT_EQ(I(t.p.cfg.gw), "10.7.0.1");
}

TEST(DhcpRelay, NoRangeForThatNetworkIsANotice) {
  Relayed t;
  t.srv.cfg.dhcpd->pools->clear();
  t.link(t.p, "eth0", t.r, "ether1");
  t.run(10000);
  EXPECT_EQ(t.p.dh->state, "fail");
  ASSERT_FALSE(t.srv.gwLog.empty());
  EXPECT_EQ(t.srv.gwLog.back().text,
            "DHCP: richiesta inoltrata da 10.1.0.1, ma nessun gruppo di indirizzi è definito per quella rete.");
}

}  // namespace
