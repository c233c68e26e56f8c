// One undo step on a project of 1000 devices: the snapshot taken at the
// start of a gesture, and the restore of the step before.
#include <benchmark/benchmark.h>

#include "engine/world.hpp"
#include "project/undo.hpp"
#include "tests/support/lan1000.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

using velicora::testing::build1000;

namespace {

void BM_UndoSnapshot1000(benchmark::State& state) {
  build1000();
  size_t bytes = 0;
  for (auto _ : state) {
    auto s = pj::unSnap();
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_UndoSnapshot1000)->Unit(benchmark::kMillisecond);

// A gesture that moved a device, then Ctrl+Z and Ctrl+Y: each step is a
// snapshot and a restore.
void BM_UndoStep1000(benchmark::State& state) {
  build1000();
  pj::unReset();
  pj::unBegin(0, false);
  W.devs[0]->x += 40;
  pj::unEdited();
  pj::unBegin(100, false);
  for (auto _ : state) {
    auto u = pj::unUndo();
    auto r = pj::unRedo();
    if (!u.ok || !r.ok || W.devs.size() != 1000) state.SkipWithError("not restored");
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UndoStep1000)->Unit(benchmark::kMillisecond);

}  // namespace
