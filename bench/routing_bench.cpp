// Dynamic routing at scale: OSPF on a 10 x 10 grid of routers (100 routers,
// 180 links) and RIP on a chain of 50. Reported: simulated seconds until
// every router knows every network, simulated seconds per wall second, and
// the cost of one shortest-path run on the converged grid. And a project of
// 500 routers running OSPF, opened from its file text, converged and saved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ipv4.hpp"
#include "engine/routing.hpp"
#include "project/file.hpp"
#include "project/serial.hpp"
#include "tests/support/router_grid.hpp"

using namespace velicora::engine;

namespace {

constexpr double kFrame = 100;  // one display frame of the driver, ms

// A network of routers run until every router knows every network.
struct Net : velicora::testing::RouterNet {
  Net() = default;
  Net(velicora::testing::RouterNet n) : RouterNet(std::move(n)) {}
  // Per router, how many networks it can know; empty: all of them. RIP
  // sees only networks closer than its infinity of 16.
  std::vector<int> want;
  bool knowsAll(size_t i) const {
    return int(routes(*r[i]).size()) >= (want.empty() ? links : want[i]);
  }
  bool converged() const {
    for (size_t i = 0; i < r.size(); ++i)
      if (!knowsAll(i)) return false;
    return true;
  }
  // Simulated ms until converged, driven frame by frame.
  double converge(double limit = 600000) {
    double t0 = W.t;
    while (!converged() && W.t - t0 < limit) advanceTo(W.t + kFrame);
    return W.t - t0;
  }
};

Net grid(int n, int h = 0) { return Net(velicora::testing::routerGrid(n, h ? h : n, "ospf")); }

Net chain(int n) {
  Net c(velicora::testing::routerChain(n, "rip"));
  // Link j joins routers j-1 and j; router i hears of it with metric
  // 1 + its distance to the nearer end, and only up to 15.
  for (int i = 0; i < n; i++) {
    int k = 0;
    for (int j = 1; j < n; j++) k += 1 + std::min(std::abs(i - (j - 1)), std::abs(i - j)) <= 15;
    c.want.push_back(k);
  }
  return c;
}

double wallMs(auto&& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_OspfGrid(benchmark::State& st) {
  for (auto _ : st) {
    Net g = grid(10);
    double sim = 0;
    double wall = wallMs([&] { sim = g.converge(); });
    double after = wallMs([&] {
      double t1 = W.t + 300000;
      while (W.t < t1) advanceTo(W.t + kFrame);
    });
    st.counters["converge_sim_s"] = sim / 1000;
    st.counters["converge_wall_ms"] = wall;
    st.counters["five_min_wall_ms"] = after;
    st.counters["realtime_x"] = 300000 / after;
    st.counters["converged"] = g.converged();
  }
  resetWorld();
}
BENCHMARK(BM_OspfGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OspfSpf(benchmark::State& st) {
  Net g = grid(10);
  g.converge();
  Device& corner = *g.r[0];
  for (auto _ : st) {
    corner.ospf.rsig.clear();  // a run that cannot take a shortcut
    ospfSpf(corner);
    benchmark::DoNotOptimize(corner.ospf.routes.data());
  }
  resetWorld();
}
BENCHMARK(BM_OspfSpf)->Unit(benchmark::kMicrosecond);

void BM_RipChain(benchmark::State& st) {
  for (auto _ : st) {
    Net c = chain(50);
    double sim = 0;
    double wall = wallMs([&] { sim = c.converge(); });
    st.counters["converge_sim_s"] = sim / 1000;
    st.counters["converge_wall_ms"] = wall;
    st.counters["realtime_x"] = sim / wall;
    st.counters["converged"] = c.converged();
  }
  resetWorld();
}
BENCHMARK(BM_RipChain)->Unit(benchmark::kMillisecond)->Iterations(1);

// 25 x 20 routers, 955 links: the file text is written, opened again (the
// world rebuilt from it, nothing learned), run until every router has every
// network, and saved; the saved content must equal the opened one.
void BM_OspfProject500(benchmark::State& st) {
  namespace pj = velicora::project;
  for (auto _ : st) {
    int links = grid(25, 20).links;
    std::string text = pj::fileText("progetto", "2026-01-01T00:00:00.000Z");
    resetWorld();
    bool loaded = false;
    pj::ReadResult file;
    double open = wallMs([&] {
      file = pj::rfRead(text, "griglia.velicora");
      loaded = file.ok() && !pj::load(file.body);
    });
    Net g;
    g.links = links;
    for (auto& d : W.devs) g.r.push_back(d.get());
    double sim = 0;
    double wall = wallMs([&] { sim = g.converge(); });
    bool same = false;
    double save = wallMs([&] { same = pj::rfRead(pj::fileText("progetto", "2026-01-01T00:00:00.000Z"), "g").body == file.body; });
    int knowing = 0;
    for (size_t i = 0; i < g.r.size(); ++i) knowing += g.knowsAll(i);
    st.counters["routers"] = double(g.r.size());
    st.counters["knowing_all"] = knowing;
    st.counters["open_ms"] = open;
    st.counters["converge_sim_s"] = sim / 1000;
    st.counters["converge_wall_ms"] = wall;
    st.counters["realtime_x"] = sim / wall;
    st.counters["save_ms"] = save;
    st.counters["ok"] = loaded && g.converged() && same;
  }
  resetWorld();
}
BENCHMARK(BM_OspfProject500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
