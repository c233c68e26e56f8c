// What the list view decides beside the rows: names for addresses, the
// find box, the protocol filter of the context menu, the "Dati simulati"
// banner, and the timeline's vertical scale and labels.
#include <gtest/gtest.h>

#include "analyzer/list.hpp"
#include "analyzer/stats.hpp"
#include "lab.hpp"

namespace velicora::analyzer::testing {
namespace {

std::vector<const Row*> all(const RowSet& rs) {
  std::vector<const Row*> out;
  for (auto& r : rs.rows) out.push_back(&r);
  return out;
}

struct TwoPcs : engine::testing::Topo {
  Device& a = pc("Aula-1", "10.0.0.1/24");
  Device& b = pc("Aula-2", "10.0.0.2/24");
  TwoPcs() { link(a, "eth0", b, "eth0"); }
};

TEST(Names, DevicesAddressesAndBroadcasts) {
  TwoPcs t;
  Names nm = nameMap();
  const Mac mac = *t.a.macs.find("eth0");
  struct {
    std::string addr;
    const char* shown;  // nullptr: the address stays
    const char* device;
  } cases[] = {
      {mac.str(), "Aula-1", "Aula-1"},
      {"10.0.0.2", "Aula-2", "Aula-2"},
      {"ff:ff:ff:ff:ff:ff", "Broadcast", nullptr},
      {"255.255.255.255", "Broadcast", nullptr},
      {"10.0.0.9", nullptr, nullptr},
      {"02:00:5e:7f:7f:00", nullptr, nullptr},
  };
  for (auto& c : cases) {
    const std::string* s = nm.of(c.addr);
    EXPECT_EQ(s ? *s : "(none)", c.shown ? c.shown : "(none)") << c.addr;
    const std::string* d = nm.device(c.addr);
    EXPECT_EQ(d != nullptr, c.device != nullptr) << c.addr;
  }
  EXPECT_EQ(named(nm, "10.0.0.1"), "Aula-1 (10.0.0.1)");
  EXPECT_EQ(named(nm, "10.0.0.9"), "10.0.0.9");
  // An address the device no longer has is no longer its name.
  t.b.cfg.ifs["eth0"].ip.reset();
  EXPECT_EQ(nameMap().of("10.0.0.2"), nullptr);
}

TEST(ProtoFilter, TheColumnAsAFilterThatCompiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"ICMP", "icmp"},  {"ARP", "arp"},     {"HTTP", "http"},  {"DNS", "dns"},   {"802.11", "wlan"},
      {"EAPOL", "eapol"}, {"RAW", "tcp.port == 9100"}, {"POP3", "pop"}, {"IKE", "isakmp"}, {"STP", "stp"},
      {"OSPF", "ospf"},  {"RIP", "rip"},     {"DHCP", "dhcp"},  {"TCP", "tcp"},   {"SMTP", "smtp"},
  };
  for (auto& [proto, want] : cases) {
    EXPECT_EQ(protoFilter(proto), want) << proto;
    EXPECT_TRUE(compile(protoFilter(proto)).filter) << proto << ": " << compile(protoFilter(proto)).error;
  }
}

TEST(ProtoFilter, EveryProtocolOfTheLabFiltersToRowsOfItself) {
  Lab lab;
  lab.traffic();
  RowSet rs = buildRows(RowQuery{});
  std::set<std::string> protos;
  for (auto& r : rs.rows) protos.insert(r.d.cols.proto);
  ASSERT_GE(protos.size(), 7u);
  for (auto& p : protos) {
    RowQuery q;
    q.filter = protoFilter(p);
    RowSet f = buildRows(q);
    ASSERT_TRUE(f.error.empty()) << p << ": " << f.error;
    // Every row of that protocol passes (a deeper layer may bring others, as TCP under HTTP).
    size_t want = 0;
    for (auto& r : rs.rows) want += r.d.cols.proto == p;
    size_t got = 0;
    for (size_t i : f.shown) got += f.rows[i].d.cols.proto == p;
    EXPECT_EQ(got, want) << p;
  }
}

TEST(Find, ForwardBackwardWrappingAndNames) {
  TwoPcs t;
  t.pingAll(t.a, "10.0.0.2", PingOpts{.count = 2});
  RowSet rs = buildRows(RowQuery{});
  auto rows = all(rs);
  // ARP request, ARP reply, then request/reply twice.
  ASSERT_EQ(rows.size(), 6u);
  Names nm = nameMap();
  struct {
    const char* q;
    std::optional<size_t> from;
    bool back;
    std::optional<size_t> hit;
  } cases[] = {
      {"echo", std::nullopt, false, 2},   // from nothing: the first row on
      {"echo", std::nullopt, true, 5},    // backwards: the last row on
      {"ECHO REQ", 2, false, 4},          // after the selection, in any case
      {"echo request", 4, false, 2},      // wraps around
      {"echo request", 2, true, 4},       // wraps backwards
      {"echo request", 3, true, 2},
      {"aula-2", 0, false, 1},            // a name of an address, not in the columns
      {"10.0.0.1", 5, false, 0},          // the ARP request names it in its information
      {"arp", 1, false, 0},               // the next ARP row is past the end
      {"nessuno", 0, false, std::nullopt},
      {"", 0, false, std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(findRow(rows, c.from, c.q, c.back, nm), c.hit) << c.q;
  // Only the selected row holds it: found again after a full turn.
  EXPECT_EQ(findRow({rows[1]}, 0, "arp", false, nm), 0u);
  EXPECT_EQ(findMiss("xyz"), "«xyz» non compare in nessun frame dell'elenco.");
}

TEST(SimNotes, OneSentencePerSimulatedMedium) {
  engine::testing::Topo t;
  Frame fr = tcpFrame("10.0.0.1", "10.0.0.2", seg(49152, 80, TcpFlags::SYN));
  auto on = [&](const char* media) {
    capture(fr).media = media;
  };
  RowSet none = buildRows(RowQuery{});
  EXPECT_TRUE(simNotes(all(none)).empty());
  on("wire");
  on("fiber");
  EXPECT_TRUE(simNotes(all(buildRows(RowQuery{}))).empty());
  on("cell");
  on("wifi");
  on("cell");
  RowSet rs = buildRows(RowQuery{});
  auto notes = simNotes(all(rs));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(notes[0].starts_with("Il simulatore tratta il WiFi come un ponte Ethernet: ")) << notes[0];
  EXPECT_EQ(notes[1], "La rete mobile è semplificata e mostrata come Ethernet.");
  on("sat");
  notes = simNotes(all(buildRows(RowQuery{})));
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_TRUE(notes[1].starts_with("Sui collegamenti satellitari")) << notes[1];
  // Only the rows given count: the filter's rows, not the point's.
  RowQuery q;
  q.filter = "frame.number < 3";
  RowSet wired = buildRows(q);
  std::vector<const Row*> shown;
  for (size_t i : wired.shown) shown.push_back(&wired.rows[i]);
  EXPECT_TRUE(simNotes(shown).empty());
}

TEST(Stats, NiceSteps) {
  const std::pair<double, double> cases[] = {{0.3, 0.5}, {1, 1},   {1.2, 2},   {2, 2},      {3, 5},
                                             {5, 5},     {6, 10},  {10, 10},   {11, 20},    {100, 100},
                                             {333, 500}, {1000, 1000}, {1001, 2000}, {0, 1}};
  for (auto [v, want] : cases) EXPECT_DOUBLE_EQ(nice(v), want) << v;
}

TEST(Stats, TimelineScaleAndLabels) {
  engine::testing::Topo t;
  Frame fr = tcpFrame("10.0.0.1", "10.0.0.2", seg(49152, 80, TcpFlags::SYN));
  // 7 frames in the first 200 ms, then one a second for 20 s: 100 ms would
  // give too many buckets, 500 ms is the first that fits.
  for (int i = 0; i < 7; ++i) {
    W.t = 1130 + i * 20;
    capture(fr);
  }
  for (int s = 1; s <= 20; ++s) {
    W.t = 1130 + s * 1000;
    capture(fr);
  }
  RowSet rs = buildRows(RowQuery{});
  Timeline tl = timeline(all(rs));
  EXPECT_EQ(tl.step, 500);
  EXPECT_EQ(tl.from, 1000);
  ASSERT_EQ(tl.buckets.size(), 41u);
  EXPECT_EQ(tl.buckets[0].first, 7);
  EXPECT_EQ(tl.ystep, 5);  // nice(7 / 3)
  EXPECT_EQ(tl.top, 10);
  EXPECT_EQ(tl.every, 6u);  // ceil(41 / 8)
  // Seconds since the first frame at the bucket edges; the first edge lies before it.
  EXPECT_EQ(edgeText(tl, 0), "0,0");
  EXPECT_EQ(edgeText(tl, 1), "0,4");
  EXPECT_EQ(edgeText(tl, 6), "2,9");
  // From a second up, whole seconds.
  W.t = 1130 + 60000;
  capture(fr);
  RowSet longer = buildRows(RowQuery{});
  Timeline tl2 = timeline(all(longer));
  EXPECT_EQ(tl2.step, 2000);
  EXPECT_EQ(edgeText(tl2, 1), "1");
  EXPECT_EQ(edgeText(tl2, 2), "3");
}


// The rows keep each record's dissection between rebuilds; what a rebuild
// sets afresh still follows the record and the query.
TEST(RowCache, RebuildsAgreeWithAFreshStartAndFollowLaterDrops) {
  Lab lab;
  lab.traffic();
  RowQuery q;
  q.filter = "frame.dropped or frame.marked or frame.number == 3";
  auto summary = [&](const RowSet& rs) {
    std::vector<std::string> out;
    for (auto& r : rs.rows) {
      std::string s = r.key + " " + std::to_string(r.n) + " " + r.d.cols.src + " " + r.d.cols.dst + " " +
                      r.d.cols.proto + " " + r.d.cols.info + " " + std::to_string(r.d.len);
      for (auto& [id, v] : r.fs.v) s += " " + std::string(FIELDS[id]) + "=" + std::to_string(v.n) + v.s + (v.b ? "T" : "F");
      out.push_back(s);
    }
    return out;
  };
  RowSet first = buildRows(q);
  auto again = summary(buildRows(q));
  EXPECT_EQ(summary(first), again);
  anaReset();
  EXPECT_EQ(summary(buildRows(q)), again);

  // A frame lost after it was listed: the filter sees the drop at once.
  auto keys = [](const RowSet& rs) {
    std::vector<std::string> out;
    for (size_t i : rs.shown) out.push_back(rs.rows[i].key + "#" + std::to_string(rs.rows[i].n));
    return out;
  };
  RowQuery drops;
  drops.filter = "frame.dropped";
  auto before = keys(buildRows(drops));
  size_t k = 5;
  while (first.rows[k].rec->drop) ++k;
  const Row& lost = first.rows[k];
  const_cast<CaptureRecord*>(lost.rec)->drop = "perso sul cavo";
  auto after = keys(buildRows(drops));
  before.push_back(lost.key + "#" + std::to_string(lost.n));
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  // Marks and ignores of this query, numbers counted after the ignored row.
  RowQuery marks;
  marks.filter = "frame.marked or frame.number == 3";
  marks.marked = {first.rows[0].key};
  marks.ignored = {first.rows[1].key};
  EXPECT_EQ(keys(buildRows(marks)), (std::vector<std::string>{first.rows[0].key + "#1", first.rows[3].key + "#3"}));
}

TEST(RowCache, ForgetsWhatTheRingDropped) {
  engine::testing::Topo t;
  Frame fr = tcpFrame("10.0.0.1", "10.0.0.2", seg(49152, 80, TcpFlags::SYN));
  for (int i = 0; i < 7000; ++i) capture(fr);
  buildRows(RowQuery{});
  for (int i = 0; i < 7000; ++i) capture(fr);
  RowSet rs = buildRows(RowQuery{});
  ASSERT_TRUE(recon().rows);
  EXPECT_EQ(rs.rows.size(), W.cap.size());
  EXPECT_LE(recon().rows->m.size(), W.cap.size() + 1000);
  EXPECT_GE(recon().rows->m.begin()->first, 1);
}

}  // namespace
}  // namespace velicora::analyzer::testing

namespace velicora::analyzer::testing {
namespace {

// The list's rows kept between refreshes against a rebuild from scratch,
// step by step: new frames, filters, marks, ignores, late drops, ring trims,
// records out of time order, emptying and a new world. `follows` says
// whether the rows may come up to date without a rebuild.
TEST(ListRows, FollowTheCaptureAsAFullRebuildWould) {
  engine::testing::Topo t;
  int k = 0;
  auto frames = [&](int count, int link = 1, double dt = 0) {
    for (int i = 0; i < count; ++i, ++k) {
      W.t += 3;
      switch (k % 4) {
        case 0: capture(tcpFrame("10.0.0.1", "10.0.0.2", seg(49152, 80, k % 8 ? TcpFlags::ACK : TcpFlags::SYN)), link, dt); break;
        case 1: {
          auto p = pkt("10.0.0.2", "10.0.0.1", IpProto::icmp);
          p->icmp = Icmp{};
          capture(ipFrame(p), link, dt);
          break;
        }
        case 2: capture(udpFrame("10.0.0.1", "10.0.0.9", 49152, 53, DnsMsg{}), link, dt); break;
        default: {
          Frame fr;
          fr.src = mkMac(1, 0);
          fr.dst = BCAST;
          fr.type = FrameType::arp;
          fr.arp = std::make_shared<ArpPayload>();
          capture(fr, link, dt);
        }
      }
    }
  };
  RowQuery q;
  auto key = [](int64_t no) { return "n" + std::to_string(no); };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool follows;
  };
  std::vector<Step> steps = {
      {"first frames", [&] { frames(40); }, false},
      {"more frames", [&] { frames(9); }, true},
      {"frames on another link", [&] { frames(7, 2); }, true},
      {"a point", [&] { q.point = "l2"; }, false},
      {"back to every link", [&] { q.point = "all"; }, false},
      {"a filter", [&] { q.filter = "icmp or tcp.port == 80"; }, false},
      {"frames under the filter", [&] { frames(13); }, true},
      {"an invalid filter", [&] { q.filter = "ip.ttl = 64"; }, false},
      {"frames under it", [&] { frames(5); }, true},
      {"marks", [&] { q.filter = "icmp or arp"; }, false},
      {"a mark", [&] { q.marked = {key(W.cap[3].no), key(W.cap[4].no)}; }, true},
      {"a mark taken away", [&] { q.marked = {key(W.cap[4].no)}; }, true},
      {"a filter on marks", [&] { q.filter = "frame.marked or arp"; }, false},
      {"a mark it reads", [&] { q.marked.insert(key(W.cap[5].no)); }, false},
      {"an ignore", [&] { q.ignored = {key(W.cap[2].no)}; }, false},
      {"a drop it reads", [&] { q.filter = "frame.dropped or arp"; frames(1); }, false},
      {"a drop after listing", [&] { W.cap[10].drop = "perso sul cavo"; }, false},
      {"a drop the filter ignores", [&] { q.filter.clear(); frames(1); }, false},
      {"another drop after listing", [&] { W.cap[12].drop = "perso sul cavo"; }, true},
      {"the ring trims", [&] { frames(int(engine::kCapMax)); }, true},
      {"it trims again", [&] { frames(1500); }, true},
      {"a filter on numbers", [&] { q.filter = "frame.number <= 100 and icmp"; }, false},
      {"a trim it reads", [&] { frames(1500); }, false},
      {"frames it reads", [&] { q.filter = "tcp"; frames(2); }, false},
      {"a record before the last", [&] { frames(1, 1, -5); }, false},
      {"out of order, still rebuilt", [&] { frames(3); }, false},
      {"emptying", [&] { capClear(); frames(6); }, false},
      {"after emptying", [&] { frames(6); }, true},
      {"a new world", [&] { resetWorld(); frames(5); }, false},
  };
  int64_t gen = 0;
  for (auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    const ListState& ls = listRows(q);
    EXPECT_EQ(ls.gen == gen, s.follows);
    gen = ls.gen;
    RowSet rs = buildRows(q);
    std::vector<std::string> want, got;
    for (size_t i = 0, j = 0; i < rs.rows.size(); ++i) {
      bool pass = j < rs.shown.size() && rs.shown[j] == i;
      if (pass) ++j;
      want.push_back(rs.rows[i].key + " #" + std::to_string(rs.rows[i].n) + (rs.rows[i].marked ? " M" : "") +
                     (rs.rows[i].rec->drop ? " D" : "") + (pass ? " shown" : ""));
    }
    size_t passing = 0;
    for (auto& r : ls.rows) {
      got.push_back(key(r.no) + " #" + std::to_string(r.ord - ls.base) + (r.marked ? " M" : "") +
                    (r.dropped ? " D" : "") + (r.pass ? " shown" : ""));
      if (r.pass) EXPECT_EQ(ls.find(ls.shown[passing++]), &r);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(passing, ls.shown.size());
    EXPECT_EQ(ls.error, rs.error);
  }
}

}  // namespace
}  // namespace velicora::analyzer::testing
