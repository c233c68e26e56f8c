// Dragging one station across a table of 50 access points and 200 other
// stations: the re-attachment that runs at every pointer move.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/radio.hpp"
#include "engine/world.hpp"

using namespace velicora::engine;

namespace {

// Access points on a 10 × 5 grid 250 units apart, all on one network; the
// stations spread between them, each in reach of one or two.
Device* buildTable() {
  resetWorld();
  for (int i = 0; i < 50; ++i) {
    Device* ap = addDevice("ap", (i % 10) * 250.0, (i / 10) * 250.0);
    ap->cfg.wifi->ssid = "Scuola";
  }
  for (int i = 0; i < 200; ++i) {
    Device* s = addDevice("laptop", (i % 20) * 125.0 + 40, (i / 20) * 125.0 + 30);
    auto& w = s->cfg.ifs["wlan0"];
    w.ssid = "Scuola";
    w.pass = "tramonto482";
    w.dhcp = false;  // no traffic: only the attachment is measured
  }
  Device* walker = addDevice("laptop", 0, 0);
  auto& w = walker->cfg.ifs["wlan0"];
  w.ssid = "Scuola";
  w.pass = "tramonto482";
  w.dhcp = false;
  recalcRadio();
  return walker;
}

void BM_DragStationAcrossTable(benchmark::State& state) {
  Device* walker = buildTable();
  int step = 0;
  for (auto _ : state) {
    // A pointer move of 7 units along a diagonal sweep of the table.
    double p = (step++ % 320) * 7.0;
    walker->x = p;
    walker->y = std::fmod(p * 0.45, 1250.0);
    recalcRadio();
    benchmark::DoNotOptimize(walker->assoc.size());
  }
  state.SetLabel("recalcRadio per pointer move, 50 access points, 201 stations");
  resetWorld();
}
BENCHMARK(BM_DragStationAcrossTable)->Unit(benchmark::kMicrosecond);

}  // namespace
