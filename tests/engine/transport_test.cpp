#include <gtest/gtest.h>

#include "engine/proto/app_text.hpp"
#include "engine/services/web.hpp"
#include "engine/transport.hpp"
#include "l3topo.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// PC1 - R1 - WEB1: one router between the client and the web server.
struct WebLab : Topo {
  Device& p1 = pc("PC1", "10.1.0.2/24", "10.1.0.1");
  Device& r1 = router("R1");
  Device& web = add("srv-web", "WEB1");
  Link* lp = nullptr;
  Link* lw = nullptr;
  WebLab() {
    addr(r1, "ether1", "10.1.0.1/24");
    addr(r1, "ether2", "10.2.0.1/24");
    addr(web, "eth0", "10.2.0.80/24");
    web.cfg.gw = A("10.2.0.1");
    lp = &link(p1, "eth0", r1, "ether1");
    lw = &link(r1, "ether2", web, "eth0");
  }

  // Fetches a URL and runs the clock until the answer.
  HttpResult get(Device& d, const std::string& url, double limit = 120000) {
    std::optional<HttpResult> out;
    int calls = 0;
    httpGet(d, url, [&](const HttpResult& r) {
      out = r;
      calls++;
    });
    EXPECT_FALSE(out) << "an answer came synchronously";
    for (double t = 0; !out && t < limit; t += 50) run(50);
    EXPECT_TRUE(out) << "no answer for " << url;
    run(30000);  // let the closing finish; a second answer would show here
    EXPECT_EQ(calls, 1) << "the callback ran more than once";
    return out.value_or(HttpResult{});
  }

  // Runs the clock in small steps until `pred` holds (or `limit` ms pass).
  template <class P>
  static bool until(P pred, double limit = 60000) {
    for (double t = 0; t < limit; t += 1) {
      if (pred()) return true;
      run(1);
    }
    return pred();
  }
  // The first flight of a TCP segment matching `pred`, by position.
  template <class P>
  static std::optional<size_t> flight(P pred) {
    for (size_t i = 0; i < W.flights.size(); ++i) {
      auto& f = W.flights[i];
      if (f.fr.ip && f.fr.ip->tcp && pred(*f.fr.ip->tcp)) return i;
    }
    return std::nullopt;
  }
  // Captured segments that a device put on its cable.
  template <class P>
  static std::vector<const CaptureRecord*> sent(const Device& d, P pred) {
    std::vector<const CaptureRecord*> out;
    for (auto& c : W.cap)
      if (c.a == d.id && c.fr && c.fr->ip && c.fr->ip->tcp && pred(*c.fr->ip->tcp)) out.push_back(&c);
    return out;
  }
  // Makes a frame in flight vanish, as a lost frame does.
  static void lose(size_t i) { W.flights.erase(i); }

  // TCP events received by a device, as "flags-or-summary" texts.
  static std::vector<std::string> tcpAt(const std::string& at) {
    std::vector<std::string> out;
    for (auto& e : W.events)
      if (e.at == at && e.status == "rx" && e.fr.ip && e.fr.ip->tcp) out.push_back(evInfo(e));
    return out;
  }
};

// ---- handshake, exchange, closing ----

TEST(Tcp, HandshakeRequestResponseAndClose) {
  WebLab t;
  auto r = t.get(t.p1, "http://10.2.0.80/");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.res->status, 200);
  EXPECT_EQ(r.res->server, "WEB1");
  EXPECT_EQ(r.res->body, httpdPage("WEB1"));
  EXPECT_EQ(*r.ip, A("10.2.0.80"));

  // What each end received, in order: the server sees SYN, ACK, the request,
  // FIN and the last ACK (after it has forgotten the connection); the client
  // sees SYN-ACK, the response, FIN-ACK.
  auto atWeb = t.tcpAt("WEB1");
  auto atPc = t.tcpAt("PC1");
  ASSERT_EQ(atWeb.size(), 5u) << ::testing::PrintToString(atWeb);
  EXPECT_EQ(atWeb[0], "TCP SYN  10.1.0.2:49153 → 10.2.0.80:80");
  EXPECT_EQ(atWeb[1], "TCP ACK  10.1.0.2:49153 → 10.2.0.80:80");
  EXPECT_EQ(atWeb[2].rfind("GET /  Host: 10.2.0.80", 0), 0u) << atWeb[2];
  EXPECT_EQ(atWeb[3], "TCP FIN  10.1.0.2:49153 → 10.2.0.80:80");
  EXPECT_EQ(atWeb[4], "TCP ACK  10.1.0.2:49153 → 10.2.0.80:80");
  ASSERT_EQ(atPc.size(), 3u) << ::testing::PrintToString(atPc);
  EXPECT_EQ(atPc[0], "TCP SYN-ACK  10.2.0.80:80 → 10.1.0.2:49153");
  EXPECT_EQ(atPc[1].rfind("200 OK", 0), 0u) << atPc[1];
  EXPECT_EQ(atPc[2], "TCP FIN-ACK  10.2.0.80:80 → 10.1.0.2:49153");
  EXPECT_TRUE(t.p1.tcp.empty());
  EXPECT_TRUE(t.web.tcp.empty());

  // Sequence numbers: the SYN carries the initial number, the server's
  // answer acknowledges it plus one.
  const Tcp* syn = nullptr;
  const Tcp* synack = nullptr;
  for (auto& c : W.cap) {
    if (!c.fr || !c.fr->ip || !c.fr->ip->tcp) continue;
    const Tcp& s = *c.fr->ip->tcp;
    if (s.flags == TcpFlags::SYN && !syn) syn = &s;
    if (s.flags == TcpFlags::SYN_ACK && !synack) synack = &s;
  }
  ASSERT_TRUE(syn && synack);
  EXPECT_EQ(syn->ack, 0);
  EXPECT_EQ(synack->ack, syn->seq + 1);
}


// ---- data transfer ----

TEST(Tcp, TestDownloadOf300kBIs262144BytesIn180Segments) {
  WebLab t;
  auto r = t.get(t.p1, "http://10.2.0.80/prova?kb=300");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.res->bytes, 262144);
  EXPECT_EQ(r.res->body, "(256 kB di dati di prova)");
  EXPECT_EQ(r.tcp->bytes, 262144);
  EXPECT_EQ(r.tcp->rx, 180);
  EXPECT_EQ(r.tcp->rtxRx + r.tcp->oooRx + r.tcp->dupRx, 0);

  // The event list keeps the last 400 lines: the captures of the last hop
  // hold them all.
  std::vector<std::string> data;
  for (auto* c : t.sent(t.r1, [](const Tcp& s) { return s.flags == TcpFlags::PSH && s.dport == 49153; }))
    data.push_back(summ(*c->fr));
  ASSERT_EQ(data.size(), 180u);
  EXPECT_EQ(data[0], "TCP dati · segmento 1 di 180 (1460 byte)  10.2.0.80:80 → 10.1.0.2:49153");
  EXPECT_EQ(data[179],
            "200 OK · 25 byte di application/octet-stream · segmento 180 di 180 (804 byte)  10.2.0.80:80 → 10.1.0.2:49153");
  // The receiver acknowledges every segment that does not complete the
  // message: 179 ACKs, plus the one of the handshake.
  auto acks = t.sent(t.p1, [](const Tcp& s) { return s.flags == TcpFlags::ACK; });
  EXPECT_EQ(acks.size(), 1u + 179 + 1) << "handshake, data, and the last ACK of the closing";
  // Slow start took the window past its threshold.
  int cw = 0;
  for (auto& c : W.cap)
    if (c.fr && c.fr->ip && c.fr->ip->tcp && c.fr->ip->tcp->cw) cw = std::max(cw, *c.fr->ip->tcp->cw);
  EXPECT_GT(cw, 8);
  EXPECT_TRUE(t.web.tcp.empty());
}

TEST(Tcp, ProvaSizes) {
  WebLab t;
  const std::pair<const char*, int64_t> cases[] = {
      {"/prova", 32768}, {"/prova?kb=1", 1024}, {"/prova?kb=0", 1024}, {"/prova?kb=999999999999", 262144}};
  for (auto& [path, bytes] : cases) {
    HttpRequest q;
    q.path = path;
    auto r = httpServe(t.web, q);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.bytes, bytes) << path;
    EXPECT_EQ(r.ctype, "application/octet-stream");
  }
}

// A 5000-byte answer: four segments of 1460, 1460, 1460 and 620 bytes, the
// message on the last only, an ACK after each of the first three.
TEST(Tcp, FiveThousandBytesInFourSegments) {
  WebLab t;
  HttpRequest q;
  std::string html;
  while (wireLen(httpServe(t.web, q)) < 5000) {
    html += "x";
    t.web.cfg.httpd->html = html;
  }
  ASSERT_EQ(wireLen(httpServe(t.web, q)), 5000);
  auto r = t.get(t.p1, "http://10.2.0.80/");
  ASSERT_TRUE(r.ok) << r.err;
  std::vector<const Tcp*> segs;
  std::vector<std::string> order;  // P: data at PC1, A: ACK at WEB1
  for (auto& e : W.events) {
    if (e.status != "rx" || !e.fr.ip || !e.fr.ip->tcp) continue;
    const Tcp& s = *e.fr.ip->tcp;
    if (e.at == "PC1" && s.flags == TcpFlags::PSH) {
      segs.push_back(&s);
      order.push_back("P");
    }
    if (e.at == "WEB1" && s.flags == TcpFlags::ACK && !segs.empty() && order.size() < 7) order.push_back("A");
  }
  ASSERT_EQ(segs.size(), 4u);
  const int lens[] = {1460, 1460, 1460, 620};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(segs[k]->len, lens[k]);
    EXPECT_EQ(segs[k]->part, (std::pair{k + 1, 4}));
    EXPECT_EQ(segs[k]->app != nullptr, k == 3);
    if (k) EXPECT_EQ(segs[k]->seq, segs[k - 1]->seq + lens[k - 1]);
  }
  int acksAtServer = 0;
  for (auto& o : order) acksAtServer += o == "A";
  EXPECT_EQ(acksAtServer, 3);
}

// ---- losses ----

// The last segment lost: the timer resends it, marked, after rto0; the
// window drops to one segment and the timeout doubles.
TEST(Tcp, LostLastSegmentIsRepairedByTheTimer) {
  WebLab t;
  std::optional<HttpResult> out;
  httpGet(t.p1, "http://10.2.0.80/", [&](const HttpResult& r) { out = r; });
  ASSERT_TRUE(t.until([&] { return t.flight([](const Tcp& s) { return s.app && s.sport == 80; }).has_value(); }));
  auto i = t.flight([](const Tcp& s) { return s.app && s.sport == 80; });
  t.lose(*i);
  double lostAt = W.t;
  ASSERT_EQ(t.web.tcp.size(), 1u);
  TcpConnection& c = *t.web.tcp.begin()->second;
  double rto0 = c.rto0;
  ASSERT_TRUE(t.until([&] { return c.st.rtx > 0; }, 20000));
  EXPECT_NEAR(W.t - lostAt, rto0, 160) << "the timer runs from the sending, one hop before";
  EXPECT_EQ(c.cwnd, 1);
  EXPECT_EQ(c.rto, std::min(2 * rto0, kRtoMax));
  ASSERT_TRUE(t.until([&] { return out.has_value(); }, 20000));
  ASSERT_TRUE(out->ok) << out->err;
  EXPECT_EQ(out->tcp->rtxRx, 1);
  bool marked = false;
  for (auto& s : t.tcpAt("PC1")) marked |= s.find("200 OK") == 0 && s.find(" · ritrasmissione") != std::string::npos;
  EXPECT_TRUE(marked);
}

// A segment lost in the middle of a download: the ones after it arrive out
// of order, three duplicate ACKs bring it again at once, the window halves.
TEST(Tcp, LostMiddleSegmentIsRepairedByFastRetransmission) {
  WebLab t;
  std::optional<HttpResult> out;
  httpGet(t.p1, "http://10.2.0.80/prova?kb=64", [&](const HttpResult& r) { out = r; });
  auto ten = [](const Tcp& s) { return s.part && s.part->first == 10 && !s.rtx; };
  ASSERT_TRUE(t.until([&] { return t.flight(ten).has_value(); }));
  t.lose(*t.flight(ten));
  double lostAt = W.t;
  TcpConnection& c = *t.web.tcp.begin()->second;
  double cwndBefore = c.cwnd;
  ASSERT_TRUE(t.until([&] { return c.st.rtx > 0; }, 20000));
  EXPECT_LT(W.t - lostAt, c.rto0) << "repaired before the timer";
  EXPECT_EQ(c.cwnd, std::max(2.0, std::floor(cwndBefore / 2)) + 0) << "window halved";
  ASSERT_TRUE(t.until([&] { return out.has_value(); }));
  ASSERT_TRUE(out->ok) << out->err;
  EXPECT_EQ(out->tcp->bytes, 65536);
  EXPECT_GE(out->tcp->oooRx, 3);
  EXPECT_EQ(out->tcp->rtxRx, 1);
  bool marked = false;
  for (auto& s : t.tcpAt("PC1"))
    marked |= s.rfind("TCP dati · segmento 10 di 45 (1460 byte) · ritrasmissione", 0) == 0;
  EXPECT_TRUE(marked);
}

// Random loss on the server's cable through setLoss: the download still
// arrives whole, and what was repaired shows in the statistics.
TEST(Tcp, DownloadThroughALossyCableArrivesWhole) {
  WebLab t;
  W.opts.loss = true;
  t.lw->lossU = 8;
  auto r = t.get(t.p1, "http://10.2.0.80/prova?kb=256", 600000);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.tcp->bytes, 262144);
  EXPECT_GT(r.tcp->rtxRx + r.tcp->oooRx, 0);
}

// Every sending of the answer lost: the server gives up after the sixth,
// and the client, which heard nothing for 10 s, reports a timeout.
TEST(Tcp, SegmentLostSixTimesAborts) {
  WebLab t;
  std::optional<HttpResult> out;
  httpGet(t.p1, "http://10.2.0.80/", [&](const HttpResult& r) { out = r; });
  ASSERT_TRUE(t.until([&] { return t.flight([](const Tcp& s) { return s.app && s.sport == 80; }).has_value(); }));
  W.opts.loss = true;
  t.lw->lossU = 100;
  ASSERT_TRUE(t.until([&] { return out.has_value(); }, 30000));
  EXPECT_EQ(out->err, "timeout");
  t.run(60000);
  EXPECT_TRUE(t.web.tcp.empty()) << "the server gave up too";
  int sent = 0;
  for (auto& c : W.cap)
    if (c.fr && c.fr->ip && c.fr->ip->tcp && c.fr->ip->tcp->app && c.fr->ip->tcp->sport == 80 && c.a == t.web.id) sent++;
  EXPECT_EQ(sent, kTxMax);
}

// ---- failures ----

TEST(Tcp, FailuresAndWhenTheyCome) {
  WebLab t;
  Device& p2 = t.pc("PC2", "10.3.0.2/24", "10.3.0.1");
  t.addr(t.r1, "ether3", "10.3.0.1/24");
  t.link(p2, "eth0", t.r1, "ether3");
  Device& lone = t.pc("PC9", "10.7.0.2/24");  // no gateway, no cable
  struct Case {
    Device* from;
    const char* url;
    const char* err;
    double atMost;  // ms after the call
  };
  const Case cases[] = {
      {&t.p1, "http://10.3.0.2/", "refused", 3000},        // a PC: no web server
      {&t.p1, "http://10.1.0.1/", "refused", 3000},        // a router's port 80
      {&t.p1, "http://10.9.9.9/", "unreach", 3000},        // the router has no route
      {&lone, "http://10.2.0.80/", "noroute", 2},          // no route on the PC itself
      {&t.p1, "http://ha ha/", "badurl", 1},
      {&t.p1, "ftp://10.2.0.80/", "badurl", 1},
      {&t.p1, "http://10.2.0.80:99/", "refused", 3000},
  };
  for (auto& c : cases) {
    auto r = t.get(*c.from, c.url);
    EXPECT_FALSE(r.ok) << c.url;
    EXPECT_EQ(r.err, c.err) << c.url;
    EXPECT_GE(r.ms, 1) << c.url;
    EXPECT_LE(r.ms, c.atMost) << c.url;
  }
  EXPECT_TRUE(t.p1.tcp.empty());
  bool rst = false;
  for (auto& s : t.tcpAt("PC1")) rst |= s.rfind("TCP RST  10.3.0.2:80 → 10.1.0.2:", 0) == 0;
  EXPECT_TRUE(rst);
}

// A silent destination: the SYN goes again at 4500 ms, the client gives up
// at 10000 ms.
TEST(Tcp, SilentServerTimesOut) {
  WebLab t;
  t.pingAll(t.p1, "10.2.0.80");  // addresses learned: nothing else answers
  W.opts.loss = true;
  t.lw->lossU = 100;
  std::optional<HttpResult> out;
  double t0 = W.t;
  httpGet(t.p1, "http://10.2.0.80/", [&](const HttpResult& r) { out = r; });
  ASSERT_TRUE(t.until([&] { return out.has_value(); }, 20000));
  EXPECT_EQ(out->err, "timeout");
  EXPECT_NEAR(W.t - t0, 10001, 2);
  std::vector<double> syns;
  for (auto& c : W.cap)
    if (c.fr && c.fr->ip && c.fr->ip->tcp && c.fr->ip->tcp->flags == TcpFlags::SYN && c.a == t.p1.id) syns.push_back(c.t - t0);
  ASSERT_EQ(syns.size(), 2u);
  EXPECT_NEAR(syns[1] - syns[0], kSynAgain, 1);
}

TEST(Tcp, TimeoutAfterHandshake) {
  const std::pair<double, double> cases[] = {{300, 1000}, {3000, 6400}, {5000, 8000}, {0, 1000}};
  for (auto& [hs, rto] : cases) EXPECT_EQ(rtoFor(hs), rto) << hs;
}

TEST(Tcp, EphemeralPortsWrap) {
  Topo t;
  Device& d = t.pc("PC1");
  EXPECT_EQ(nextPort(d), 49153);
  EXPECT_EQ(nextPort(d), 49154);
  d.nport = 64999;
  EXPECT_EQ(nextPort(d), 65000);
  EXPECT_EQ(nextPort(d), 49152);
  EXPECT_EQ(nextPort(d), 49153);
}

TEST(Tcp, InitialSequenceNumber) {
  Topo t;
  Device& d = t.pc("PC1");
  W.t = 7000;
  EXPECT_EQ(isnFor(d, 49153), 1000 + ((int64_t(d.id) * 7919 + 49153 * 31 + 1000) % 64000) * 13);
}

// ---- TLS and kept connections ----

TEST(Tcp, HttpsOpensWithTheTlsHello) {
  WebLab t;
  auto r = t.get(t.p1, "https://10.2.0.80/");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_TRUE(r.tls);
  EXPECT_EQ(r.cert, "WEB1");
  auto atWeb = t.tcpAt("WEB1");
  ASSERT_GE(atWeb.size(), 3u);
  EXPECT_EQ(atWeb[2], "ClientHello · 10.2.0.80  10.1.0.2:49153 → 10.2.0.80:443");
  int tls = 0;
  for (auto& e : W.events)
    if (e.at == "WEB1" && e.proto == "TLS") tls++;
  EXPECT_EQ(tls, 2) << "the hello and the encrypted request";
}

TEST(Tcp, KeptConnectionCarriesMoreMessagesUntilClosed) {
  WebLab t;
  TcpRequest q;
  HttpRequest h;
  h.path = "/";
  q.app = std::make_shared<const AppMessage>(h);
  q.keep = true;
  std::vector<int> later;
  q.onMsg = [&](const AppPtr& a) { later.push_back(std::get<HttpResponse>(*a).status); };
  std::optional<TcpResult> res;
  tcpRequest(t.p1, A("10.2.0.80"), 80, q, [&](const TcpResult& r) { res = r; });
  ASSERT_TRUE(t.until([&] { return res.has_value(); }));
  ASSERT_TRUE(res->ok) << res->err;
  ASSERT_TRUE(res->conn);
  EXPECT_EQ(res->conn->state, "live");
  HttpRequest h2;
  h2.path = "/nulla";
  tcpSend(res->conn, std::make_shared<const AppMessage>(h2));
  ASSERT_TRUE(t.until([&] { return !later.empty(); }));
  EXPECT_EQ(later, std::vector<int>{404});
  t.run(30000);
  EXPECT_EQ(t.p1.tcp.size(), 1u) << "no idle limit on a kept connection";
  tcpClose(res->conn);
  t.run(5000);
  EXPECT_TRUE(t.p1.tcp.empty());
  EXPECT_TRUE(t.web.tcp.empty());
}

// Many clients at once: every fetch ends and no connection is left.
TEST(Tcp, ManyClientsAtOnce) {
  WebLab t;
  Device& s = t.sw("SW1");
  t.addr(t.r1, "ether3", "10.3.0.1/24");
  t.link(t.r1, "ether3", s, "ge-0/0/0");
  std::vector<Device*> pcs;
  for (int i = 0; i < 10; ++i) {
    std::string ip = "10.3.0." + std::to_string(10 + i) + "/24";
    Device& p = t.pc("P" + std::to_string(i), ip.c_str(), "10.3.0.1");
    t.link(p, "eth0", s, "ge-0/0/" + std::to_string(i + 1));
    pcs.push_back(&p);
  }
  int ok = 0, calls = 0;
  for (auto* p : pcs)
    httpGet(*p, "http://10.2.0.80/", [&](const HttpResult& r) {
      calls++;
      ok += r.ok;
    });
  t.run(60000);
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(ok, 10);
  EXPECT_TRUE(t.web.tcp.empty());
  for (auto* p : pcs) EXPECT_TRUE(p->tcp.empty()) << p->cfg.hostname;
}

// ---- messages ----

TEST(Tcp, MessageLengths) {
  HttpResponse big;
  big.bytes = 0;
  SmtpReply ok{250, "2.0.0 Ok"};
  TlsHello hello;
  HttpRequest enc;
  enc.tls = true;
  enc.body = "abc";
  MailReply box;
  box.ok = true;
  box.msgs.resize(2);
  box.proto = MailProto::POP3;
  struct Case {
    AppMessage m;
    int64_t len;
  };
  const Case cases[] = {
      {big, 1},                       // at least one byte
      {ok, int64_t(std::string("250 2.0.0 Ok\r\n").size())},
      {hello, 180},
      {enc, 183},                     // inside TLS: 180 + the body
  };
  for (auto& c : cases) EXPECT_EQ(appLen(&c.m), c.len) << appSumm(c.m);
  EXPECT_EQ(appLen(nullptr), 0);
  AppMessage b = box;
  EXPECT_EQ(appLen(&b), wireLen(b)) << "a text protocol counts its text";
}

}  // namespace

namespace {

// A server switched off in the middle of a download takes its cable down:
// the router has no route any more and says so, the client reports it at
// once. A client removed while it waits still hears of its request, once.
TEST(Tcp, DevicesThatGoAway) {
  {
    WebLab t;
    std::optional<HttpResult> out;
    httpGet(t.p1, "http://10.2.0.80/prova?kb=256", [&](const HttpResult& r) { out = r; });
    ASSERT_TRUE(t.until([&] { return t.p1.tcp.size() == 1 && t.p1.tcp.begin()->second->st.rx > 20; }));
    powerSet(t.web, false);
    double off = W.t;
    ASSERT_TRUE(t.until([&] { return out.has_value(); }, 20000));
    EXPECT_EQ(out->err, "unreach");
    EXPECT_LT(W.t - off, 1000);
  }
  {
    WebLab t;
    int calls = 0;
    std::string err;
    httpGet(t.p1, "http://10.2.0.80/prova?kb=64", [&](const HttpResult& r) {
      calls++;
      err = r.err;
    });
    t.run(1500);
    removeDevice(t.p1);
    t.run(30000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(err, "timeout");
    t.run(30000);
    EXPECT_TRUE(t.web.tcp.empty());
  }
}

}  // namespace

namespace {

// Ports come round again while an old connection still holds the same
// key: the old one ends (its client hears "timeout"), the new one works.
TEST(Tcp, ReusedKeyReplacesTheOldConnection) {
  WebLab t;
  std::vector<std::string> ends;
  auto note = [&](const HttpResult& r) { ends.push_back(r.ok ? "ok" : r.err); };
  t.pingAll(t.p1, "10.2.0.80");  // addresses learned on the way
  W.opts.loss = true;
  t.lw->lossU = 100;  // the first SYN is lost: the client waits in vain
  httpGet(t.p1, "http://10.2.0.80/", note);
  t.run(2000);
  ASSERT_EQ(t.p1.tcp.size(), 1u);
  t.lw->lossU = 0;
  t.p1.nport = 49152;  // the next port is the one in use
  httpGet(t.p1, "http://10.2.0.80/", note);
  t.run(30000);
  EXPECT_EQ(ends, (std::vector<std::string>{"timeout", "ok"}));
  // The old connection's repeated SYN never went.
  EXPECT_TRUE(t.sent(t.p1, [](const Tcp& s) { return s.flags == TcpFlags::SYN && s.rtx; }).empty());
  EXPECT_TRUE(t.p1.tcp.empty());
}

}  // namespace

namespace {

// No FIN-ACK comes back: the client sends its FIN three times, rto0 apart,
// and forgets the connection at three times rto0.
TEST(Tcp, ClosingWithoutAnswer) {
  WebLab t;
  std::optional<HttpResult> out;
  httpGet(t.p1, "http://10.2.0.80/", [&](const HttpResult& r) { out = r; });
  ASSERT_TRUE(t.until([&] { return out.has_value(); }));
  ASSERT_TRUE(out->ok);
  ASSERT_EQ(t.p1.tcp.size(), 1u);
  TcpConnection& c = *t.p1.tcp.begin()->second;
  EXPECT_EQ(c.state, "done");
  double rto0 = c.rto0, t0 = W.t;
  W.opts.loss = true;
  t.lp->lossU = 100;
  ASSERT_TRUE(t.until([&] { return t.p1.tcp.empty(); }, 30000));
  EXPECT_NEAR(W.t - t0, 3 * rto0, 2);
  auto fins = t.sent(t.p1, [](const Tcp& s) { return s.flags == TcpFlags::FIN; });
  ASSERT_EQ(fins.size(), 3u);
  EXPECT_FALSE(fins[0]->fr->ip->tcp->rtx);
  EXPECT_TRUE(fins[1]->fr->ip->tcp->rtx && fins[2]->fr->ip->tcp->rtx);
  EXPECT_NEAR(fins[1]->t - fins[0]->t, rto0, 1);
  EXPECT_NEAR(fins[2]->t - fins[1]->t, rto0, 1);
}

}  // namespace
