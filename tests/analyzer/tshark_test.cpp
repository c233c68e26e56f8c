// The lab's pcap read back by tshark: it must open it without malformed
// packets or bad checksums, agree with our fields, and select the same
// frames for the display filters both languages share.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "analyzer/pcap.hpp"
#include "analyzer/stats.hpp"
#include "engine/proto/tcp_wire.hpp"
#include "lab.hpp"

namespace velicora::analyzer::testing {
namespace {

// The version call is run only for its exit status; its output is thrown away. A shell that can't
// find the program returns non-zero, so the tests skip themselves instead of failing on a machine
// without tshark.
bool haveTshark() { return std::system("tshark --version >/dev/null 2>&1") == 0; }

// stderr is merged into the result, so an error message from tshark counts as output and a check
// that expects no lines fails on it. The exit status is not looked at, and a pipe that can't be
// opened gives an empty text.
std::string shell(const std::string& cmd) {
  std::string out;
  FILE* f = popen((cmd + " 2>&1").c_str(), "r");
  if (!f) return out;
  char buf[4096];
  // fread puts no closing zero in buf, so each round must append exactly n bytes; a read of 0 ends
  // the loop.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// One entry for each non-empty line, so with frame.number as the printed field the size is a count
// of frames. The two texts left out belong to tshark's notice when it runs as root: shell() mixes
// it into the output, and it would be counted as frames.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l.find("Running as user") == std::string::npos && l.find("dangerous") == std::string::npos)
      out.push_back(l);
  return out;
}

// The constructor runs the lab's traffic, keeps the rows and writes them in the same order, so
// rs.rows[i] and packet i + 1 of the file are one frame. The destructor removes the file even when
// an ASSERT ends the test early. The name depends only on the process: two of these alive at once
// would share one file.
struct Exported : Lab {
  std::string file;
  RowSet rs;
  Exported() {
    traffic();
    rs = buildRows(RowQuery{});
    // The pointers go into rs.rows, which must not grow or be rebuilt until pcap() has read them.
    std::vector<const Row*> rows;
    for (auto& r : rs.rows) rows.push_back(&r);
    PcapFile f = pcap(rows, 1.7e12);
    file = (std::filesystem::temp_directory_path() / ("velicora-lab-" + std::to_string(::getpid()) + ".pcap")).string();
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // tshark opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()),
                                                std::streamsize(f.bytes.size()));
  }
  ~Exported() { std::filesystem::remove(file); }
  std::string tshark(const std::string& args) {
    // -n keeps addresses and ports as numbers. By default tshark leaves IP, TCP and UDP checksums
    // unverified; without these three options the status filters would find neither good nor bad
    // ones.
    return shell("tshark -n -r " + file + " -o ip.check_checksum:TRUE -o tcp.check_checksum:TRUE -o udp.check_checksum:TRUE " + args);
  }
};

// Our field values of one row, as tshark prints them.
std::string ours(const Row& r) {
  // Joins all values the row holds for the field with commas, and gives an empty text if it has
  // none. The cast prints 80 and not 80.000000. tshark is asked for the first occurrence only, so
  // a row with a field twice would differ: "1,2" against "1".
  auto num = [&](const char* name) {
    std::string out;
    int f = fieldIndex(name);
    for (auto& [id, v] : r.fs.v)
      if (id == f && v.k == FVal::num) out += (out.empty() ? "" : ",") + std::to_string(int64_t(v.n));
    return out;
  };
  // The order must match the -e list in AgreesWithOurFields, which compares by position: 5 is
  // tcp.ack and 9 is dns.id.
  return num("frame.number") + "\t" + num("frame.len") + "\t" + num("tcp.srcport") + "\t" + num("tcp.dstport") + "\t" +
         num("tcp.seq") + "\t" + num("tcp.ack") + "\t" + num("tcp.len") + "\t" + num("udp.srcport") + "\t" +
         num("udp.dstport") + "\t" + num("dns.id") + "\t" + num("vlan.id");
}

TEST(Tshark, ReadsTheLabWithValidChecksumsAndNoWarnings) {
  if (!haveTshark()) GTEST_SKIP() << "tshark non è installato: scripts/setup.sh lo installa";
  Exported t;
  // A floor on the rows, so that the comparisons below can't agree on an empty capture.
  ASSERT_GT(t.rs.rows.size(), 90u);
  auto all = lines(t.tshark("-T fields -e frame.number"));
  EXPECT_EQ(all.size(), t.rs.rows.size());
  // In these status fields 0 is bad, 1 is good and 2 is unverified. This catches the bad ones; the
  // equal counts further down also catch frames left unverified.
  auto bad = lines(t.tshark("-Y '_ws.malformed or _ws.expert.severity >= \"Warning\" or ip.checksum.status == 0 or "
                            "icmp.checksum.status == 0 or udp.checksum.status == 0 or tcp.checksum.status == 0'"));
  EXPECT_TRUE(bad.empty()) << bad.size() << " frames with warnings, the first: " << (bad.empty() ? "" : bad[0]);
  // Every IPv4 header and every ICMP, UDP and TCP checksum was verified good.
  auto count = [&](const char* f) { return lines(t.tshark(std::string("-Y '") + f + "' -T fields -e frame.number")).size(); };
  EXPECT_EQ(count("ip.checksum.status == 1"), count("ip"));
  EXPECT_EQ(count("udp.checksum.status == 1"), count("udp"));
  EXPECT_EQ(count("tcp.checksum.status == 1"), count("tcp"));
  EXPECT_EQ(count("icmp.checksum.status == 1"), count("icmp"));
  // Without this, 0 == 0 would satisfy the TCP comparison above.
  EXPECT_GT(count("tcp"), 7u);
}

TEST(Tshark, AgreesWithOurFields) {
  if (!haveTshark()) GTEST_SKIP() << "tshark non è installato: scripts/setup.sh lo installa";
  Exported t;
  // Relative numbers are switched on because ours count from the start of the flow. occurrence=f
  // prints one value a column, which keeps the tabs aligned with ours.
  auto theirs = lines(t.tshark("-o tcp.relative_sequence_numbers:TRUE -T fields -e frame.number -e frame.len "
                               "-e tcp.srcport -e tcp.dstport -e tcp.seq -e tcp.ack -e tcp.len -e udp.srcport "
                               "-e udp.dstport -e dns.id -e vlan.id -E occurrence=f"));
  ASSERT_EQ(theirs.size(), t.rs.rows.size());
  for (size_t i = 0; i < theirs.size(); ++i) {
    const Row& r = t.rs.rows[i];
    std::string mine = ours(r);
    // tshark writes dns.id in hexadecimal.
    auto cut = [](std::string s) {
      std::vector<std::string> f;
      std::istringstream in(s);
      for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
      // getline gives no last item for a line that ends in a tab, so a frame without vlan.id comes
      // out one column short. Padding both sides to 11 keeps them comparable and the fixed indexes
      // below in range.
      f.resize(11);
      // Base 16 accepts the 0x prefix: 0x002a becomes "42", the decimal form that ours() writes.
      if (!f[9].empty() && f[9].starts_with("0x")) f[9] = std::to_string(std::stoul(f[9], nullptr, 16));
      return f;
    };
    auto a = cut(theirs[i]), b = cut(mine);
    // A segment without ACK has no acknowledgement number for tshark.
    if (a[5].empty() && b[5] == "0") b[5].clear();
    EXPECT_EQ(a, b) << "frame " << i + 1 << ": " << r.d.cols.info;
  }
}

TEST(Tshark, SharedFiltersSelectTheSameFrames) {
  if (!haveTshark()) GTEST_SKIP() << "tshark non è installato: scripts/setup.sh lo installa";
  Exported t;
  // Each entry must mean the same in both languages. It goes to the shell between single quotes,
  // so it may hold double quotes and && but no single quote.
  const char* filters[] = {
      "ip.addr == 10.2.0.10",
      "tcp.port == 80",
      "arp",
      "icmp.type == 0",
      "icmp.type == 11",
      "udp && !dns",
      "vlan.id == 20",
      "tcp.flags.syn == 1",
      "ip.addr == 10.1.0.0/24",
      "ip.dst == 10.2.0.10 and icmp",
      "dhcp",
      "rip or ospf",
      "eth.dst == ff:ff:ff:ff:ff:ff",
      "eth.addr == 02:00:5e:00:01:00",
      "dns.qry.name contains \"scuola\"",
      "frame.len > 100 and not ospf",
      "udp.port == 53 || tcp.port == 80",
      "dns.id == 0x1234",
      "http.request.method == \"GET\"",
      "tcp.len > 0",
      "not (arp or ip)",
  };
  for (const char* f : filters) {
    Compiled c = compile(f);
    ASSERT_TRUE(c.filter) << f << ": " << c.error;
    std::vector<std::string> mine;
    for (auto& r : t.rs.rows)
      if (passes(*c.filter, r.fs)) mine.push_back(std::to_string(r.n));
    std::string q = f;
    auto theirs = lines(t.tshark("-Y '" + q + "' -T fields -e frame.number"));
    // Both lists hold frame numbers as text in capture order, so a plain comparison also finds a
    // frame that only one side selected.
    EXPECT_EQ(mine, theirs) << f;
    // Two empty lists would agree without proving anything, so a filter must select something in
    // the lab; only the last one may come out empty.
    EXPECT_FALSE(mine.empty() && std::string(f) != "not (arp or ip)") << f << " selects nothing in the lab";
  }
}


// The lab with the engine's own transport, exported one capture point at a
// time, as a teacher would save one cable: every hop of PC1's way to SRV1.
struct Hops : Lab {
  struct Hop {
    std::string name, file;
    RowSet rs;
  };
  std::vector<Hop> hops;
  // traffic() adds the hand-made frames and transport() the engine's own connections. The same
  // segment appears once on each link it crosses, so each link gets its own rows and its own file.
  Hops() {
    traffic();
    transport();
    int k = 0;
    for (auto& l : W.links) {
      Device* a = dev(l->a.dev);
      Device* b = dev(l->b.dev);
      if (a == &r2 || b == &r2) continue;  // RIP and OSPF only
      Hop h;
      h.name = a->cfg.hostname + "-" + b->cfg.hostname;
      RowQuery q;
      // The point "l" plus the link's id limits the rows to that cable, and frame numbers are
      // those of the hop's own file.
      q.point = "l" + std::to_string(l->id);
      h.rs = buildRows(q);
      std::vector<const Row*> rows;
      for (auto& r : h.rs.rows) rows.push_back(&r);
      PcapFile f = pcap(rows, 1.7e12);
      h.file = (std::filesystem::temp_directory_path() /
                ("velicora-hop" + std::to_string(k++) + "-" + std::to_string(::getpid()) + ".pcap")).string();
      std::ofstream(h.file, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()),
                                                    std::streamsize(f.bytes.size()));
      // Moved only after pcap() has used the pointers in rows, which refer to h.rs.rows.
      hops.push_back(std::move(h));
    }
  }
  ~Hops() {
    for (auto& h : hops) std::filesystem::remove(h.file);
  }
  static std::string tshark(const Hop& h, const std::string& args) {
    return shell("tshark -n -r " + h.file +
                 " -o ip.check_checksum:TRUE -o tcp.check_checksum:TRUE -o udp.check_checksum:TRUE " + args);
  }
};

// One field of every row as tshark prints it: numbers in decimal, texts as they are.
std::vector<std::string> column(const RowSet& rs, const char* name) {
  std::vector<std::string> out;
  int f = fieldIndex(name);
  for (auto& r : rs.rows) {
    // Stays empty when the row lacks the field. If it occurs more than once the last value wins,
    // while tshark prints the first, so the columns compared must occur once in a row.
    std::string v;
    for (auto& [id, x] : r.fs.v)
      if (id == f) v = x.k == FVal::num ? std::to_string(int64_t(x.n)) : x.s;
    out.push_back(v);
  }
  return out;
}

// The lab runs once for both tests: with the sanitizers it takes a while.
struct RealTransport : ::testing::Test {
  // Null when tshark is missing, which is what SetUp() tests before each test.
  static inline std::unique_ptr<Hops> lab;
  static void SetUpTestSuite() {
    if (haveTshark()) lab = std::make_unique<Hops>();
  }
  // Destroys the lab here, and with it the hop files, rather than at process exit.
  static void TearDownTestSuite() { lab.reset(); }
  void SetUp() override {
    if (!lab) GTEST_SKIP() << "tshark non è installato: scripts/setup.sh lo installa";
  }
};

TEST_F(RealTransport, EveryHopReadsCleanly) {
  Hops& t = *lab;
  // The links that don't touch r2; a new link in the lab changes this number.
  ASSERT_EQ(t.hops.size(), 4u);
  for (auto& h : t.hops) {
    auto count = [&](const char* f) { return lines(t.tshark(h, std::string("-Y '") + f + "' -T fields -e frame.number")).size(); };
    EXPECT_EQ(lines(t.tshark(h, "-T fields -e frame.number")).size(), h.rs.rows.size()) << h.name;
    auto bad = lines(t.tshark(h, "-Y '_ws.malformed or _ws.expert.severity >= \"Warning\" or ip.checksum.status == 0 or "
                                 "udp.checksum.status == 0 or tcp.checksum.status == 0'"));
    EXPECT_TRUE(bad.empty()) << h.name << ": " << bad.size() << " frames with warnings, the first: " << (bad.empty() ? "" : bad[0]);
    EXPECT_EQ(count("tcp.checksum.status == 1"), count("tcp")) << h.name;
    EXPECT_EQ(count("udp.checksum.status == 1"), count("udp")) << h.name;
    // Each hop carries the lookup, the two fetches with their handshakes and closes.
    EXPECT_EQ(count("dns"), h.name == "R1-SRV1" ? 6u : 2u) << h.name;  // and the hand-made four
    // The two fetches open one connection each; the cable to SRV1 also carries one hand-made SYN,
    // hence 3 there.
    EXPECT_EQ(count("tcp.flags.syn == 1 and tcp.flags.ack == 0"), h.name == "R1-SRV1" ? 3u : 2u) << h.name;
    EXPECT_EQ(count("http.request"), h.name == "R1-SRV1" ? 3u : 2u) << h.name;
    // 1460 is a full segment: 1500 bytes less 20 of IP and 20 of TCP header. It shows that the
    // replies really were split.
    EXPECT_GE(count("tcp.len == 1460"), 4u) << h.name;
  }
}

TEST_F(RealTransport, StreamsUrisAndNamesAgreeWithOurs) {
  Hops& t = *lab;
  for (auto& h : t.hops) {
    auto theirs = lines(t.tshark(h, "-o tcp.relative_sequence_numbers:TRUE -T fields -e frame.number -e frame.len "
                                    "-e tcp.srcport -e tcp.dstport -e tcp.seq -e tcp.ack -e tcp.len -e tcp.flags "
                                    "-e tcp.stream -e http.request.uri -e dns.qry.name -e vlan.id -E occurrence=f"));
    ASSERT_EQ(theirs.size(), h.rs.rows.size()) << h.name;
    auto uri = column(h.rs, "http.request.uri"), qry = column(h.rs, "dns.qry.name");
    auto vlan = column(h.rs, "vlan.id"), seq = column(h.rs, "tcp.seq"), ack = column(h.rs, "tcp.ack");
    auto len = column(h.rs, "tcp.len"), sp = column(h.rs, "tcp.srcport"), dp = column(h.rs, "tcp.dstport");
    // tshark's stream number of each frame, and ours: the follow of the same segment.
    std::map<std::string, std::set<int>> streams;
    // The reverse of streams: from a frame number to tshark's stream. Frames that aren't TCP never
    // get an entry.
    std::map<int, std::string> streamOf;
    for (size_t i = 0; i < theirs.size(); ++i) {
      std::vector<std::string> f;
      std::istringstream in(theirs[i]);
      for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
      // As in the test above, empty columns at the end of the line are lost by getline; 12 is the
      // number of -e fields.
      f.resize(12);
      const Row& r = h.rs.rows[i];
      std::string at = h.name + " frame " + f[0] + ": " + r.d.cols.info;
      EXPECT_EQ(f[0], std::to_string(r.n)) << at;
      EXPECT_EQ(f[1], std::to_string(r.d.len)) << at;
      EXPECT_EQ(f[2], sp[i]) << at;
      EXPECT_EQ(f[3], dp[i]) << at;
      EXPECT_EQ(f[4], seq[i]) << at;
      // A segment without ACK has no acknowledgement number for tshark; ours is 0.
      EXPECT_EQ(f[5].empty() && ack[i] == "0" ? "0" : f[5], ack[i]) << at;
      EXPECT_EQ(f[6], len[i]) << at;
      if (!f[7].empty()) {
        // The flag byte we wrote is the one tshark read.
        TcpView v = tcpSeg(*r.rec->fr->ip->tcp, stOf(*r.rec));
        // tshark prints the flags in hexadecimal, hence base 16: 0x0012 is 18, SYN and ACK.
        EXPECT_EQ(std::stoi(f[7], nullptr, 16), v.flags) << at;
        streams[f[8]].insert(r.n);
        streamOf[r.n] = f[8];
      }
      EXPECT_EQ(f[9], uri[i]) << at;
      EXPECT_EQ(f[10], qry[i]) << at;
      EXPECT_EQ(f[11], vlan[i]) << at;
    }
    ASSERT_GE(streams.size(), 2u) << h.name;
    for (auto& r : h.rs.rows) {
      if (!streamOf.count(r.n)) continue;
      // The follow is started from each segment in turn, so it must find the same conversation
      // from its middle or end as from its SYN. The count must equal the size of tshark's stream,
      // and each part must be one of its frames.
      Follow fo = follow(h.rs.rows, *r.rec);
      const auto& group = streams[streamOf[r.n]];
      EXPECT_EQ(size_t(fo.count), group.size()) << h.name << " frame " << r.n;
      for (auto& p : fo.parts) EXPECT_TRUE(group.count(p.n)) << h.name << " frame " << r.n << ": part " << p.n;
    }
  }
}

// An FTP session on the server's cable: tshark reads the control commands
// and replies as we do, and the file on the data connection has its size.
TEST(Tshark, ReadsAnFtpSessionAsWeDo) {
  if (!haveTshark()) GTEST_SKIP() << "tshark non è installato: scripts/setup.sh lo installa";
  Lab lab;
  lab.ftpSession();
  RowQuery q;
  // Only the server's cable: with all links each segment would be in the file once per hop, and
  // tshark would report the copies as retransmissions.
  q.point = "l" + std::to_string(lab.l12->id);
  RowSet rs = buildRows(q);
  std::vector<const Row*> rows;
  for (auto& r : rs.rows) rows.push_back(&r);
  PcapFile f = pcap(rows, 1.7e12);
  std::string file = (std::filesystem::temp_directory_path() / ("velicora-ftp-" + std::to_string(::getpid()) + ".pcap")).string();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
  auto tshark = [&](const std::string& args) {
    return shell("tshark -n -r " + file + " -o tcp.check_checksum:TRUE -o ip.check_checksum:TRUE " + args);
  };
  auto bad = lines(tshark("-Y '_ws.malformed or _ws.expert.severity >= \"Warning\" or tcp.checksum.status == 0'"));
  EXPECT_TRUE(bad.empty()) << bad.size() << " frames with warnings, the first: " << (bad.empty() ? "" : bad[0]);
  for (const char* filter : {"ftp", "ftp.request.command == \"USER\"", "ftp.request.command == \"RETR\"",
                             "ftp.response.code == 230", "ftp.response.code == 150", "tcp.port == 20"}) {
    Compiled c = compile(filter);
    ASSERT_TRUE(c.filter) << filter << ": " << c.error;
    std::vector<std::string> mine;
    for (auto& r : rs.rows)
      if (passes(*c.filter, r.fs)) mine.push_back(std::to_string(r.n));
    // Guards the comparison below against two empty lists.
    EXPECT_FALSE(mine.empty()) << filter << " selects nothing";
    EXPECT_EQ(mine, lines(tshark(std::string("-Y '") + filter + "' -T fields -e frame.number"))) << filter;
  }
  // leggimi.txt is 1200 bytes: one data segment that holds it whole
  EXPECT_EQ(lines(tshark("-Y 'tcp.srcport == 20 and tcp.len == 1200' -T fields -e frame.number")).size(), 1u);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace velicora::analyzer::testing
