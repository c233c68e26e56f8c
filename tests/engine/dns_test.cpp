// The name service: the server's records and the panel's checks, the client
// with its cache, its repeat and its give-up, as timelines on a small lab.
#include <gtest/gtest.h>

#include "engine/services/dns.hpp"
#include "engine/services/neterr.hpp"
#include "svclab.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// What a test sees of one query. Until done is true, r and at mean nothing; at is the simulated
// time W.t at which the callback ran.
struct Query {
  bool done = false;
  DnsResult r;
  double at = 0;
};

// Starts a query; its result lands in the returned record.
std::shared_ptr<Query> ask(Device& d, const char* name, DnsType type = DnsType::A) {
  // The callback holds its own share of the record, so an answer that comes after ask has returned
  // still writes to live memory.
  auto q = std::make_shared<Query>();
  dnsQuery(d, name, type, [q](const DnsResult& r) {
    EXPECT_FALSE(q->done) << "a callback runs once";
    q->done = true;
    q->r = r;
    q->at = W.t;
  });
  EXPECT_FALSE(q->done) << "never synchronously";
  return q;
}

// DNS frames sent by a device: "query" or "answer".
std::vector<double> dnsSent(const Device& from, bool answers) {
  // Scans the whole capture, so frames from earlier steps count too; a frame without IP, UDP or
  // DNS inside, such as ARP, is passed over.
  std::vector<double> out;
  for (auto& c : W.cap)
    if (c.fr && c.fr->ip && c.fr->ip->udp && c.fr->ip->udp->dns() && c.a == from.id &&
        c.fr->ip->udp->dns()->resp == answers)
      out.push_back(c.t);
  return out;
}

TEST(DnsTest, AnsweredThenCached) {
  SvcLab lab;
  // Asked with capitals and a closing dot, yet the log lines show web.lab and the later plain
  // spelling hits the cache: the name is normalised before it is sent and stored.
  auto q = ask(*lab.pc1, "WEB.lab.");
  SvcLab::until(q->done);
  ASSERT_TRUE(q->r.ok) << q->r.err;
  EXPECT_EQ(q->r.value, "10.0.2.5");
  EXPECT_FALSE(q->r.cached);
  // A query and its answer, both in the event list as DNS.
  auto lines = Topo::log("DNS1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DNS1 rx Domanda A web.lab  10.0.1.10 → 10.0.2.3"), lines.end());
  auto pcLines = Topo::log("PC1");
  EXPECT_NE(std::find(pcLines.begin(), pcLines.end(), "PC1 rx Risposta A web.lab = 10.0.2.5  10.0.2.3 → 10.0.1.10"),
            pcLines.end());

  // Within 30 s: no packet, one millisecond, marked cached.
  size_t frames = W.cap.size();
  double t0 = W.t;
  auto again = ask(*lab.pc1, "web.lab");
  Topo::run(1);
  ASSERT_TRUE(again->done);
  EXPECT_TRUE(again->r.cached);
  EXPECT_EQ(again->r.value, "10.0.2.5");
  EXPECT_EQ(again->at, t0 + 1);
  EXPECT_EQ(W.cap.size(), frames);
  // Another type is another entry; past 30 s the cache is asked again.
  Topo::run(kDnsCacheLife);
  // The entry is now older than kDnsCacheLife: it was stored no later than t0, and the clock has
  // since moved one millisecond plus the whole lifetime.
  auto late = ask(*lab.pc1, "web.lab");
  SvcLab::until(late->done);
  EXPECT_FALSE(late->r.cached);
  EXPECT_GT(W.cap.size(), frames);
}

TEST(DnsTest, MxAndNonExistentNames) {
  SvcLab lab;
  auto mx = ask(*lab.pc1, "scuola.lab", DnsType::MX);
  auto none = ask(*lab.pc1, "nessuno.lab");
  auto wrongType = ask(*lab.pc1, "web.lab", DnsType::AAAA);
  SvcLab::until(wrongType->done);
  SvcLab::until(none->done);
  EXPECT_EQ(mx->r.value, "mail.scuola.lab");
  EXPECT_EQ(none->r.err, "nxdomain");
  // web.lab exists but has no AAAA record; the client reports that just as it does an unknown
  // name.
  EXPECT_EQ(wrongType->r.err, "nxdomain");
  auto lines = Topo::log("PC1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "PC1 rx nessuno.lab: nome inesistente (NXDOMAIN)  10.0.2.3 → 10.0.1.10"),
            lines.end());
}

// A silent server: the query goes again at 4000 ms and ends at 8500 ms.
TEST(DnsTest, SilentServerRepeatsThenTimesOut) {
  SvcLab lab;
  // Stops the service and leaves DNS1 on the network, so the query ends by the clock and not with
  // an unreachable error.
  lab.dns1->cfg.dnsd->on = false;
  double t0 = W.t;
  auto q = ask(*lab.pc1, "web.lab");
  SvcLab::until(q->done, 20000);
  EXPECT_EQ(q->r.err, "timeout");
  EXPECT_EQ(q->at, t0 + kDnsGiveUp);
  auto sent = dnsSent(*lab.pc1, false);
  ASSERT_EQ(sent.size(), 2u);
  // The repeat is timed from the call, not from the first frame. The first frame may wait for ARP,
  // while the second leaves at exactly t0 + 4000 because the gateway's address is known by then.
  EXPECT_LE(sent[0], t0 + 300) << "after the gateway's ARP answer";
  EXPECT_EQ(sent[1], t0 + kDnsRepeat);
  EXPECT_TRUE(dnsSent(*lab.dns1, true).empty());
  EXPECT_TRUE(lab.pc1->dnsq.empty());
  // One error code, two texts: the stage "dns" names the silent server, and without a stage the
  // general timeout text is used.
  EXPECT_EQ(netErr(q->r.err, "dns"), "il server DNS non risponde");
  EXPECT_EQ(netErr(q->r.err), "nessuna risposta entro il tempo massimo");
}

// Answers known at once still come one millisecond later.
TEST(DnsTest, ImmediateFailuresAndLiterals) {
  SvcLab lab;
  Device& lone = lab.pc("LONE", "10.0.9.9/24");
  // The outcome is fixed at the call: this query still ends in nodns although a server address is
  // set before the clock moves.
  auto noDns = ask(lone, "web.lab");
  lone.cfg.dns = A("10.0.2.3");  // no gateway: no route to the server
  auto noRoute = ask(lone, "web.lab");
  std::vector<Resolved> got;
  // A literal address needs no DNS server: IPv4 comes back as itself, IPv6 is refused with nov6.
  resolveName(lone, "10.0.2.5", [&](const Resolved& r) { got.push_back(r); });
  resolveName(lone, "fe80::1", [&](const Resolved& r) { got.push_back(r); });
  EXPECT_TRUE(got.empty());
  Topo::run(1);
  EXPECT_EQ(noDns->r.err, "nodns");
  EXPECT_EQ(noRoute->r.err, "noroute");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].ok);
  EXPECT_EQ(I(got[0].ip), "10.0.2.5");
  EXPECT_EQ(got[1].err, "nov6");
  EXPECT_EQ(W.cap.size(), 0u) << "nothing was sent";
}

// A router without a route answers with an ICMP error, which ends the query.
TEST(DnsTest, UnreachableServerEndsAtOnce) {
  SvcLab lab;
  lab.pc1->cfg.dns = A("10.9.9.9");
  double t0 = W.t;
  auto q = ask(*lab.pc1, "web.lab");
  SvcLab::until(q->done, 20000);
  EXPECT_EQ(q->r.err, "unreach");
  EXPECT_LT(q->at, t0 + 1000);
  EXPECT_TRUE(lab.pc1->dnsq.empty());
  Topo::run(10000);  // the repeat and the give-up find nothing to do
  // The 10000 ms go past both the repeat at 4000 and the give-up at 8500, and still one frame was
  // sent.
  EXPECT_EQ(dnsSent(*lab.pc1, false).size(), 1u);
}

// A name whose A record holds no address does not resolve.
TEST(DnsTest, ResolveNeedsAnAddressInTheRecord) {
  SvcLab lab;
  // strano.lab has an MX record and no A record, so looking up its address ends in nxdomain.
  lab.records({{"web.lab", "A", "10.0.2.5"}, {"strano.lab", "MX", "x"}});
  std::vector<Resolved> got;
  resolveName(*lab.pc1, "web.lab", [&](const Resolved& r) { got.push_back(r); });
  resolveName(*lab.pc1, "strano.lab", [&](const Resolved& r) { got.push_back(r); });
  Topo::run(5000);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].ok);
  EXPECT_EQ(got[1].err, "nxdomain");
  EXPECT_EQ(got[1].stage, "dns");
}

TEST(DnsTest, FlushAndConfigurationChangesEmptyTheCache) {
  SvcLab lab;
  auto q = ask(*lab.pc1, "web.lab");
  SvcLab::until(q->done);
  EXPECT_EQ(lab.pc1->dnsCache.size(), 1u);
  dnsFlush(*lab.pc1);
  EXPECT_TRUE(lab.pc1->dnsCache.empty());
  // Fills the cache again. Without this the check after cfgChanged would pass on the cache that
  // dnsFlush had emptied.
  q = ask(*lab.pc1, "web.lab");
  SvcLab::until(q->done);
  cfgChanged(*lab.pc1);
  EXPECT_TRUE(lab.pc1->dnsCache.empty());
}

TEST(DnsTest, DynamicUpdatesOnlyWhenAccepted) {
  SvcLab lab;
  // Builds the update by hand, without dnsQuery: the name goes in q and the new address in ans.
  // The 2000 ms let it reach the server.
  auto upd = [&](const char* name, const char* ip) {
    DnsMsg m;
    m.id = 1;
    m.q = name;
    m.upd = true;
    m.ans = ip;
    originate(*lab.pc1, udpPacket(A("10.0.1.10"), A("10.0.2.3"), 64, 50001, kDnsPort, m));
    Topo::run(2000);
  };
  upd("casa.lab", "10.9.9.9");
  EXPECT_EQ(lab.dns1->cfg.dnsd->records.size(), 3u);
  lab.dns1->cfg.dnsd->ddns = true;
  upd("casa.lab", "10.9.9.9");
  upd("WEB.lab", "10.0.2.50");
  auto& rs = lab.dns1->cfg.dnsd->records;
  // casa.lab is added at the end, while WEB.lab matches web.lab whatever the case and changes it
  // in place: 3 + 1 = 4, not 5.
  ASSERT_EQ(rs.size(), 4u);
  EXPECT_EQ(rs[0].value, "10.0.2.50");
  EXPECT_TRUE(rs[0].dyn.value_or(false));
  EXPECT_EQ(rs[3].name, "casa.lab");
  EXPECT_EQ(rs[3].value, "10.9.9.9");
}

// The panel's text, line by line, with the exact refusals.
TEST(DnsTest, RecordLines) {
  auto ok = dnsLinesParse("Web.Lab  a 10.0.2.5\n\n  scuola.lab MX Mail.Scuola.Lab.\r\nv6.lab AAAA 2001:DB8:0:0:0::1\n");
  ASSERT_FALSE(ok.why) << *ok.why;
  EXPECT_EQ(dnsLinesText(ok.records), "web.lab A 10.0.2.5\nscuola.lab MX mail.scuola.lab\nv6.lab AAAA 2001:db8::1");
  const std::string form = "scrivi «nome A indirizzo», «nome AAAA indirizzo IPv6» oppure «dominio MX nome-del-server».";
  struct Case {
    const char* text;
    std::string why;
  } cases[] = {
      {"web.lab A", "Riga 1: " + form},
      {"web.lab A 10.0.2.5\nweb.lab CNAME x", "Riga 2: " + form},
      {"web.lab A 10.0.2.5 extra", "Riga 1: " + form},
      {". MX mail.lab", "Riga 1: " + form},
      {"scuola.lab MX .", "Riga 1: " + form},
      {"\n\nweb.lab A 10.0.2.300", "Riga 3: 10.0.2.300 non è un indirizzo IP valido."},
      {"web.lab A <script>", "Riga 1: <script> non è un indirizzo IP valido."},
      {"v6.lab AAAA 2001:db8::1::2", "Riga 1: 2001:db8::1::2 non è un indirizzo IPv6 valido."},
      {"v6.lab AAAA 10.0.0.1", "Riga 1: 10.0.0.1 non è un indirizzo IPv6 valido."},
  };
  for (auto& c : cases) EXPECT_EQ(dnsLinesParse(c.text).why.value_or("(accettato)"), c.why) << c.text;
  EXPECT_TRUE(dnsLinesParse("").records.empty());
}

TEST(DnsTest, Ip6Canonical) {
  // The longest run of zero groups becomes ::, so in 1:0:0:2:0:0:0:3 the run of three is shortened
  // and the run of two stays; a lone zero is not shortened. A dotted tail turns into two hex
  // groups: 10.0 gives a00 and 0.1 gives 1.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"}, {"::", "::"},           {"::1", "::1"},
      {"fe80::", "fe80::"},                    {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
      {"1:0:2:0:3:0:4:0", "1:0:2:0:3:0:4:0"},  {"::ffff:10.0.0.1", "::ffff:a00:1"},
      {"0001:0002:0003:0004:0005:0006:0007:0008", "1:2:3:4:5:6:7:8"},
  };
  for (auto& c : cases) EXPECT_EQ(ip6Canon(c.in).value_or("(rifiutato)"), c.out) << c.in;
  // Here 1:2:3:4:5:6:7::8 already has eight groups, leaving :: nothing to stand for, and 1::2::3
  // has two gaps of unknown length.
  for (const char* bad : {"", ":", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "12345::", "g::1", "1::2::3", ":1:2:3:4:5:6:7",
                          "1:2:3:4:5:6:7::8", "::1.2.3", "1.2.3.4"})
    EXPECT_FALSE(ip6Canon(bad)) << bad;
}

TEST(DnsTest, ServersGetTheirBlock) {
  Topo t;
  Device& d = t.add("srv-dns", "DNS1");
  Device& w = t.add("srv-web", "WEB1");
  Device& p = t.pc("PC1");
  ASSERT_TRUE(d.cfg.dnsd && w.cfg.dnsd);
  EXPECT_TRUE(d.cfg.dnsd->on);
  EXPECT_FALSE(w.cfg.dnsd->on);
  EXPECT_FALSE(p.cfg.dnsd);
  // Read from a file: names lower-cased, records of unknown types dropped.
  Json saved{{"id", 9}, {"type", "srv-dns"},
             {"cfg", {{"hostname", "DNS9"},
                      {"dnsd", {{"on", true},
                                {"records", Json::array({Json{{"name", "WEB.lab"}, {"type", "A"}, {"value", "10.0.0.1"}},
                                                         Json{{"name", "x"}, {"type", "TXT"}, {"value", "y"}},
                                                         Json{{"type", "A"}, {"value", "10.0.0.2"}}, "rotto"})}}}}}};
  Device* f = addDevice("srv-dns", 0, 0, &saved);
  // One of four entries survives: TXT is no known type, one entry has no name, and "rotto" is not
  // an object.
  ASSERT_EQ(f->cfg.dnsd->records.size(), 1u);
  EXPECT_EQ(f->cfg.dnsd->records[0].name, "web.lab");
}

}  // namespace
