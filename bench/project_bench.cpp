// Saving and opening a project of 1000 devices.
#include <benchmark/benchmark.h>

#include "engine/world.hpp"
#include "project/serial.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

namespace {

void build1000() {
  resetWorld();
  std::vector<Device*> sws;
  for (int s = 0; s < 100; ++s) sws.push_back(addDevice("s-cisco", s * 10.0, 0));
  for (int s = 0; s < 100; ++s)
    for (int k = 1; k <= 9; ++k) {
      Device* pc = addDevice("pc", s * 10.0, k * 10.0);
      pc->cfg.ifs["eth0"].ip = ip2int("10.0.0.1").value() + uint32_t(s * 16 + k);
      connect(*pc, "eth0", *sws[s], "FastEthernet0/" + std::to_string(k));
    }
  for (int s = 0; s + 1 < 100; ++s) connect(*sws[s], "GigabitEthernet0/1", *sws[s + 1], "GigabitEthernet0/2");
}

void BM_FileText1000(benchmark::State& state) {
  build1000();
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = pj::fileText("progetto", "2026-12-22T10:00:00.000Z");
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FileText1000)->Unit(benchmark::kMillisecond);

void BM_Open1000(benchmark::State& state) {
  build1000();
  auto text = pj::fileText("progetto", "2026-12-22T10:00:00.000Z");
  for (auto _ : state) {
    auto r = pj::rfOpen(text, "campus.velicora", false, "", 0);
    if (!r.err.empty() || W.devs.size() != 1000) state.SkipWithError("not opened");
  }
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_Open1000)->Unit(benchmark::kMillisecond);

}  // namespace
