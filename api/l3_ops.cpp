/*
 * Runs the IP-layer requests and writes routing and DHCP state as JSON. Ping and traceroute
 * register a job, start the engine with a callback and return the job's number at once; the
 * callback then fills the result that the caller polls. Callbacks hold the number, not a pointer,
 * and look the job up on each event. The `done` flag closes a job: events that arrive later are
 * dropped.
 */
#include "api/l3_ops.hpp"

#include <fmt/format.h>

#include "api/world_ops.hpp"
#include "engine/dhcp.hpp"
#include "engine/ipv4.hpp"

namespace velicora::api {

using namespace velicora::engine;

namespace {

uint32_t dstArg(const Json& req) {
  auto s = argStr(req, "dst");
  auto ip = ip2int(s);
  if (!ip) throw Refusal("indirizzo non valido: " + s);
  return *ip;
}

// The default passes through the same range check as a given value, so it must lie between `lo`
// and `hi`.
int rangeArg(const Json& req, const char* key, int def, int lo, int hi) {
  int v = optInt(req, key).value_or(def);
  if (v < lo || v > hi) throw Refusal(fmt::format("il campo «{}» va da {} a {}", key, lo, hi));
  return v;
}

Job& jobArg(const Json& req) {
  int id = argInt(req, "job");
  auto it = W.jobs.find(id);
  if (it == W.jobs.end()) throw Refusal(fmt::format("non c'è un'operazione con numero {}", id));
  return it->second;
}

}  // namespace

int jobNew(const std::string& kind, Json result) {
  // The counter is raised before use, so consecutive jobs get different numbers and the new entry
  // starts from a fresh Job.
  int id = ++W.jobn;
  Job& j = W.jobs[id];
  j.kind = kind;
  j.result = std::move(result);
  return id;
}

Job* jobFind(int id) {
  auto it = W.jobs.find(id);
  return it == W.jobs.end() ? nullptr : &it->second;
}

Json opPing(const Json& req) {
  Device& d = deviceArg(req);
  uint32_t dst = dstArg(req);
  PingOpts o;
  o.count = rangeArg(req, "count", 4, 1, 1000);
  rangeArg(req, "size", 32, 0, 65500);  // accepted; frames keep their nominal size
  int id = jobNew("ping", Json{{"sent", 0}, {"received", 0}, {"replies", Json::array()}});
  // The job is registered before the engine starts, so an event delivered during this very call
  // would already find it.
  W.jobs[id].cancel = ping(d, dst, o, [id](const PingEvent& e) {
    Job* j = jobFind(id);
    if (!j || j->done) return;
    // The totals stay 0 until this closing event; until then, progress shows only in `replies`.
    if (e.done) {
      j->result["sent"] = e.sent;
      j->result["received"] = e.recv;
      j->done = true;
      return;
    }
    Json r{{"seq", e.seq}};
    if (e.ok) {
      r["from"] = I(e.from);
      r["ttl"] = e.ttl.value_or(0);
      r["ms"] = e.ms.value_or(1);
    } else {
      r["err"] = e.err;
      // A zero address means nobody in particular reported the error, so `from` is left out.
      if (e.from) r["from"] = I(e.from);
    }
    j->result["replies"].push_back(std::move(r));
  });
  return Json{{"job", id}};
}

Json opTraceroute(const Json& req) {
  Device& d = deviceArg(req);
  uint32_t dst = dstArg(req);
  int id = jobNew("traceroute", Json{{"hops", Json::array()}});
  W.jobs[id].cancel = traceroute(d, dst, [id](const TraceEvent& e) {
    Job* j = jobFind(id);
    if (!j || j->done) return;
    if (e.done) {
      // Unlike ping there are no totals to store: the hops collected so far are the whole result.
      j->done = true;
      return;
    }
    Json h{{"hop", e.hop}};
    if (e.timeout) {
      h["timeout"] = true;
    } else {
      h["from"] = I(e.from);
      h["ms"] = e.ms.value_or(1);
      if (e.unreach) h["unreach"] = true;
    }
    j->result["hops"].push_back(std::move(h));
  });
  return Json{{"job", id}};
}

Json opJob(const Json& req) {
  Job& j = jobArg(req);
  // Polling does not remove the job, so a finished result can be read again.
  return Json{{"done", j.done}, {"result", j.result}};
}

Json opCancel(const Json& req) {
  Job& j = jobArg(req);
  if (!j.done) {
    // Marked done before the engine is told to stop, so an event raised from inside cancel() is
    // ignored. Cancelling a finished job does nothing and is not an error.
    j.done = true;
    if (j.cancel) j.cancel();
  }
  return {};
}

Json opDhcpRenew(const Json& req) {
  Device& d = deviceArg(req);
  auto ifn = optStr(req, "ifn").value_or("eth0");
  if (!d.cfg.ifs.has(ifn)) throw Refusal(d.cfg.hostname + " non ha l'interfaccia " + ifn);
  // Having the interface is not enough: one that does not ask for its address by DHCP is refused
  // before the exchange starts.
  if (!dhcpWants(d, ifn)) throw Refusal(d.cfg.hostname + " non chiede l'indirizzo con il DHCP su " + ifn);
  dhcpStart(d, ifn);
  return {};
}

Json routesJson(const Device& d) {
  Json list = Json::array();
  for (auto& r : routes(d)) {
    // `gw` is written as null when the route has none, while `metric` is left out altogether.
    Json j{{"type", r.type}, {"net", I(r.net)}, {"len", r.len}, {"gw", r.gw ? Json(I(*r.gw)) : Json()}, {"ifn", r.ifn}};
    if (r.metric) j["metric"] = *r.metric;
    list.push_back(std::move(j));
  }
  return list;
}

void dynJson(const Device& d, Json& j) {
  Json rip = Json::array();
  for (auto& [k, r] : d.rip)
    rip.push_back(Json{{"key", netKeyText(k)}, {"net", I(r.net)}, {"len", r.len}, {"gw", I(r.gw)}, {"ifn", r.ifn},
                       {"metric", r.metric}, {"t", r.t}});
  j["rip"] = std::move(rip);
  Json nbrs = Json::array();
  for (auto& n : ospfNbrs(d))
    nbrs.push_back(Json{{"rid", I(n.rid)}, {"ip", I(n.ip)}, {"ifn", n.ifn}, {"full", n.full}, {"dead", n.dead}});
  j["ospfNbrs"] = std::move(nbrs);
  Json lsdb = Json::array();
  // Each router's entry keeps its links to other routers apart from the networks it announces,
  // because the two carry different fields.
  for (auto& [rid, l] : d.ospf.lsdb) {
    Json links = Json::array(), nets = Json::array();
    for (auto& k : l.links) links.push_back(Json{{"rid", I(k.rid)}, {"cost", k.cost}});
    for (auto& n : l.nets) nets.push_back(Json{{"net", I(n.net)}, {"len", n.len}, {"cost", n.cost}});
    lsdb.push_back(Json{{"rid", I(l.rid)}, {"seq", l.seq}, {"links", std::move(links)}, {"nets", std::move(nets)}});
  }
  j["lsdb"] = std::move(lsdb);
  Json rs = Json::array();
  for (auto& r : d.ospf.routes)
    rs.push_back(Json{{"net", I(r.net)}, {"len", r.len}, {"gw", I(r.gw)}, {"ifn", r.ifn}, {"metric", r.metric}});
  j["ospfRoutes"] = std::move(rs);
  j["rid"] = I(ridOf(d));
}

Json dhJson(const Device& d) {
  auto one = [](const DhState& s) { return Json{{"state", s.state}, {"tries", s.tries}, {"dl", s.dl}}; };
  Json j = Json::object();
  j["dh"] = d.dh ? one(*d.dh) : Json();
  Json w = Json::object();
  for (auto& [ifn, s] : d.dhw)
    if (s) w[ifn] = one(*s);
  j["dhw"] = w;
  j["text"] = dhcpText(d);
  return j;
}

}  // namespace velicora::api
