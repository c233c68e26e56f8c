/*
 * Checks firewall rules, access lists, address translation, VLAN interfaces on a switch and the
 * loading of saved filter settings, on small simulated networks. The network structs create
 * devices, addresses and cables in their constructors; a test then edits the configuration and
 * either sends pings and web requests through the clock or hands a hand-made packet straight to a
 * check such as fwVerdict, aclCheck, natOut or natIn. Refusals are read back as exact notes from
 * the shared event list W.events, and matches from the hits and miss counters. Counters and
 * translation tables carry on from step to step, so the order inside a test matters.
 */
#include <gtest/gtest.h>

#include "engine/filtering.hpp"
#include "engine/services/web.hpp"
#include "engine/switching.hpp"
#include "l3topo.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// A single request per ping, which is what answered expects and what keeps the hit counters easy
// to predict.
PingOpts once() {
  PingOpts o;
  o.count = 1;
  return o;
}

// Goes with once(): an empty list, a failed ping or more than one event counts as not answered.
bool answered(const std::vector<PingEvent>& evs) { return evs.size() == 1 && evs[0].ok; }

// Drop notes written at one device.
std::vector<std::string> drops(const std::string& at) {
  // Reads the event list from its start, so notes from earlier steps of the same test are found as
  // well.
  std::vector<std::string> out;
  for (auto& e : W.events)
    if (e.at == at && e.status == "drop") out.push_back(e.note);
  return out;
}

bool dropped(const std::string& at, const std::string& note) {
  // Kept in a variable because drops builds a new vector at each call, and begin and end must come
  // from the same one.
  auto d = drops(at);
  return std::find(d.begin(), d.end(), note) != d.end();
}

// Turns a prefix into the net and len object that list rules use for src and dst. The text must be
// a valid prefix, as the parsed result is used at once.
Json net(const char* cidr) {
  auto c = parseCidr(cidr);
  return Json{{"net", c->ip}, {"len", c->len}};
}

// With another type the same helper makes replies and ICMP errors. The id ties a reply to its
// request, the part that ports play for UDP and TCP.
PktPtr echo(const char* src, const char* dst, int id, IcmpType type = IcmpType::echo) {
  auto p = std::make_shared<IpPacket>();
  p->src = A(src);
  p->dst = A(dst);
  p->proto = IpProto::icmp;
  Icmp m;
  m.type = type;
  m.id = id;
  p->icmp = m;
  return p;
}

// The DNS message is empty filler: the tests that use this look at addresses and ports, not at the
// content.
PktPtr udp(const char* src, const char* dst, int sport, int dport) {
  return udpPacket(A(src), A(dst), 64, sport, dport, DnsMsg{});
}

// The flags are left to the caller because established rules tell the opening SYN from later
// segments by them.
PktPtr tcp(const char* src, const char* dst, int sport, int dport, TcpFlags fl) {
  auto t = std::make_shared<Tcp>();
  t->sport = sport;
  t->dport = dport;
  t->flags = fl;
  auto p = std::make_shared<IpPacket>();
  p->src = A(src);
  p->dst = A(dst);
  p->proto = IpProto::tcp;
  p->tcp = t;
  return p;
}

// PC (192.168.1.10) - FW port1 | port2 - SRV (203.0.113.10).
struct FwNet : Topo {
  // The Topo base is built first and these references are bound in the order written, so the
  // constructor body finds the three devices ready to be addressed and cabled.
  Device& fw = add("firewall", "FW");
  Device& pc1 = pc("PC", "192.168.1.10/24", "192.168.1.1");
  Device& srv = pc("SRV", "203.0.113.10/24", "203.0.113.1");
  FwNet() {
    addr(fw, "port1", "192.168.1.1/24");
    addr(fw, "port2", "203.0.113.1/24");
    link(pc1, "eth0", fw, "port1");
    link(srv, "eth0", fw, "port2");
  }
};

TEST(Firewall, AnswersComeBackThroughTheMemoryWhichExpires) {
  FwNet n;
  // With refusal as the default and ICMP allowed from port1 alone, the reply entering at port2
  // matches no rule. It can pass just because the firewall remembers the request.
  n.fw.cfg.fw->def = "deny";
  n.fw.cfg.fw->rules = Json::array({Json{{"act", "allow"}, {"proto", "icmp"}, {"from", "port1"}}});
  EXPECT_TRUE(answered(n.pingAll(n.pc1, "203.0.113.10", once())));
  EXPECT_EQ(n.fw.cfg.fw->rules[0]["hits"], 1);  // the answer passed on memory alone

  // A conversation started outside is refused, at the firewall.
  EXPECT_FALSE(answered(n.pingAll(n.srv, "192.168.1.10", once())));
  EXPECT_TRUE(dropped("FW", "bloccato dal firewall (criterio predefinito)")) << ::testing::PrintToString(drops("FW"));

  // The same answer, late: the memory lives 60000 ms after the last packet.
  int id = W.pid - 1;  // the PC's ping
  auto reply = echo("203.0.113.10", "192.168.1.10", id, IcmpType::reply);
  // The key taken from the reply finds the entry that the request made, so both directions of a
  // conversation share one key.
  auto key = fwKey(*reply);
  ASSERT_TRUE(n.fw.fwst.count(key));
  double expiry = n.fw.fwst[key];
  EXPECT_GT(expiry, W.t);
  EXPECT_LE(expiry, W.t + kFwLife);
  // Moves the clock to one millisecond past the expiry. The same reply is then judged like a new
  // packet, and no rule lets it in from port2.
  n.run(expiry - W.t + 1);
  EXPECT_EQ(fwCheck(n.fw, *reply, "port2", "port1"), "bloccato dal firewall (criterio predefinito)");

  // ICMP errors are not judged; a switched-off firewall passes everything.
  auto err = echo("203.0.113.10", "192.168.1.10", 0, IcmpType::unreach);
  // fwCheck gives the reason for a refusal, or nullopt when the packet passes. The error passes
  // here although the default is deny and nothing is remembered for it.
  EXPECT_EQ(fwCheck(n.fw, *err, "port2", "port1"), std::nullopt);
  n.fw.cfg.fw->disabled = true;
  EXPECT_EQ(fwCheck(n.fw, *reply, "port2", "port1"), std::nullopt);
}

TEST(Firewall, DecisionsByRuleZoneAndModel) {
  // One row of the table: the rules and zones to install, the packet with the interfaces it enters
  // and leaves by, and the expected verdict with its exact reason.
  struct Case {
    const char* what;
    Json rules;
    Json zones;
    bool strict;
    const char* in;
    const char* out;
    PktPtr pkt;
    bool ok;
    const char* why;
  };
  auto web = tcp("203.0.113.10", "192.168.1.20", 40000, 80, TcpFlags::SYN);
  auto ping = echo("192.168.1.10", "203.0.113.10", 7);
  // Nothing is cabled to port3: the verdict is asked for by interface name, so the DMZ needs no
  // device.
  Json lanWan = {{"port1", "lan"}, {"port2", "wan"}, {"port3", "dmz"}};
  // The @ marks a zone, so this rule matches whatever interface is in lan; without it, as in
  // "port1", the text names an interface.
  Json web80 = Json::array({Json{{"act", "allow"}, {"proto", "tcp"}, {"port", 80}, {"to", "@lan"}}});
  // Would refuse everything if it were read, so a passing ping shows that a rule marked off is
  // skipped.
  Json offDeny = Json::array({Json{{"act", "deny"}, {"proto", "any"}, {"off", true}}});
  Json v6 = Json::array({Json{{"act", "deny"}, {"src", Json{{"net", "2001:db8::"}, {"len", 32}}}}});
  // The rule says tcp but its services say icmp. The ping is refused by it, so a services list
  // decides in place of proto.
  Json svc = Json::array({Json{{"act", "deny"}, {"proto", "tcp"}, {"svcs", Json::array({Json{{"proto", "icmp"}}})}}});
  std::vector<Case> cases = {
      {"a rule names the zone", web80, lanWan, false, "port2", "port1", web, true, "regola 1"},
      {"port must match", web80, lanWan, false, "port2", "port1", tcp("203.0.113.10", "192.168.1.20", 1, 81, TcpFlags::SYN),
       false, "da zona esterna → interna"},
      {"lan goes anywhere", Json::array(), lanWan, false, "port1", "port2", ping, true, "da zona interna → esterna"},
      {"dmz to wan", Json::array(), lanWan, false, "port3", "port2", ping, true, "da zona DMZ → esterna"},
      {"wan to dmz without forwarding", Json::array(), lanWan, false, "port2", "port3", web, false,
       "da zona esterna → DMZ"},
      {"switched-off rule", offDeny, Json::object(), false, "port1", "port2", ping, true, "criterio predefinito"},
      {"IPv6 network never matches", v6, Json::object(), false, "port1", "port2", ping, true, "criterio predefinito"},
      {"services replace the protocol", svc, Json::object(), false, "port1", "port2", ping, false, "regola 1"},
      {"strict, same zone", Json::array(), Json{{"port1", "lan"}, {"port2", "lan"}}, true, "port1", "port2", ping, true,
       "stessa zona"},
      {"strict, no zone", Json::array(), Json{{"port1", "lan"}}, true, "port1", "port2", ping, false,
       "interfaccia senza zona"},
      {"strict, zones differ", Json::array(), lanWan, true, "port1", "port2", ping, false,
       "nessuna regola corrisponde: rifiuto implicito"},
  };
  for (auto& c : cases) {
    FwNet n;
    n.fw.cfg.fw->rules = c.rules;
    n.fw.cfg.fw->zones = c.zones;
    // Set just for the strict rows, so the others run with the field as a new firewall has it.
    if (c.strict) n.fw.cfg.fw->strict = true;
    auto v = fwVerdict(n.fw, *c.pkt, c.in, std::string(c.out));
    EXPECT_EQ(v.ok, c.ok) << c.what;
    EXPECT_EQ(v.why, c.why) << c.what;
  }

  // wan → dmz passes to a published server and port only; a bound list refuses the rest.
  FwNet n;
  n.fw.cfg.fw->zones = lanWan;
  n.fw.cfg.nat->fwd = Json::array({Json{{"proto", "tcp"}, {"port", 8080}, {"to", A("192.168.1.20")}, {"toPort", 80}}});
  EXPECT_TRUE(fwVerdict(n.fw, *web, "port2", std::string("port3")).ok);
  // A list bound to the entry interface comes before the exception for published servers: no rule
  // permits the packet, so the list's implicit refusal applies.
  n.fw.cfg.fw->bind = Json{{"port2", "OUTSIDE_IN"}};
  EXPECT_EQ(fwVerdict(n.fw, *web, "port2", std::string("port3")).why, "rifiuto implicito dell'access-list OUTSIDE_IN");
}

// PC1 - R ether1 | ether2 - PC2
struct TwoNets : Topo {
  // Both PCs use R as their gateway, so a ping between them crosses an inbound check on one
  // interface and an outbound check on the other.
  Device& r = router("R");
  Device& p1 = pc("PC1", "10.1.0.2/24", "10.1.0.1");
  Device& p2 = pc("PC2", "10.2.0.2/24", "10.2.0.1");
  TwoNets() {
    addr(r, "ether1", "10.1.0.1/24");
    addr(r, "ether2", "10.2.0.1/24");
    link(p1, "eth0", r, "ether1");
    link(p2, "eth0", r, "ether2");
  }
  // Adds a list without putting it to use; bind does that by name. The miss counter starts at zero
  // and grows when a packet matches no line.
  void list(const char* name, Json rules) {
    r.cfg.acl->lists.push_back(Json{{"name", name}, {"rules", rules}, {"miss", 0}});
  }
  // Indexing creates the missing levels, giving for example {"ether1": {"in": "110"}}. An
  // interface holds one list for each direction, so a second call replaces the first.
  void bind(const char* ifn, const char* dir, const char* name) { r.cfg.acl->bind[ifn][dir] = name; }
};

TEST(Acl, ImplicitDenyCountsAndDenyLinesNameThemselves) {
  TwoNets n;
  // A single line for TCP port 80. The ping matches no line, so it raises miss and leaves hits
  // alone.
  n.list("110", Json::array({Json{{"act", "permit"}, {"proto", "tcp"}, {"port", 80}}}));
  n.bind("ether1", "in", "110");
  EXPECT_FALSE(answered(n.pingAll(n.p1, "10.2.0.2", once())));
  EXPECT_TRUE(dropped("R", "bloccato dall'ACL 110: nessuna riga corrisponde, vale il rifiuto implicito (in ingresso su ether1)"));
  EXPECT_EQ(n.r.cfg.acl->lists[0]["miss"], 1);
  // The web passes the same list.
  EXPECT_EQ(aclCheck(n.r, "ether1", "in", *tcp("10.1.0.2", "10.2.0.2", 5000, 80, TcpFlags::SYN)), std::nullopt);
  // This hit comes from the direct aclCheck call above: the check itself counts, even when no
  // packet travels.
  EXPECT_EQ(n.r.cfg.acl->lists[0]["rules"][0]["hits"], 1);

  // Outbound, the first matching line decides.
  n.r.cfg.acl->bind = Json::object();
  // The order of the lines decides: the ping matches both, and with the permit line first it would
  // pass.
  n.list("120", Json::array({Json{{"act", "deny"}, {"proto", "icmp"}, {"dst", net("10.2.0.2/32")}},
                             Json{{"act", "permit"}, {"proto", "ip"}}}));
  n.bind("ether2", "out", "120");
  EXPECT_FALSE(answered(n.pingAll(n.p1, "10.2.0.2", once())));
  EXPECT_TRUE(dropped("R", "bloccato dall'ACL 120, riga 1 (in uscita da ether2)"));
  EXPECT_TRUE(answered(n.pingAll(n.r, "10.2.0.2", once())));  // the router's own packets pass no outbound list

  // A list bound but not defined, or still empty, lets everything pass.
  n.r.cfg.acl->bind = Json::object();
  n.bind("ether1", "in", "199");
  EXPECT_TRUE(answered(n.pingAll(n.p1, "10.2.0.2", once())));
  // The name 199 was bound before the list existed. Now the list exists without lines and still
  // refuses nothing; list 110, which has a line, showed the implicit refusal.
  n.list("199", Json::array());
  EXPECT_TRUE(answered(n.pingAll(n.p1, "10.2.0.2", once())));
}

TEST(Acl, EstablishedPassesAllButABareSyn) {
  TwoNets n;
  n.list("101", Json::array({Json{{"act", "permit"}, {"proto", "tcp"}, {"est", true}}}));
  n.bind("ether2", "in", "101");
  // The packets look like a web server's answers, from port 80 to port 5000. A lone SYN matches no
  // line and meets the implicit refusal. aclCheck gives nullopt for a pass, hence the negation.
  for (auto [fl, pass] : std::vector<std::pair<TcpFlags, bool>>{
           {TcpFlags::SYN, false}, {TcpFlags::SYN_ACK, true}, {TcpFlags::ACK, true}, {TcpFlags::PSH, true}})
    EXPECT_EQ(!aclCheck(n.r, "ether2", "in", *tcp("10.2.0.2", "10.1.0.2", 80, 5000, fl)), pass) << int(fl);
}

TEST(Acl, InboundListsSeePacketsForTheDeviceItself) {
  TwoNets n;
  n.list("1", Json::array({Json{{"act", "deny"}, {"proto", "ip"}, {"src", net("10.1.0.0/24")}}}));
  n.bind("ether1", "in", "1");
  // The target is the router's own address on ether1, so nothing is forwarded, and the inbound
  // list is still applied first.
  EXPECT_FALSE(answered(n.pingAll(n.p1, "10.1.0.1", once())));
  EXPECT_TRUE(dropped("R", "bloccato dall'ACL 1, riga 1 (in ingresso su ether1)"));
  // Routing updates from that side are refused the same way.
  ipRx(n.r, "ether1", udp("10.1.0.2", "224.0.0.9", 520, 520));
  // One hit for the ping and one for the RIP datagram, sent to a multicast address on port 520 and
  // handed directly to ipRx.
  EXPECT_EQ(n.r.cfg.acl->lists[0]["rules"][0]["hits"], 2);
}

// Twenty PCs on a switch behind R (ether1 inside, ether2 outside), one server outside.
struct Pat : Topo {
  Device& r = router("R");
  Device& s = add("s-cisco", "SW");
  Device& srv = pc("SRV", "203.0.113.10/24", "203.0.113.1");
  std::vector<Device*> pcs;
  // Cables at most 14 PCs whatever n says; a test that wants more adds a second switch itself.
  explicit Pat(int n = 20) {
    addr(r, "ether1", "192.168.1.1/24");
    addr(r, "ether2", "203.0.113.1/24");
    // Naming the outside interface is enough to get port translation; tests set mode when they
    // want something else.
    r.cfg.nat->out = {"ether2"};
    link(r, "ether1", s, "GigabitEthernet0/1");
    link(r, "ether2", srv, "eth0");
    for (int i = 0; i < std::min(n, 14); ++i) {  // the switch has 14 access ports
      auto cidr = "192.168.1." + std::to_string(10 + i) + "/24";
      Device& p = pc("PC" + std::to_string(i + 1), cidr.c_str(), "192.168.1.1");
      link(p, "eth0", s, "FastEthernet0/" + std::to_string(i + 1));
      pcs.push_back(&p);
    }
  }
  // All ping at once; the answers counted.
  int pingAllAt(const char* dst) {
    // The callbacks write to these two locals, so the loop below runs the clock until each ping
    // has reported its end, for at most 600 steps of 100 ms.
    int ok = 0, done = 0;
    for (auto* p : pcs)
      ping(*p, A(dst), once(), [&](const PingEvent& e) {
        // The closing event of a ping is counted apart from its replies, so it never adds to ok.
        if (e.done) done++;
        else if (e.ok) ok++;
      });
    for (int t = 0; done < int(pcs.size()) && t < 600; ++t) run(100);
    return ok;
  }
};

TEST(Nat, PortTranslationOfManyInsideHosts) {
  // Twenty hosts: fourteen on the switch, six more on a second one.
  Pat n;
  Device& s2 = n.add("s-cisco", "SW2");
  n.link(n.s, "GigabitEthernet0/2", s2, "GigabitEthernet0/1");
  for (int i = 14; i < 20; ++i) {
    auto cidr = "192.168.1." + std::to_string(10 + i) + "/24";
    Device& p = n.pc("PC" + std::to_string(i + 1), cidr.c_str(), "192.168.1.1");
    n.link(p, "eth0", s2, "FastEthernet0/" + std::to_string(i - 13));
    n.pcs.push_back(&p);
  }
  ASSERT_EQ(n.pcs.size(), 20u);
  // The router learns the server first: a cold resolution holds only eight packets.
  EXPECT_TRUE(answered(n.pingAll(n.r, "203.0.113.10", once())));
  EXPECT_TRUE(n.r.natt.out.empty());  // its own packets are not translated
  EXPECT_EQ(n.pingAllAt("203.0.113.10"), 20);
  EXPECT_EQ(n.r.natt.out.size(), 20u);
  // A set drops repeats, so twenty members mean that no two hosts share a public id. It is also
  // sorted, which makes its ends the lowest and highest id given out.
  std::set<int> pubs;
  for (auto& [k, e] : n.r.natt.out) pubs.insert(e->pub);
  EXPECT_EQ(pubs.size(), 20u);
  EXPECT_EQ(*pubs.begin(), 40001);
  EXPECT_EQ(*pubs.rbegin(), 40020);
  // The server saw only the router's outside address.
  int seen = 0;
  // Translated echoes carry ids from 40001 up, while the router's own ping kept its small id. The
  // comparison leaves that first ping out of the count.
  for (auto& e : W.events)
    if (e.at == "SRV" && e.status == "rx" && e.fr.ip && e.fr.ip->icmp && e.fr.ip->icmp->type == IcmpType::echo) {
      EXPECT_EQ(e.fr.ip->src, A("203.0.113.1"));
      if (e.fr.ip->icmp->id > 40000) seen++;  // not the router's own
    }
  EXPECT_EQ(seen, 20);
  // Switching the router off and on empties the table.
  powerSet(n.r, false);
  powerSet(n.r, true);
  EXPECT_TRUE(n.r.natt.out.empty());
}

TEST(Nat, SameSourcePortGetsTwoPublicPortsAndAnswersFindTheirHost) {
  Pat n(2);
  std::string why;
  // Both hosts send from port 5000 to the same server, so the public port is all that tells the
  // answers apart: 20001 for the first host and 20002 for the second.
  auto a = natOut(n.r, udp("192.168.1.10", "203.0.113.10", 5000, 53), "ether1", "ether2", why);
  auto b = natOut(n.r, udp("192.168.1.11", "203.0.113.10", 5000, 53), "ether1", "ether2", why);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->src, A("203.0.113.1"));
  EXPECT_EQ(a->udp->sport, 20001);
  EXPECT_EQ(b->udp->sport, 20002);
  // An answer to public port 20002 must reach the second host, with its own port 5000 put back.
  auto back = natIn(n.r, "ether2", udp("203.0.113.10", "203.0.113.1", 53, 20002), why);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->dst, A("192.168.1.11"));
  EXPECT_EQ(back->udp->dport, 5000);
  // An ICMP error about a translated datagram goes back to its host with the port restored.
  auto err = echo("203.0.113.10", "203.0.113.1", 0, IcmpType::unreach);
  // The error needs a description of the datagram it complains about, so a writable copy of the
  // packet is made to hold it. The cause names public port 20001, as the outside network saw it.
  auto e2 = std::make_shared<IpPacket>(*err);
  IcmpCause c;
  c.proto = IpProto::udp;
  c.sport = 20001;
  c.dport = 53;
  e2->icmp->orig = c;
  auto eb = natIn(n.r, "ether2", e2, why);
  ASSERT_TRUE(eb);
  EXPECT_EQ(eb->dst, A("192.168.1.10"));
  EXPECT_EQ(eb->icmp->orig->sport, 5000);
  // Traffic to the router itself goes on untouched.
  auto self = echo("203.0.113.10", "203.0.113.1", 9);
  // Compares pointers: natIn hands back the very same packet, not an equal copy, when there is
  // nothing to translate.
  EXPECT_EQ(natIn(n.r, "ether2", self, why), self);
}

TEST(Nat, TableEmptiesPastThreeThousandEntries) {
  Pat n(1);
  std::string why;
  // The loop includes kNatMax itself and each source port is new, so it makes kNatMax + 1 entries.
  // The size is checked when the next packet asks, so the table may stand one over the limit.
  for (int i = 0; i <= int(kNatMax); ++i)
    ASSERT_TRUE(natOut(n.r, udp("192.168.1.10", "203.0.113.10", 1024 + i, 53), "ether1", "ether2", why));
  EXPECT_EQ(n.r.natt.out.size(), kNatMax + 1);
  natOut(n.r, udp("192.168.1.10", "203.0.113.10", 9999, 53), "ether1", "ether2", why);
  // The whole table is emptied before the new entry goes in, so the running translations are lost
  // with it.
  EXPECT_EQ(n.r.natt.out.size(), 1u);
}

TEST(Nat, PoolWithoutOverloadRunsOutAndFreesIdleAddresses) {
  Pat n(3);
  n.r.cfg.nat->mode = "pool";
  n.r.cfg.nat->pool = Json{{"name", "PUB"}, {"start", A("203.0.113.100")}, {"end", A("203.0.113.101")}, {"overload", false}};
  EXPECT_EQ(n.pingAllAt("203.0.113.10"), 2);
  EXPECT_TRUE(dropped("R", "NAT: il gruppo di indirizzi PUB è esaurito, nessun indirizzo pubblico libero per 192.168.1.12"))
      << ::testing::PrintToString(drops("R"));
  EXPECT_EQ(n.r.natt.fail, 1);
  EXPECT_EQ(n.r.natt.dyn.size(), 2u);
  // After a day of disuse an address goes to whoever asks next.
  n.run(kNatPoolIdle + 1000);
  std::string why;
  // Both holders have been idle too long, so the host that was refused before now gets the first
  // address of the pool.
  auto p = natOut(n.r, echo("192.168.1.12", "203.0.113.10", 3), "ether1", "ether2", why);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->src, A("203.0.113.100"));
  // A pool address nobody holds has no translation.
  EXPECT_FALSE(answered(n.pingAll(n.srv, "203.0.113.101", once())));
  EXPECT_TRUE(dropped("R", "NAT: nessuna traduzione attiva per 203.0.113.101"));
}

TEST(Nat, PoolWithOverloadTranslatesPortsOnItsFirstAddress) {
  Pat n(2);
  n.r.cfg.nat->mode = "pool";
  n.r.cfg.nat->pool = Json{{"name", "PUB"}, {"start", A("203.0.113.100")}, {"end", A("203.0.113.101")}, {"overload", true}};
  EXPECT_EQ(n.pingAllAt("203.0.113.10"), 2);
  for (auto& e : W.events)
    if (e.at == "SRV" && e.status == "rx" && e.fr.ip && e.fr.ip->icmp) EXPECT_EQ(e.fr.ip->src, A("203.0.113.100"));
}

TEST(Nat, StaticTranslationReachesAnInsideServer) {
  Pat n(1);
  // A fixed pair of inside and outside address. It works for conversations started outside, with
  // no earlier packet from the inside host.
  n.r.cfg.nat->stat = Json::array({Json{{"in", A("192.168.1.10")}, {"out", A("203.0.113.50")}}});
  EXPECT_TRUE(answered(n.pingAll(n.srv, "203.0.113.50", once())));
  EXPECT_EQ(n.r.cfg.nat->stat[0]["hits"], 2);  // in and back out
  // Only sources the list permits are translated; others leave as they are.
  n.r.cfg.nat->stat = Json::array();
  // The list NATS does not exist yet, so it permits nobody and the packet leaves with its private
  // source. A missing list bound to an interface does the opposite and lets packets pass.
  n.r.cfg.nat->acl = "NATS";
  n.r.cfg.nat->mode = "pat";
  std::string why;
  auto p = natOut(n.r, echo("192.168.1.10", "203.0.113.10", 4), "ether1", "ether2", why);
  EXPECT_EQ(p->src, A("192.168.1.10"));
  n.r.cfg.acl->lists.push_back(Json{{"name", "NATS"}, {"rules", Json::array({Json{{"act", "permit"}, {"proto", "ip"}}})}});
  p = natOut(n.r, echo("192.168.1.10", "203.0.113.10", 4), "ether1", "ether2", why);
  EXPECT_EQ(p->src, A("203.0.113.1"));
  // With mode none the packet stays untranslated although the list permits it. The id 5 is new, so
  // no entry made for id 4 can play a part.
  n.r.cfg.nat->mode = "none";
  p = natOut(n.r, echo("192.168.1.10", "203.0.113.10", 5), "ether1", "ether2", why);
  EXPECT_EQ(p->src, A("192.168.1.10"));
}

TEST(Nat, PortForwardingPublishesAnInsideService) {
  Pat n(1);
  n.r.cfg.nat->fwd = Json::array({Json{{"proto", "tcp"}, {"port", 8080}, {"to", A("192.168.1.10")}, {"toPort", 80}}});
  std::string why;
  auto in = natIn(n.r, "ether2", tcp("203.0.113.10", "203.0.113.1", 4000, 8080, TcpFlags::SYN), why);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->dst, A("192.168.1.10"));
  EXPECT_EQ(in->tcp->dport, 80);
  // The server's answers leave with the public port.
  auto out = natOut(n.r, tcp("192.168.1.10", "203.0.113.10", 80, 4000, TcpFlags::SYN_ACK), "ether1", "ether2", why);
  EXPECT_EQ(out->src, A("203.0.113.1"));
  EXPECT_EQ(out->tcp->sport, 8080);
  // The forward counts the packet that came in and not the answer, unlike a static pair, which
  // counts both.
  EXPECT_EQ(n.r.cfg.nat->fwd[0]["hits"], 1);
  // UDP to the same public port is not forwarded: the router keeps it.
  auto u = udp("203.0.113.10", "203.0.113.1", 4000, 8080);
  EXPECT_EQ(natIn(n.r, "ether2", u, why), u);
}

TEST(Cgnat, SharedCustomersLeaveTranslatedAndSpoofsAreRefused) {
  Topo t;
  Device& r = t.router("CGN");
  Device& cust = t.pc("CPE", "100.64.0.2/24", "100.64.0.1");
  Device& srv = t.pc("SRV", "198.51.100.10/24", "198.51.100.1");
  t.addr(r, "ether1", "10.99.0.1/24");
  r.cfg.ifs["ether1"].sec = SecAddr{A("100.64.0.1"), 24, {}};
  t.addr(r, "ether2", "198.51.100.1/24");
  // This flag is enough for translation: no outside interface is named in nat, and the server
  // still sees the router's ether2 address.
  r.cfg.extra["cgn"] = true;
  t.link(cust, "eth0", r, "ether1");
  t.link(srv, "eth0", r, "ether2");
  EXPECT_TRUE(answered(t.pingAll(cust, "198.51.100.10", once())));
  for (auto& e : W.events)
    if (e.at == "SRV" && e.status == "rx" && e.fr.ip && e.fr.ip->icmp) EXPECT_EQ(e.fr.ip->src, A("198.51.100.1"));
  // A shared address is expected on the customer side, where its subnet is set; as a source on
  // ether2 it is refused with a reason.
  EXPECT_EQ(cgnCheck(r, "ether2", *echo("100.64.0.9", "100.64.0.2", 1)),
            "CGNAT: l'indirizzo condiviso 100.64.0.9 arriva da ether2, fuori dalla rete dei clienti");
}

// Two VLANs on a layer-3 switch, a PC in each.
struct L3 : Topo {
  Device& s = add("s-cisco", "L3SW");
  Device& a = pc("A", "10.10.0.2/24", "10.10.0.1");
  Device& b = pc("B", "10.20.0.2/24", "10.20.0.1");
  L3() {
    // addSvi gives an error text, or nullopt when it worked. EXPECT is used because ASSERT cannot
    // return from a constructor.
    EXPECT_EQ(addSvi(s, 10), std::nullopt);
    EXPECT_EQ(addSvi(s, 20), std::nullopt);
    addr(s, "Vlan10", "10.10.0.1/24");
    addr(s, "Vlan20", "10.20.0.1/24");
    // Puts the access ports in their VLANs, so the two PCs have no common layer-2 path and can
    // meet only through the switch's routing.
    s.cfg.ifs["FastEthernet0/1"].pvid = 10;
    s.cfg.ifs["FastEthernet0/2"].pvid = 20;
    link(a, "eth0", s, "FastEthernet0/1");
    link(b, "eth0", s, "FastEthernet0/2");
    cfgChanged(s);
  }
};

TEST(L3Switch, RoutesBetweenVlansOnlyWithIpRouting) {
  L3 n;
  EXPECT_TRUE(canL3(n.s));
  // Adding the interface has also made the VLAN, with its number padded to four digits in the
  // name.
  EXPECT_EQ((*n.s.cfg.vlans)["10"].name, "VLAN0010");
  EXPECT_EQ(sviState(n.s, "Vlan10"), "attiva");
  EXPECT_TRUE(answered(n.pingAll(n.a, "10.10.0.1", once())));  // the SVI answers for itself
  EXPECT_FALSE(answered(n.pingAll(n.a, "10.20.0.2", once())));
  n.s.cfg.l3 = true;
  cfgChanged(n.s);
  EXPECT_TRUE(answered(n.pingAll(n.a, "10.20.0.2", once())));
  EXPECT_TRUE(answered(n.pingAll(n.b, "10.10.0.2", once())));
}

TEST(L3Switch, StatesAndRefusals) {
  L3 n;
  // 0 and 4095 are the values just outside the accepted range of 1 to 4094.
  EXPECT_EQ(addSvi(n.s, 0), "L'ID della VLAN è un numero tra 1 e 4094.");
  EXPECT_EQ(addSvi(n.s, 4095), "L'ID della VLAN è un numero tra 1 e 4094.");
  Device& hub = n.add("hub", "HUB");
  EXPECT_EQ(addSvi(hub, 10), "Questo modello non ha interfacce VLAN.");
  EXPECT_EQ(addSvi(n.s, 30), std::nullopt);
  EXPECT_EQ(sviState(n.s, "Vlan30"), "nessuna porta attiva nella VLAN");
  n.s.cfg.ifs["Vlan10"].up = false;
  EXPECT_EQ(sviState(n.s, "Vlan10"), "spenta");
  ModelRecord plain;
  plain.name = "L2 only";
  n.s.model = &plain;
  EXPECT_FALSE(canL3(n.s));
  // plain is destroyed before n, so the pointer is cleared while the record still exists.
  n.s.model = nullptr;
}

TEST(L3Switch, ManagementAddressAnswersAndPings) {
  // PC - SW (Vlan1 10.0.0.250, gateway 10.0.0.1) - R - FAR (10.0.1.5)
  Topo t;
  Device& s = t.add("s-cisco", "SW");
  Device& p = t.pc("PC", "10.0.0.5/24", "10.0.0.1");
  Device& r = t.router("R");
  Device& far = t.pc("FAR", "10.0.1.5/24", "10.0.1.1");
  ASSERT_EQ(addSvi(s, 1), std::nullopt);
  t.addr(s, "Vlan1", "10.0.0.250/24");
  s.cfg.mgw = A("10.0.0.1");
  t.addr(r, "ether1", "10.0.0.1/24");
  t.addr(r, "ether2", "10.0.1.1/24");
  t.link(p, "eth0", s, "FastEthernet0/3");
  t.link(r, "ether1", s, "FastEthernet0/4");
  t.link(far, "eth0", r, "ether2");
  EXPECT_TRUE(answered(t.pingAll(p, "10.0.0.250", once())));
  EXPECT_TRUE(answered(t.pingAll(s, "10.0.0.5", once())));
  EXPECT_TRUE(answered(t.pingAll(far, "10.0.0.250", once())));  // through the management gateway
  EXPECT_TRUE(answered(t.pingAll(s, "10.0.1.5", once())));
}

TEST(FilteringLoad, BadEntriesAreDroppedOrClampedAndTheRestKept) {
  Topo t;
  // Good and bad entries are mixed in each section, so the checks below show that one bad entry
  // costs neither its neighbours nor the device.
  Json saved = {{"id", 70}, {"type", "firewall"}, {"x", 0}, {"y", 0},
                {"cfg",
                 {{"hostname", "FW9"},
                  {"fw",
                   {{"def", "maybe"},
                    {"rules", Json::array({Json{{"act", "allow"}, {"proto", "icmp"}, {"port", 80}},
                                           Json{{"act", "allow"}, {"proto", "tcp"}, {"port", 99999}},
                                           Json{{"act", "kill"}},
                                           Json{{"act", "deny"}, {"src", Json{{"net", "10.0.0.0"}, {"len", 40}}}},
                                           "text"})},
                    {"zones", {{"port1", "lan"}, {"port2", "moon"}}}}},
                  {"acl",
                   {{"lists", Json::array({Json{{"name", 5},
                                                {"rules", Json::array({Json{{"act", "permit"}, {"proto", "icmp"}, {"est", true}},
                                                                       Json{{"act", "deny"}, {"proto", "ip"}}})},
                                                {"miss", -4}},
                                           Json{{"rules", Json::array()}}})},
                    {"bind", {{"port1", {{"in", "5"}, {"out", Json::array()}}}, {"port2", 3}}}}},
                  {"nat",
                   {{"out", {"port2"}},
                    {"stat", Json::array({Json{{"in", "192.168.1.5"}, {"out", "203.0.113.5"}},
                                          Json{{"in", "192.168.1.6"}, {"out", "203.0.113.5"}},
                                          Json{{"in", "bad"}, {"out", "203.0.113.7"}}})},
                    {"fwd", Json::array({Json{{"proto", "tcp"}, {"port", 0}, {"to", "192.168.1.5"}},
                                         Json{{"proto", "udp"}, {"port", 53}, {"to", "192.168.1.5"}}})},
                    {"pools", {{"BIG", {{"start", "10.0.0.1"}, {"end", "10.0.2.1"}}},
                               {"OK", {{"start", "10.0.0.1"}, {"end", "10.0.0.9"}, {"len", 99}}}}},
                    {"pool", {{"name", "X"}, {"start", "10.0.0.9"}, {"end", "10.0.0.1"}}},
                    {"mode", "warp"}}}}}};
  Device* d = addDevice("firewall", 0, 0, &saved);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->cfg.hostname, "FW9");
  EXPECT_EQ(d->cfg.fw->def, "allow");
  // One rule of five is kept. ICMP with a port, port 99999, the unknown action and the plain text
  // are dropped; the deny rule stays, with its prefix length 40 cut to 32.
  ASSERT_EQ(d->cfg.fw->rules.size(), 1u);
  EXPECT_EQ(d->cfg.fw->rules[0]["src"]["len"], 32);
  EXPECT_EQ(d->cfg.fw->zones, Json({{"port1", "lan"}}));
  // The list without a name is dropped. The numeric name 5 becomes the text "5", which is how the
  // binding on port1 refers to it.
  ASSERT_EQ(d->cfg.acl->lists.size(), 1u);
  EXPECT_EQ(d->cfg.acl->lists[0]["rules"].size(), 1u);
  EXPECT_EQ(d->cfg.acl->lists[0]["miss"], 0);
  EXPECT_EQ(d->cfg.acl->bind, Json({{"port1", {{"in", "5"}}}}));
  EXPECT_EQ(d->cfg.nat->stat.size(), 1u);
  EXPECT_EQ(d->cfg.nat->fwd.size(), 1u);
  EXPECT_FALSE(d->cfg.nat->pools.contains("BIG"));
  EXPECT_EQ(d->cfg.nat->pools["OK"]["len"], 32);
  // The active pool ends before it starts and the mode is unknown, so both are left unset.
  EXPECT_TRUE(d->cfg.nat->pool.is_null());
  EXPECT_TRUE(d->cfg.nat->mode.is_null());
  EXPECT_EQ(d->cfg.nat->out, std::vector<std::string>{"port2"});
}

}  // namespace

namespace {

// Fetches a URL and runs the clock until the answer (or two minutes).
HttpResult fetch(Topo& t, Device& d, const std::string& url) {
  // Stays empty until the callback runs. If two minutes pass in steps of 50 ms without one, the
  // caller gets a default HttpResult.
  std::optional<HttpResult> out;
  httpGet(d, url, [&](const HttpResult& r) { out = r; });
  for (double ms = 0; !out && ms < 120000; ms += 50) t.run(50);
  return out.value_or(HttpResult{});
}

}  // namespace

// The web through the filters: an access list that permits only the web,
// and a firewall that lets the LAN out to the web and nothing else in.
TEST(FilteringWeb, AListAndAFirewallLetTheWebThroughAndStopTheRest) {
  {
    TwoNets n;
    Device& web = n.add("srv-web", "WEB1");
    n.addr(web, "eth0", "10.3.0.80/24");
    web.cfg.gw = A("10.3.0.1");
    n.link(n.r, "ether3", web, "eth0");
    n.addr(n.r, "ether3", "10.3.0.1/24");
    // The list guards one direction, from PC1 into the router. The server's answers leave through
    // ether1 and meet no list, so no line for established traffic is needed.
    n.list("110", Json::array({Json{{"act", "permit"}, {"proto", "tcp"}, {"dst", net("10.3.0.80/32")}, {"port", 80}}}));
    n.bind("ether1", "in", "110");
    auto r = fetch(n, n.p1, "http://10.3.0.80/");
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_GE(n.r.cfg.acl->lists[0]["rules"][0]["hits"].get<int>(), 3);  // handshake, request, acknowledgements
    EXPECT_FALSE(answered(n.pingAll(n.p1, "10.3.0.80", once())));
    // The single miss is the ping, so every packet of the web exchange matched the permit line.
    EXPECT_EQ(n.r.cfg.acl->lists[0]["miss"], 1);
  }
  {
    FwNet n;
    Device& web = n.add("srv-web", "WEB1");
    n.addr(web, "eth0", "198.51.100.80/24");
    web.cfg.gw = A("198.51.100.1");
    n.link(n.fw, "port3", web, "eth0");
    n.addr(n.fw, "port3", "198.51.100.1/24");
    n.fw.cfg.fw->def = "deny";
    // The server's answers enter at port3, where this rule does not apply; they pass on the memory
    // of the conversation PC opened.
    n.fw.cfg.fw->rules = Json::array({Json{{"act", "allow"}, {"proto", "tcp"}, {"port", 80}, {"from", "port1"}}});
    auto r = fetch(n, n.pc1, "http://198.51.100.80/");
    EXPECT_TRUE(r.ok) << r.err;
    // Nothing started outside comes in, not even to the web port.
    auto back = fetch(n, web, "http://192.168.1.10/");
    // The port is right but the packet enters at port3 instead of port1, and no earlier
    // conversation covers it, so the default refusal applies.
    EXPECT_FALSE(back.ok);
    EXPECT_TRUE(dropped("FW", "bloccato dal firewall (criterio predefinito)"));
  }
}
