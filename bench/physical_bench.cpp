// Frames through switches, and the spanning tree of a large mesh.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physical.hpp"
#include "engine/switching.hpp"
#include "engine/world.hpp"

namespace {

using namespace velicora::engine;

// Lays a cable without the per-cable recomputation; one topoChanged follows.
void lay(Device& a, const std::string& pa, Device& b, const std::string& pb) {
  auto l = std::make_shared<Link>();
  l->id = W.nextId++;
  l->a = LinkEnd{a.id, pa};
  l->b = LinkEnd{b.id, pb};
  W.links.push_back(std::move(l));
}

std::string fa(int n) { return "FastEthernet0/" + std::to_string(n); }

// 200 switches in a binary tree, five hosts on each: 1000 hosts. Each wave
// of the flood stays under the 500 flights that may travel at once.
struct Tree {
  std::vector<Device*> sws, hosts;
  Tree() {
    resetWorld();
    W.opts = Options{};
    for (int i = 0; i < 200; ++i) sws.push_back(addDevice("s-cisco", i, 0));
    for (int i = 1; i < 200; ++i) {
      int parent = (i - 1) / 2, slot = (i - 1) % 2;
      lay(*sws[i], "GigabitEthernet0/1", *sws[parent], fa(10 + slot));
    }
    for (int s = 0; s < 200; ++s)
      for (int k = 1; k <= 5; ++k) {
        Device* h = addDevice("pc", s, k);
        hosts.push_back(h);
        lay(*h, "eth0", *sws[s], fa(k));
      }
    topoChanged();
  }
  Frame arp() const {
    Frame f;
    f.type = FrameType::arp;
    f.src = *hosts[0]->macs.find("eth0");
    f.dst = BCAST;
    auto a = std::make_shared<ArpPayload>();
    a->op = ArpOp::req;
    a->sip = 0x0a000001;
    a->smac = f.src;
    a->tip = 0x0a0000fe;
    f.arp = a;
    return f;
  }
};

// A broadcast from one host reaches the 199 other switches and the 999
// other hosts: 1199 frame hops per round.
void BM_BroadcastThroughSwitchTree(benchmark::State& state) {
  Tree tree;
  Frame f = tree.arp();
  int64_t hops = 0;
  for (auto _ : state) {
    int64_t before = W.capn;
    xmit(*tree.hosts[0], "eth0", f);
    while (auto t = nextLanding()) advanceTo(*t);
    hops += W.capn - before;
  }
  state.counters["hops"] = benchmark::Counter(double(hops) / double(state.iterations()));
  state.counters["hops_per_s"] = benchmark::Counter(double(hops), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BroadcastThroughSwitchTree)->Unit(benchmark::kMillisecond);

// The same rounds, a fixed number of them, for counting instructions per hop
// under callgrind (scripts/hopcost.sh); its timing means nothing there.
BENCHMARK(BM_BroadcastThroughSwitchTree)->Name("BM_BroadcastHopCost")->Iterations(40)->Unit(benchmark::kMillisecond);

// What one cable change costs in that world: tables, tree, bundles.
void BM_TopoChangedTree(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) topoChanged();
}
BENCHMARK(BM_TopoChangedTree)->Unit(benchmark::kMillisecond);

// 500 switches in a 20 x 25 grid, each cabled to its right and lower
// neighbours: loops everywhere.
void BM_RecalcStpMesh500(benchmark::State& state) {
  resetWorld();
  const int cols = 20, rows = 25;
  std::vector<Device*> sws;
  for (int i = 0; i < cols * rows; ++i) sws.push_back(addDevice("s-cisco", i % cols, i / cols));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      Device& d = *sws[r * cols + c];
      if (c + 1 < cols) lay(d, fa(1), *sws[r * cols + c + 1], fa(2));
      if (r + 1 < rows) lay(d, fa(3), *sws[(r + 1) * cols + c], fa(4));
    }
  topoChanged();
  size_t blocked = 0;
  for (auto* d : sws) blocked += d->blocked.size();
  for (auto _ : state) recalcSTP();
  state.counters["links"] = double(W.links.size());
  state.counters["blocked"] = double(blocked);
}
BENCHMARK(BM_RecalcStpMesh500)->Unit(benchmark::kMillisecond);

}  // namespace
