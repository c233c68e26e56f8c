// Which service answers a port of a host, and who hears of ICMP errors
// about UDP datagrams. One table: a service that comes adds its line here.
#include "engine/services/dns.hpp"
#include "engine/services/ftp.hpp"
#include "engine/services/mail.hpp"
#include "engine/services/web.hpp"
#include "engine/transport.hpp"
#include "engine/world.hpp"

namespace velicora::engine {

namespace {

bool webOn(const Device& d) { return d.cfg.httpd && d.cfg.httpd->on; }
bool mailOn(const Device& d) { return d.cfg.maild && d.cfg.maild->on; }
bool ftpOn(const Device& d) { return d.cfg.ftpd && d.cfg.ftpd->on; }

AppPtr webAnswer(Device& d, const AppPtr& req, TcpConnection&) {
  auto* q = req ? std::get_if<HttpRequest>(req.get()) : nullptr;
  if (!q) return nullptr;
  return std::make_shared<const AppMessage>(httpServe(d, *q));
}

AppPtr mailAnswer(Device& d, const AppPtr& req, TcpConnection&) {
  if (!req) return nullptr;
  return std::make_shared<const AppMessage>(mailServe(d, *req));
}

AppPtr ftpAnswer(Device& d, const AppPtr& req, TcpConnection&) {
  auto* q = req ? std::get_if<FtpRequest>(req.get()) : nullptr;
  if (!q) return nullptr;
  return std::make_shared<const AppMessage>(ftpServe(d, *q));
}

}  // namespace

TcpHandler service(Device& d, int port) {
  // Routers and switches offer only their SSH terminal.
  if (d.kind != "host") return nullptr;
  const auto& t = d.typ();
  switch (port) {
    case 80:
      if (webOn(d)) return webAnswer;
      break;
    case 443:
      if (webOn(d) && !t.ctl && !t.alm && t.iot.empty()) return webAnswer;
      break;
    case 25:
    case 110:
    case 143:
      if (mailOn(d)) return mailAnswer;
      break;
    case 465:
    case 587:
      // Mail inside TLS, where no other service holds the port.
      if (mailOn(d)) return mailAnswer;
      break;
    case 20:
    case 21:
      if (ftpOn(d)) return ftpAnswer;
      break;
    default: break;
  }
  return nullptr;
}

void udpErr(Device& d, const IcmpCause& quoted) {
  if (quoted.qid) dnsUnreach(d, *quoted.qid);
}

}  // namespace velicora::engine
