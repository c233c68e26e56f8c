// The reconstruction pass, the list columns, the display-filter language
// and the summaries, on hand-made records.
#include <gtest/gtest.h>

#include "analyzer/stats.hpp"
#include "engine/proto/app_wire.hpp"
#include "engine/proto/tcp_wire.hpp"
#include "lab.hpp"

namespace velicora::analyzer::testing {
namespace {

// The same frame is captured on links 1 and 2. Identifications count separately for each link and
// source, so the two records differ, while the sequence number belongs to the connection and has
// to agree wherever the segment is seen.
TEST(Recon, PlacesNumberIdentificationsApartButShareSequenceNumbers) {
  engine::testing::Topo t;
  Frame syn = tcpFrame("10.0.0.1", "10.0.0.2", seg(49152, 80, TcpFlags::SYN));
  auto& a = capture(syn, 1);
  auto& b = capture(syn, 2);
  int64_t na = a.no, nb = b.no;
  // stOf() looks up what the reconstruction worked out, so sync() comes after the captures and
  // before the lookups, here and after each later capture.
  sync();
  auto* sa = stOf(W.cap[0]);
  auto* sb = stOf(W.cap[1]);
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(W.cap[0].no, na);
  EXPECT_EQ(W.cap[1].no, nb);
  EXPECT_NE(*sa->ipid, *sb->ipid);
  EXPECT_EQ(*sa->seq, *sb->seq);
  // The seed hashes the link and the source address. The remainder plus 1 lies between 1 and
  // 32768, so it is never 0 and starts in the lower half of the 16-bit field.
  EXPECT_EQ(*sa->ipid, int(fnv("l1|" + std::to_string(A("10.0.0.1"))) % 32768) + 1);
  // The next packet from the same source on the same link counts on.
  capture(syn, 1);
  sync();
  EXPECT_EQ(*stOf(W.cap[2])->ipid, *sa->ipid + 1);
  // Emptying the capture starts over from the seeds.
  int first = *sa->ipid;
  // The expected value was copied into first beforehand, because sa refers to the state of a
  // record that this call discards.
  capClear();
  capture(syn, 1);
  sync();
  EXPECT_EQ(*stOf(W.cap[0])->ipid, first);
}

// seg() leaves num false, so the numbers checked here come from the reconstruction. SYN and FIN
// use up one number each, and data uses its length: the 109-byte request takes the client from 1
// to 110 and its FIN to 111, while the 129-byte answer takes the server from 1 to 130 and its FIN
// to 131.
TEST(Recon, OldSegmentsCountBytesAndFlags) {
  engine::testing::Topo t;
  webExchange(1);
  sync();
  // Relative numbers of the eight segments: (seq, ack).
  std::vector<std::pair<uint32_t, uint32_t>> want = {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 110}, {110, 130}, {130, 111}, {111, 131}};
  for (size_t i = 0; i < want.size(); ++i) {
    TcpView s = tcpSeg(*W.cap[i].fr->ip->tcp, stOf(W.cap[i]));
    EXPECT_EQ(std::pair(s.rs, s.ra), want[i]) << i;
  }
}

// A default Icmp is enough: ColumnsOfEachKind expects it to read as an echo request, with the TTL
// of 64 that the packet has by default.
std::shared_ptr<IpPacket> icmpEcho() {
  auto p = pkt("10.0.0.1", "10.0.0.2", IpProto::icmp);
  p->icmp = Icmp{};
  return p;
}

// The cases share one capture, so their order matters. The HTTP segment reads Seq=1 because the
// SYN before it, on the same addresses and ports, used number 0, and Ack=0 because nothing from
// the server was captured.
TEST(Cols, ColumnsOfEachKind) {
  engine::testing::Topo t;
  HttpRequest rq;
  rq.host = "www.it";
  auto seg1 = seg(49152, 80, TcpFlags::PSH, std::make_shared<AppMessage>(rq));
  DnsMsg q;
  q.q = "www.it";
  struct Case {
    Frame fr;
    Cols want;
  } cases[] = {
      {tcpFrame("10.0.0.1", "10.0.0.2", seg(49152, 80, TcpFlags::SYN)),
       {"10.0.0.1", "10.0.0.2", "TCP", "49152 → 80 [SYN] Seq=0 Win=64240 Len=0"}},
      {tcpFrame("10.0.0.1", "10.0.0.2", seg1),
       {"10.0.0.1", "10.0.0.2", "HTTP", "GET / Host: www.it  ·  49152 → 80 [PSH, ACK] Seq=1 Ack=0 Win=64240 Len=92"}},
      {udpFrame("10.0.0.1", "10.0.0.53", 49152, 53, q), {"10.0.0.1", "10.0.0.53", "DNS", "Domanda A www.it"}},
      {ipFrame(icmpEcho()), {"10.0.0.1", "10.0.0.2", "ICMP", "Echo request TTL 64"}},
  };
  for (auto& c : cases) capture(c.fr);
  sync();
  for (size_t i = 0; i < std::size(cases); ++i) {
    Cols got = colsOf(W.cap[i], stOf(W.cap[i]));
    EXPECT_EQ(got.src + "|" + got.dst + "|" + got.proto + "|" + got.info,
              cases[i].want.src + "|" + cases[i].want.dst + "|" + cases[i].want.proto + "|" + cases[i].want.info);
  }
}

TEST(Cols, StripsTheAddressesOfTheSummary) {
  EXPECT_EQ(stripAddrs("Domanda A www.it  10.0.0.1 → 10.0.0.53"), "Domanda A www.it");
  EXPECT_EQ(stripAddrs("DHCP DISCOVER · inoltrato (relay 10.1.0.1)  10.1.0.1 → 10.2.0.10  client 02:00:5e:00:05:00"),
            "DHCP DISCOVER · inoltrato (relay 10.1.0.1) client 02:00:5e:00:05:00");
  EXPECT_EQ(stripAddrs("TCP SYN  10.0.0.1:49152 → 10.0.0.2:80"), "TCP SYN");
  EXPECT_EQ(stripAddrs("RIPv2 Response di 10.0.0.1 · 2 reti annunciate"), "RIPv2 Response di 10.0.0.1 · 2 reti annunciate");
}

// Messages quote an unknown field as typed («Pippo») but a keyword in lower case («net» for NET).
// Position decides the error too: ")" after == is a missing value, while at the start it is an
// unknown field.
TEST(Filter, TextsCompileOrGiveTheExactError) {
  struct Case {
    const char* text;
    const char* error;  // "" when it compiles
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"ip.addr == 192.168.2.0/24", ""},
      {"HOST 192.168.1.1 AND PORT 80", ""},
      {"Eth.Src == 00-11-22-33-44-55", ""},
      {"tcp.flags.syn", ""},
      {"not arp and (icmp or udp.port eq 53)", ""},
      {"dns.qry.name contains \"lab\"", ""},
      {"!!arp || tcp", ""},
      {"ip.ttl = 64", "non capisco «64»: tra due condizioni serve and oppure or"},
      {"ip.ttl ==", "manca il valore dopo il confronto"},
      {"ip.ttl == )", "manca il valore dopo il confronto"},
      {"ip.addr == 10.0.0.300", "indirizzo non valido: 10.0.0.300"},
      {"ip.addr == 10.0.0.0/33", "indirizzo non valido: 10.0.0.0/33"},
      {"10.0.0", "indirizzo non valido: 10.0.0"},
      {"arp and", "il filtro finisce troppo presto"},
      {"not", "il filtro finisce troppo presto"},
      {"(arp or icmp", "manca una parentesi chiusa"},
      {"host arp", "dopo «host» serve un indirizzo"},
      {"NET", "dopo «net» serve un indirizzo"},
      {"port http", "dopo «port» serve un numero"},
      {"Pippo == 1", "campo sconosciuto: «Pippo»"},
      {"arp icmp", "non capisco «icmp»: tra due condizioni serve and oppure or"},
      {")", "campo sconosciuto: «)»"},
  };
  for (auto& c : cases) {
    Compiled got = compile(c.text);
    EXPECT_EQ(got.filter ? "" : got.error, c.error) << c.text;
  }
  // Blank text gives a filter flagged empty, as distinct from the null filter that stands for an
  // error.
  EXPECT_TRUE(compile("  ").filter->empty);
}

// Frame numbers a filter selects among hand-made frames.
struct FilterLab : engine::testing::Topo {
  RowSet rs;
  // The numbers at the line ends are what the tests expect back, so a new frame belongs at the
  // end.
  FilterLab() {
    capture(tcpFrame("192.168.1.10", "192.168.2.5", seg(49152, 80, TcpFlags::SYN)));         // 1
    capture(tcpFrame("192.168.2.5", "192.168.1.10", seg(80, 49152, TcpFlags::SYN_ACK)));     // 2
    capture(tcpFrame("192.168.1.10", "192.168.2.5", seg(49152, 80, TcpFlags::ACK)));         // 3
    DnsMsg q;
    q.id = 9;
    q.q = "www.lab.it";
    capture(udpFrame("10.0.0.1", "10.0.0.53", 49153, 53, q));  // 4
    Frame arp;
    arp.src = *Mac::parse("00:11:22:33:44:55");
    arp.dst = BCAST;
    arp.type = FrameType::arp;
    arp.arp = std::make_shared<ArpPayload>();
    capture(arp);  // 5
    RowQuery q2;
    // A mark is "n" plus the frame number, so frame.marked selects frame 3.
    q2.marked = {"n3"};
    rs = buildRows(q2);
  }
  std::vector<int> pick(const char* text) {
    Compiled c = compile(text);
    EXPECT_TRUE(c.filter) << text << ": " << c.error;
    std::vector<int> out;
    // EXPECT_TRUE records a failure without leaving the function, so this check keeps a null
    // filter from being dereferenced. The recorded failure also tells a broken filter from one
    // that selects nothing, as both return an empty list.
    if (c.filter)
      for (auto& r : rs.rows)
        if (passes(*c.filter, r.fs)) out.push_back(r.n);
    return out;
  }
};

TEST(Filter, SelectsFrames) {
  FilterLab t;
  struct Case {
    const char* text;
    std::vector<int> frames;
  } cases[] = {
      {"ip.addr == 192.168.2.0/24", {1, 2, 3}},
      {"ip.addr != 192.168.1.10", {1, 2, 3, 4}},
      {"tcp.flags.syn", {1, 2}},
      {"tcp.flags.syn == 0", {3}},
      {"tcp.flags.syn == 1 and tcp.flags.ack", {2}},
      {"HOST 192.168.1.10 AND PORT 80", {1, 2, 3}},
      {"port 53", {4}},
      {"Eth.Src == 00-11-22-33-44-55", {5}},
      {"tcp.port == \"80\"", {1, 2, 3}},
      {"dns.qry.name contains \"LAB\"", {4}},
      {"dns.id == 0x9", {4}},
      {"frame.marked", {3}},
      {"frame.number >= 4", {4, 5}},
      {"ip.ttl > \"abc\"", {}},
      {"udp.srcport > 49152", {4}},
      {"not ip", {5}},
      {"192.168.1.10", {1, 2, 3}},
      {"arp.opcode == 1", {5}},
      {"eth.type == 0x0806", {5}},
      {"tcp.seq == 1", {3}},
  };
  for (auto& c : cases) EXPECT_EQ(t.pick(c.text), c.frames) << c.text;
}

TEST(Rows, BpdusOnlyWhenTheFilterNamesThem) {
  Lab t;
  t.run(5000);
  // The window spans 4000 ms, which is two sending periods, so each port contributes a pair and
  // the total is even.
  auto b = bpdus(0, 3999);
  ASSERT_FALSE(b.empty());
  // Every two seconds per designated port, in time order.
  EXPECT_EQ(b.size() % 2, 0u);
  for (size_t i = 1; i < b.size(); ++i) EXPECT_LE(b[i - 1].t, b[i].t);
  auto d = dissect(b[0], nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->len, 60);
  EXPECT_EQ(d->cols.proto, "STP");
  EXPECT_TRUE(d->cols.info.starts_with("Conf. Root = 32769 / ")) << d->cols.info;
  RowQuery plain, stp;
  stp.filter = "stp";
  RowSet a = buildRows(plain), s = buildRows(stp);
  EXPECT_GT(s.rows.size(), a.rows.size());
  // With "stp" the BPDUs join the captured frames in rows, and only they pass into shown, so its
  // size equals the difference between the two row counts.
  EXPECT_EQ(s.shown.size(), s.rows.size() - a.rows.size());
  EXPECT_TRUE(wantsStp("stp"));
  EXPECT_TRUE(wantsStp("arp or LLC"));
  // The names must stand as whole words, although their case does not matter, as "LLC" shows.
  EXPECT_FALSE(wantsStp("stpx or xllc"));
  EXPECT_FALSE(wantsStp(""));
}

TEST(Stats, HierarchyConversationsAndFollow) {
  engine::testing::Topo t;
  webExchange(1);
  dnsExchange(1);
  RowSet rs = buildRows(RowQuery{});
  std::vector<const Row*> rows;
  // These pointers refer into rs.rows, so rs must outlive them and its rows must not be added to
  // or removed meanwhile.
  for (auto& r : rs.rows) rows.push_back(&r);
  HierNode h = hierarchy(rows);
  ASSERT_EQ(h.frames, 12);
  ASSERT_EQ(h.kids.size(), 1u);
  EXPECT_EQ(h.kids[0].name, "Ethernet");
  auto& ip = h.kids[0].kids.at(0);
  EXPECT_EQ(ip.name, "IPv4");
  ASSERT_EQ(ip.kids.size(), 2u);
  EXPECT_EQ(ip.kids[0].name, "TCP");
  EXPECT_EQ(ip.kids[0].frames, 8);
  EXPECT_EQ(ip.kids[0].kids.at(0).name, "HTTP");
  // Only the two segments carrying a message count as HTTP; the other six end at TCP.
  EXPECT_EQ(ip.kids[0].kids.at(0).frames, 2);
  EXPECT_EQ(ip.kids[1].name, "UDP");
  auto conv = conversations(rows);
  ASSERT_EQ(conv.size(), 2u);
  // The server comes out as side a although the client sent the first segment, so a and b do not
  // tell who opened the connection.
  EXPECT_EQ(I(conv[0].a), "10.2.0.10");
  EXPECT_EQ(I(conv[0].b), "10.2.0.20");
  EXPECT_EQ(conv[0].ab + conv[0].ba, 8);
  auto ends = endpoints(rows);
  // The client takes part in all 12 frames: it sends 5 segments and 1 DNS question, and receives 3
  // of each.
  EXPECT_EQ(I(ends[0].ip), "10.2.0.20");
  EXPECT_EQ(ends[0].sent + ends[0].received, 12);

  // Index 3 is frame 4, the request; any direction is gathered from this one segment.
  Follow fo = follow(rs.rows, *rs.rows[3].rec);
  ASSERT_TRUE(fo.ok);
  EXPECT_EQ(fo.message,
            "Client 10.2.0.20:49152 ⇄ server 10.2.0.10:80 · 8 segmenti, 2 con dati. Il testo è quello che passa in chiaro "
            "sulla connessione.");
  ASSERT_EQ(fo.parts.size(), 2u);
  EXPECT_EQ(fo.parts[0].head, "Client → server · frame 4");
  EXPECT_TRUE(fo.parts[0].text.starts_with("GET /index.html HTTP/1.1\r\nHost: www.scuola.it\r\n"));
  EXPECT_EQ(fo.parts[1].head, "Server → client · frame 5");
  // Each ip.addr or tcp.port test matches either end, so naming both ends selects the two
  // directions together.
  EXPECT_EQ(fo.filter, "ip.addr == 10.2.0.20 and ip.addr == 10.2.0.10 and tcp.port == 49152 and tcp.port == 80");
  // Index 9 is a DNS reply over UDP, which has no connection to follow.
  EXPECT_EQ(follow(rs.rows, *rs.rows[9].rec).message, "Seleziona prima un segmento TCP.");
}

TEST(AppText, TheTextProtocols) {
  SmtpRequest m;
  m.from = "anna@scuola.it";
  m.to = "bruno@scuola.it";
  m.subject = "Gita";
  m.body = "Domani";
  EXPECT_EQ(appText(AppMessage(m)),
            "EHLO scuola.it\r\nMAIL FROM:<anna@scuola.it>\r\nRCPT TO:<bruno@scuola.it>\r\nDATA\r\nFrom: anna@scuola.it\r\n"
            "To: bruno@scuola.it\r\nSubject: Gita\r\n\r\nDomani\r\n.\r\nQUIT\r\n");
  MailRequest pop;
  pop.user = "anna";
  EXPECT_EQ(appText(AppMessage(pop)), "USER anna\r\nPASS \r\nSTAT\r\nRETR 1\r\nQUIT\r\n");
  MailReply imap;
  imap.proto = MailProto::IMAP;
  imap.ok = true;
  imap.text = "OK";
  imap.msgs = {StoredMail{"1", "a@b.it", "c@d.it", "Ciao", "è qui", 0, {}}};
  // The 6 counts bytes, not characters: in UTF-8 the è of "è qui" takes two.
  EXPECT_EQ(appText(AppMessage(imap)), "a1 OK\r\n* 1 FETCH (BODY[] {6}\r\nFrom: a@b.it\r\nSubject: Ciao\r\n\r\nè qui)\r\n");
  HttpRequest tls;
  tls.tls = true;
  EXPECT_EQ(wireLen(AppMessage(tls)), 0);
  // "250 OK" and its CRLF make 6 + 2 = 8 bytes.
  EXPECT_EQ(wireLen(AppMessage(SmtpReply{250, "OK"})), 8);
}

}  // namespace
}  // namespace velicora::analyzer::testing

namespace velicora::analyzer::testing {
namespace {

// Units step by 1000 and decimals use a comma. 1550 bytes is 1.55 kB and rounds up to 1,6, while
// 999949 still rounds down to 999,9 and stays in kB. Seconds, given in milliseconds, drop from
// three decimals to one for the longer time.
TEST(Stats, FiguresAsTheStatisticsWriteThem) {
  struct Case {
    int64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 byte"}, {999, "999 byte"}, {1000, "1,0 kB"}, {1550, "1,6 kB"}, {999949, "999,9 kB"}, {2250000, "2,25 MB"}};
  for (auto& c : sizes) EXPECT_EQ(bytesText(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(secsText(1250), "1,250 s");
  EXPECT_EQ(secsText(99999), "99,999 s");
  EXPECT_EQ(secsText(120500), "120,5 s");
}

TEST(Stats, TimelineTakesTheFirstIntervalGivingAtMost48Buckets) {
  engine::testing::Topo t;
  Frame fr = tcpFrame("10.0.0.1", "10.0.0.2", seg(49152, 80, TcpFlags::SYN));
  for (double at : {150.0, 250.0, 9000.0}) {
    // The record takes its time from the simulated clock, so the clock is set before each capture.
    W.t = at;
    capture(fr);
  }
  RowSet rs = buildRows(RowQuery{});
  std::vector<const Row*> rows;
  for (auto& r : rs.rows) rows.push_back(&r);
  Timeline tl = timeline(rows);
  EXPECT_EQ(tl.step, 200);  // 8850 ms / 100 > 48, / 200 ≤ 48
  EXPECT_EQ(tl.from, 0);
  // The start is rounded down from 150 to 0, so the frame at 9000 falls in bucket 9000 / 200 = 45,
  // the 46th.
  ASSERT_EQ(tl.buckets.size(), 46u);
  EXPECT_EQ(tl.buckets[0].first, 1);
  EXPECT_EQ(tl.buckets[1].first, 1);
  EXPECT_EQ(tl.buckets[45].first, 1);
}

}  // namespace
}  // namespace velicora::analyzer::testing
