// TCP through the whole engine: a 10 MB download across three routers (the
// test download of 256 kB fetched 40 times, one after the other), and 100
// PCs fetching the page of one web server together. Reported: wall time,
// simulated seconds per wall second, TCP segments per wall second, and for
// the crowd how many fetches ended well and how many connections are left.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/services/web.hpp"
#include "engine/transport.hpp"

using namespace velicora::engine;

namespace {

constexpr double kFrame = 100;  // one display frame of the driver, ms

uint32_t ip(int a, int b, int c, int d) { return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d); }

void setAddr(Device& d, const std::string& ifn, uint32_t a, int len) {
  auto& ic = d.cfg.ifs[ifn];
  ic.ip = a;
  ic.len = len;
}

void addRoute(Device& d, uint32_t net, int len, uint32_t gw) {
  Route r;
  r.net = net;
  r.len = len;
  r.gw = gw;
  if (!d.cfg.routes) d.cfg.routes = std::vector<Route>{};
  d.cfg.routes->push_back(r);
}

// PC 10.0.0.2 - R1 - R2 - R3 - WEB 10.3.0.80; links 10.10.1.0/30, 10.10.2.0/30.
std::pair<Device*, Device*> chain() {
  resetWorld();
  W.opts.loss = false;
  Device* pc = addDevice("pc", 0, 0);
  Device* web = addDevice("srv-web", 0, 0);
  Device* r[3];
  for (auto& x : r) x = addDevice("r-mikrotik", 0, 0);
  setAddr(*pc, "eth0", ip(10, 0, 0, 2), 24);
  pc->cfg.gw = ip(10, 0, 0, 1);
  setAddr(*web, "eth0", ip(10, 3, 0, 80), 24);
  web->cfg.gw = ip(10, 3, 0, 1);
  setAddr(*r[0], "ether1", ip(10, 0, 0, 1), 24);
  setAddr(*r[0], "ether2", ip(10, 10, 1, 1), 30);
  setAddr(*r[1], "ether1", ip(10, 10, 1, 2), 30);
  setAddr(*r[1], "ether2", ip(10, 10, 2, 1), 30);
  setAddr(*r[2], "ether1", ip(10, 10, 2, 2), 30);
  setAddr(*r[2], "ether2", ip(10, 3, 0, 1), 24);
  addRoute(*r[0], 0, 0, ip(10, 10, 1, 2));
  addRoute(*r[1], ip(10, 0, 0, 0), 24, ip(10, 10, 1, 1));
  addRoute(*r[1], ip(10, 3, 0, 0), 24, ip(10, 10, 2, 2));
  addRoute(*r[2], 0, 0, ip(10, 10, 2, 1));
  connect(*pc, "eth0", *r[0], "ether1");
  connect(*r[0], "ether2", *r[1], "ether1");
  connect(*r[1], "ether2", *r[2], "ether1");
  connect(*r[2], "ether2", *web, "eth0");
  return {pc, web};
}

void BM_Download10MBAcrossThreeRouters(benchmark::State& state) {
  constexpr int kFetches = 40;  // 40 × 256 kB = 10 MB
  double simMs = 0, wallS = 0;
  int64_t bytes = 0, segs = 0, rx = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto [pc, web] = chain();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    double s0 = W.t;
    int left = kFetches;
    bool busy = false;
    while (left > 0 || busy) {
      if (!busy && left > 0) {
        busy = true;
        --left;
        httpGet(*pc, "http://10.3.0.80/prova?kb=256", [&](const HttpResult& r) {
          busy = false;
          if (!r.ok || !r.tcp) return;
          bytes += r.tcp->bytes;
          rx += r.tcp->rx;
          segs += r.tcp->tx;
        });
      }
      advanceTo(W.t + kFrame);
    }
    for (int f = 0; f < 400 && !(pc->tcp.empty() && web->tcp.empty()); ++f) advanceTo(W.t + kFrame);
    auto t1 = std::chrono::steady_clock::now();
    simMs += W.t - s0;
    wallS += std::chrono::duration<double>(t1 - t0).count();
    segs += rx;  // the server's data segments, one per segment received here
    state.PauseTiming();
    resetWorld();
    state.ResumeTiming();
  }
  double n = double(state.iterations());
  state.counters["bytes"] = double(bytes) / n;
  state.counters["wall_s"] = wallS / n;
  state.counters["sim_s_per_wall_s"] = simMs / 1000 / wallS;
  state.counters["segments_per_wall_s"] = double(segs) / wallS;
}
BENCHMARK(BM_Download10MBAcrossThreeRouters)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 PCs and the web server on one LAN of a root switch and eight leaf
// switches; the PCs start within two seconds, 20 ms apart, so that their
// first ARP floods stay under the cap of frames in flight.
void BM_HundredClientsOnePage(benchmark::State& state) {
  constexpr int kPcs = 100, kLeaves = 8;
  constexpr double kStagger = 20;
  double wallS = 0;
  int64_t ok = 0, calls = 0, left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetWorld();
    W.opts.loss = false;
    Device* root = addDevice("s-juniper", 0, 0);
    Device* web = addDevice("srv-web", 0, 0);
    setAddr(*web, "eth0", ip(10, 0, 0, 250), 16);
    connect(*web, "eth0", *root, "ge-0/0/0");
    std::vector<Device*> pcs;
    for (int l = 0; l < kLeaves; ++l) {
      Device* leaf = addDevice("s-juniper", 0, 0);
      connect(*root, "ge-0/0/" + std::to_string(l + 1), *leaf, "ge-0/0/0");
      for (int h = 0; h < 13 && int(pcs.size()) < kPcs; ++h) {
        Device* pc = addDevice("pc", 0, 0);
        setAddr(*pc, "eth0", ip(10, 0, 1 + l, 10 + h), 16);
        connect(*pc, "eth0", *leaf, "ge-0/0/" + std::to_string(h + 1));
        pcs.push_back(pc);
      }
    }
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pcs.size(); ++i) {
      auto dp = devPtr(pcs[i]->id);
      after(double(i) * kStagger, [dp, &ok, &calls] {
        httpGet(*dp, "http://10.0.0.250/", [&ok, &calls](const HttpResult& r) {
          calls++;
          ok += r.ok;
        });
      });
    }
    for (int f = 0; f < 3000 && !W.q.empty(); ++f) advanceTo(W.t + kFrame);
    auto t1 = std::chrono::steady_clock::now();
    wallS += std::chrono::duration<double>(t1 - t0).count();
    left += int64_t(web->tcp.size());
    for (auto* p : pcs) left += int64_t(p->tcp.size());
    state.PauseTiming();
    resetWorld();
    state.ResumeTiming();
  }
  double n = double(state.iterations());
  state.counters["fetches_ok"] = double(ok) / n;
  state.counters["callbacks"] = double(calls) / n;
  state.counters["connections_left"] = double(left) / n;
  state.counters["wall_ms"] = wallS * 1000 / n;
}
BENCHMARK(BM_HundredClientsOnePage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
