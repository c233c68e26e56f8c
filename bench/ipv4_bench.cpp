// A routed campus: 50 routers in a tree, each with a LAN of 20 hosts on two
// switches and a DHCP pool; the hosts get their addresses, then each pings a
// server on the root LAN. Reported: simulated seconds per wall second, and
// the wall time until every lease is bound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/dhcp.hpp"
#include "engine/ipv4.hpp"

using namespace velicora::engine;

namespace {

constexpr int kRouters = 50;
constexpr int kHostsPerLan = 20;
constexpr int kChildren = 6;      // ether3 … ether8
constexpr double kStagger = 20;   // ms between two hosts starting, keeps flights under the cap
constexpr double kFrame = 100;    // one display frame of the driver, ms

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
  d.cfg.routes->push_back(r);
}

struct Campus {
  std::vector<Device*> routers, hosts;
  Device* server = nullptr;
};

// LAN i is 10.i.0.0/24 behind router i; the uplink of router i > 0 is
// 172.16.i.0/30 (.1 the parent, .2 the child).
Campus build() {
  resetWorld();
  Campus c;
  std::vector<int> parent(kRouters, -1);
  for (int i = 0; i < kRouters; ++i) {
    Device* r = addDevice("r-mikrotik", 0, 0);
    c.routers.push_back(r);
    setAddr(*r, "ether1", ip(10, i, 0, 1), 24);
    DhcpsPool q;
    q.name = "LAN" + std::to_string(i);
    q.net = ip(10, i, 0, 0);
    q.len = 24;
    dhcpsOf(*r).pools.push_back(q);
    if (i > 0) {
      parent[i] = (i - 1) / kChildren;
      Device& p = *c.routers[parent[i]];
      std::string pport = "ether" + std::to_string(3 + (i - 1) % kChildren);
      setAddr(p, pport, ip(172, 16, i, 1), 30);
      setAddr(*r, "ether2", ip(172, 16, i, 2), 30);
      addRoute(*r, 0, 0, ip(172, 16, i, 1));
      // Every ancestor learns this LAN through its child on the way down.
      for (int child = i, up = parent[i]; up >= 0; child = up, up = parent[up])
        addRoute(*c.routers[up], ip(10, i, 0, 0), 24, ip(172, 16, child, 2));
      connect(p, pport, *r, "ether2");
    }
    Device* a = addDevice("s-juniper", 0, 0);
    Device* b = addDevice("s-juniper", 0, 0);
    connect(*r, "ether1", *a, "ge-0/0/0");
    connect(*a, "ge-0/0/15", *b, "ge-0/0/15");
    for (int h = 0; h < kHostsPerLan; ++h) {
      Device* pc = addDevice("pc", 0, 0);
      Device& sw = h < 14 ? *a : *b;
      connect(*pc, "eth0", sw, "ge-0/0/" + std::to_string(h < 14 ? h + 1 : h - 13));
      pc->cfg.dhcp = true;  // after cabling: the run starts them one by one
      c.hosts.push_back(pc);
    }
    if (i == 0) {
      c.server = addDevice("srv-web", 0, 0);
      setAddr(*c.server, "eth0", ip(10, 0, 0, 250), 24);
      c.server->cfg.gw = ip(10, 0, 0, 1);
      connect(*c.server, "eth0", *b, "ge-0/0/10");
    }
  }
  return c;
}

bool allBound(const Campus& c) {
  for (auto* h : c.hosts)
    if (!h->dh || h->dh->state != "bound") return false;
  return true;
}

void BM_CampusDhcpThenPing(benchmark::State& state) {
  double simMs = 0, wallS = 0, bindWallMs = 0;
  int64_t replies = 0, bound = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Campus c = build();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    double s0 = W.t;
    for (size_t i = 0; i < c.hosts.size(); ++i) {
      auto dp = devPtr(c.hosts[i]->id);
      after(double(i) * kStagger, [dp] { dhcpStart(*dp); });
    }
    // Hosts whose exchange was lost start again, as a user would renew.
    for (int frames = 0; !allBound(c) && frames < 20000; ++frames) {
      advanceTo(W.t + kFrame);
      if (frames % 100 == 99)
        for (auto* h : c.hosts)
          if (h->dh && h->dh->state == "fail") dhcpStart(*h);
    }
    auto t1 = std::chrono::steady_clock::now();
    int got = 0;
    // One LAN after the other, so that no router queues more than its eight
    // packets while it resolves a next hop.
    for (size_t i = 0; i < c.hosts.size(); ++i) {
      size_t lan = i % kRouters, h = i / kRouters;
      auto dp = devPtr(c.hosts[lan * kHostsPerLan + h]->id);
      uint32_t dst = *c.server->cfg.ifs["eth0"].ip;
      after(double(i) * kStagger, [dp, dst, &got] {
        PingOpts o;
        o.count = 1;
        ping(*dp, dst, o, [&got](const PingEvent& e) { got += !e.done && e.ok; });
      });
    }
    for (int frames = 0; !W.q.empty() && frames < 20000; ++frames) advanceTo(W.t + kFrame);
    auto t2 = std::chrono::steady_clock::now();
    simMs += W.t - s0;
    wallS += std::chrono::duration<double>(t2 - t0).count();
    bindWallMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    replies += got;
    for (auto* h : c.hosts) bound += h->dh && h->dh->state == "bound";
    state.PauseTiming();
    resetWorld();
    state.ResumeTiming();
  }
  double n = double(state.iterations());
  state.counters["sim_s_per_wall_s"] = simMs / 1000 / wallS;
  state.counters["wall_ms_until_bound"] = bindWallMs / n;
  state.counters["bound"] = double(bound) / n;
  state.counters["ping_ok"] = double(replies) / n;
}
BENCHMARK(BM_CampusDhcpThenPing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
