#include <gtest/gtest.h>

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

}  // namespace
