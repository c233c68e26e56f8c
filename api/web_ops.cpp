/*
 * Fetches a page as a job and lists the TCP connections of a device. opHttpGet returns the job
 * number immediately; while the fetch runs, one callback updates the stage and address in the
 * job's result, and another finally replaces that result with the full outcome. The small helpers
 * turn engine structures into JSON, and statsJson serves both the fetch result and the connection
 * table.
 */
#include "api/web_ops.hpp"

#include <cmath>

#include "api/l3_ops.hpp"
#include "api/world_ops.hpp"
#include "engine/services/neterr.hpp"
#include "engine/services/web.hpp"

namespace velicora::api {

using namespace velicora::engine;

namespace {

Json statsJson(const TcpStats& s) {
  return Json{{"tx", s.tx},       {"rtx", s.rtx},     {"rx", s.rx}, {"dupRx", s.dupRx}, {"oooRx", s.oooRx},
              {"rtxRx", s.rtxRx}, {"cw", s.cw},       {"bytes", s.bytes}, {"t0", s.t0}};
}

Json urlJson(const Url& u) {
  return Json{{"host", u.host}, {"port", u.port}, {"path", u.path}, {"tls", u.tls}};
}

Json responseJson(const HttpResponse& r) {
  Json j{{"status", r.status}, {"reason", r.reason}, {"ctype", r.ctype}, {"server", r.server}, {"body", r.body}};
  if (r.bytes) j["bytes"] = *r.bytes;
  if (r.www) j["www"] = *r.www;
  return j;
}

// Optional parts are written only when they exist, so a failure before any connection has no "tcp"
// key.
Json resultJson(const HttpResult& r) {
  Json j{{"ok", r.ok}, {"tls", r.tls}, {"ms", r.ms}};
  if (r.url) j["url"] = urlJson(*r.url);
  if (r.ip) j["ip"] = I(*r.ip);
  if (r.res) j["res"] = responseJson(*r.res);
  if (r.cert) j["cert"] = *r.cert;
  if (r.tcp) {
    j["tcp"] = statsJson(*r.tcp);
    // The duration is repeated inside the statistics, so that block can be read without the outer
    // result.
    j["tcp"]["ms"] = r.ms;
  }
  if (!r.ok) {
    j["err"] = r.err;
    if (!r.stage.empty()) j["stage"] = r.stage;
    j["why"] = netErr(r.err, r.stage);
  }
  return j;
}

}  // namespace

Json opHttpGet(const Json& req) {
  Device& d = deviceArg(req);
  auto url = argStr(req, "url");
  HttpOpts o;
  if (auto m = optStr(req, "method")) {
    if (*m != "GET" && *m != "POST") throw Refusal("il campo «method» è GET oppure POST");
    o.method = *m;
  }
  o.body = optStr(req, "body");
  if (auto user = optStr(req, "user")) o.auth = Auth{*user, optStr(req, "pass").value_or("")};
  Json start{{"stage", "dns"}};
  // An address that cannot be parsed is not refused here: the job starts without "url", and
  // httpGet receives the text as typed.
  if (auto u = parseUrl(url)) start["url"] = urlJson(*u);
  int id = jobNew("httpGet", std::move(start));
  httpGet(
      d, url,
      [id](const HttpResult& r) {
        Job* j = jobFind(id);
        if (!j || j->done) return;
        // This replaces the progress object whole, so the stage and address set earlier survive
        // only if resultJson writes them again.
        j->result = resultJson(r);
        j->done = true;
      },
      [id](const std::string& stage, uint32_t ip) {
        Job* j = jobFind(id);
        if (!j || j->done) return;
        j->result["stage"] = stage;
        j->result["ip"] = I(ip);
      },
      std::move(o));
  return Json{{"job", id}};
}

Json tcpJson(const Device& d) {
  Json list = Json::array();
  for (auto& c : tcpTable(d)) {
    // The congestion window is cut, not rounded, to three decimals: 2.3458 becomes 2345 after
    // scaling and flooring, then 2.345. The two queues are given by length only.
    Json j{{"key", c->key},     {"lip", I(c->lip)},   {"rip", I(c->rip)},   {"lport", c->lport},
           {"rport", c->rport}, {"state", c->state},  {"client", c->client}, {"snd", c->snd},
           {"una", c->una},     {"rcv", c->rcv},      {"q", c->q.size()},    {"ooo", c->ooo.size()},
           {"cwnd", std::floor(c->cwnd * 1000) / 1000}, {"ssth", c->ssth},  {"dup", c->dup},
           {"rto", c->rto},     {"rto0", c->rto0},    {"touch", c->touch},   {"t0", c->t0}};
    j["st"] = statsJson(c->st);
    list.push_back(std::move(j));
  }
  return list;
}

}  // namespace velicora::api
