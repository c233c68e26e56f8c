// Saving and opening a project of 1000 devices.
#include <benchmark/benchmark.h>

#include "engine/world.hpp"
#include "project/serial.hpp"
#include "tests/support/lan1000.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

using velicora::testing::build1000;

namespace {

// The world is built once before the loop, so only the writing of the text is timed.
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

// Each pass opens the same text over the world the pass before left behind.
void BM_Open1000(benchmark::State& state) {
  build1000();
  auto text = pj::fileText("progetto", "2026-12-22T10:00:00.000Z");
  for (auto _ : state) {
    auto r = pj::rfOpen(text, "campus.velicora", false, "", 0);
    // The device count also catches an open that adds to the present world instead of replacing
    // it: that would leave 2000 devices.
    if (!r.err.empty() || W.devs.size() != 1000) state.SkipWithError("not opened");
  }
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_Open1000)->Unit(benchmark::kMillisecond);

}  // namespace
