// A small lab for the analyzer tests: DHCP through a relay behind a VLAN
// trunk, ARP, pings (one expiring its TTL), RIP and OSPF between two
// routers, a name looked up and two pages fetched through the router from
// the server's DNS and web services, and hand-made TCP and DNS records on
// one link, as records made before the engine numbered its segments.
#pragma once

#include "../engine/l3topo.hpp"
#include "analyzer/capture.hpp"
#include "engine/routing.hpp"
#include "engine/services/ftp.hpp"
#include "engine/services/web.hpp"

namespace velicora::analyzer::testing {

using namespace engine;
using engine::testing::A;

inline std::shared_ptr<IpPacket> pkt(const char* src, const char* dst, IpProto proto) {
  auto p = std::make_shared<IpPacket>();
  p->src = A(src);
  p->dst = A(dst);
  p->proto = proto;
  return p;
}

inline Frame ipFrame(std::shared_ptr<IpPacket> p, Mac src = mkMac(1, 0), Mac dst = mkMac(2, 0)) {
  Frame fr;
  fr.src = src;
  fr.dst = dst;
  fr.type = FrameType::ip;
  fr.ip = std::move(p);
  return fr;
}

inline std::shared_ptr<Tcp> seg(int sport, int dport, TcpFlags f, std::shared_ptr<const AppMessage> app = {}) {
  auto t = std::make_shared<Tcp>();
  t->sport = sport;
  t->dport = dport;
  t->flags = f;
  t->app = std::move(app);
  t->num = false;  // as in records made before the engine numbered segments
  return t;
}

inline Frame tcpFrame(const char* src, const char* dst, std::shared_ptr<Tcp> t) {
  auto p = pkt(src, dst, IpProto::tcp);
  p->tcp = std::move(t);
  return ipFrame(std::move(p));
}

inline Frame udpFrame(const char* src, const char* dst, int sport, int dport, UdpPayload msg) {
  auto p = pkt(src, dst, IpProto::udp);
  auto u = std::make_shared<Udp>();
  u->sport = sport;
  u->dport = dport;
  u->msg = std::move(msg);
  p->udp = std::move(u);
  return ipFrame(std::move(p));
}

// A record on a link, pushed as the transmitter would.
inline CaptureRecord& capture(const Frame& fr, int link = 1, double dt = 0) {
  CaptureRecord r;
  r.link = link;
  r.a = 1;
  r.ap = "eth0";
  r.b = 2;
  r.bp = "eth0";
  r.media = "wire";
  r.fr = fr;
  if (dt) r.dt = dt;
  return capPush(std::move(r));
}

inline void webExchange(int link) {
  HttpRequest rq;
  rq.host = "www.scuola.it";
  rq.path = "/index.html";
  HttpResponse rs;
  rs.status = 200;
  rs.reason = "OK";
  rs.ctype = "text/html";
  rs.body = "<h1>Ciao</h1>";
  auto req = std::make_shared<AppMessage>(rq);
  auto resp = std::make_shared<AppMessage>(rs);
  const char *c = "10.2.0.20", *s = "10.2.0.10";
  capture(tcpFrame(c, s, seg(49152, 80, TcpFlags::SYN)), link);
  capture(tcpFrame(s, c, seg(80, 49152, TcpFlags::SYN_ACK)), link);
  capture(tcpFrame(c, s, seg(49152, 80, TcpFlags::ACK)), link);
  capture(tcpFrame(c, s, seg(49152, 80, TcpFlags::PSH, req)), link);
  capture(tcpFrame(s, c, seg(80, 49152, TcpFlags::PSH, resp)), link);
  capture(tcpFrame(c, s, seg(49152, 80, TcpFlags::FIN_ACK)), link);
  capture(tcpFrame(s, c, seg(80, 49152, TcpFlags::FIN_ACK)), link);
  capture(tcpFrame(c, s, seg(49152, 80, TcpFlags::ACK)), link);
}

inline void dnsExchange(int link) {
  DnsMsg q;
  q.id = 0x1234;
  q.q = "www.scuola.it";
  DnsMsg a = q;
  a.resp = true;
  a.ans = "10.2.0.10";
  DnsMsg nx = q;
  nx.id = 0x1235;
  nx.q = "nessuno.it";
  nx.resp = true;
  DnsMsg mx;
  mx.id = 7;
  mx.q = "scuola.it";
  mx.type = DnsType::MX;
  mx.resp = true;
  mx.ans = "posta.scuola.it";
  capture(udpFrame("10.2.0.20", "10.2.0.53", 49153, 53, q), link);
  capture(udpFrame("10.2.0.53", "10.2.0.20", 53, 49153, a), link);
  capture(udpFrame("10.2.0.53", "10.2.0.20", 53, 49153, nx), link);
  capture(udpFrame("10.2.0.53", "10.2.0.20", 53, 49154, mx), link);
}

struct Lab : engine::testing::Topo {
  Device& pc1 = pc("PC1");
  Device& sw1 = add("s-cisco", "SW1");
  Device& sw2 = add("s-cisco", "SW2");
  Device& r1 = router("R1");
  Device& r2 = router("R2");
  Device& srv = add("server", "SRV1");
  Link* l12 = nullptr;  // R1 - SRV1

  Lab() {
    pc1.cfg.dhcp = true;
    for (Device* s : {&sw1, &sw2}) {
      s->cfg.vlans->set("20", VlanCfg{"venti", {}});
      s->cfg.ifs["GigabitEthernet0/1"].mode = "trunk";
      s->cfg.ifs["FastEthernet0/1"].pvid = 20;
      cfgChanged(*s);
    }
    addr(r1, "ether1", "10.1.0.1/24");
    addr(r1, "ether2", "10.2.0.1/24");
    addr(r1, "ether3", "10.3.0.1/24");
    addr(r2, "ether1", "10.3.0.2/24");
    addr(r2, "ether2", "10.4.0.1/24");
    r1.cfg.ifs["ether1"].helper = A("10.2.0.10");
    addr(srv, "eth0", "10.2.0.10/24");
    srv.cfg.gw = A("10.2.0.1");
    DhcpdCfg c;
    c.on = true;
    c.start = A("10.2.0.100");
    c.dns = A("10.2.0.53");
    DhcpdPool far;
    far.start = A("10.1.0.50");
    far.len = 24;
    far.count = 5;
    far.gw = A("10.1.0.1");
    c.pools = std::vector<DhcpdPool>{far};
    srv.cfg.dhcpd = c;
    srv.cfg.httpd->on = true;
    srv.cfg.dnsd->on = true;
    DnsRecord www;
    www.name = "www.scuola.it";
    www.type = "A";
    www.value = "10.2.0.10";
    srv.cfg.dnsd->records = {www};
    cfgChanged(srv);
    for (Device* r : {&r1, &r2}) {
      dynNet(r->cfg, "rip", A("10.0.0.0"), 8, 0, false);
      dynNet(r->cfg, "ospf", A("10.0.0.0"), 8, 0, false);
      cfgChanged(*r);
    }
    link(pc1, "eth0", sw1, "FastEthernet0/1");
    link(sw1, "GigabitEthernet0/1", sw2, "GigabitEthernet0/1");
    link(sw2, "FastEthernet0/1", r1, "ether1");
    l12 = &link(r1, "ether2", srv, "eth0");
    link(r1, "ether3", r2, "ether1");
  }

  // Fetches a URL from PC1 and runs the clock until the answer.
  void fetch(const std::string& url) {
    bool done = false;
    httpGet(pc1, url, [&](const HttpResult& r) {
      EXPECT_TRUE(r.ok) << url << ": " << r.err;
      done = true;
    });
    for (double t = 0; !done && t < 60000; t += 100) run(100);
    EXPECT_TRUE(done) << url;
  }

  // Runs the traffic: DHCP, a ping that arrives, one whose TTL runs out,
  // routing updates; then the hand-made TCP and DNS exchanges.
  void traffic() {
    run(6000);
    PingOpts two;
    two.count = 2;
    pingAll(pc1, "10.2.0.10", two);
    PingOpts ttl1 = two;
    ttl1.ttl = 1;
    pingAll(pc1, "10.4.0.1", ttl1);
    run(3000);
    webExchange(l12->id);
    dnsExchange(l12->id);
  }

  // One FTP request from PC1 to SRV1, the clock run until its answer.
  FtpReply ftp(FtpRequest q) {
    std::optional<FtpResult> got;
    ftpReq(pc1, A("10.2.0.10"), q, [&](const FtpResult& r) { got = r; });
    for (double t = 0; !got && t < 60000; t += 100) run(100);
    EXPECT_TRUE(got && got->ok) << (got ? got->err : "nessuna risposta");
    return got ? got->reply : FtpReply{};
  }

  // A login to SRV1's FTP service, a listing and the download of a file on
  // the data connection, as the PC shell's session sends them.
  void ftpSession() {
    run(6000);
    srv.cfg.ftpd->on = true;
    FtpRequest q;
    q.cmd = FtpCmd::USER;
    q.user = "studente";
    q.pass = "ftp1";
    std::string sid = ftp(q).sid;
    FtpRequest list;
    list.cmd = FtpCmd::LIST;
    list.sid = sid;
    ftp(list);
    FtpRequest retr;
    retr.cmd = FtpCmd::RETR;
    retr.arg = "leggimi.txt";
    retr.sid = sid;
    int64_t size = ftp(retr).size.value_or(0);
    retr.data = true;
    retr.op = "retr";
    retr.size = size;
    ftp(retr);
    run(25000);  // the connections close on both sides
  }

  // The transport as the engine runs it, after traffic(): PC1 asks SRV1's
  // DNS service for a name over UDP and fetches the page through R1, then
  // a download of several segments; every hop captures each packet once.
  void transport() {
    pc1.cfg.dns = A("10.2.0.10");
    fetch("http://www.scuola.it/index.html");
    fetch("http://10.2.0.10/prova?kb=6");
    run(25000);  // the connections close on both sides
  }
};

}  // namespace velicora::analyzer::testing
