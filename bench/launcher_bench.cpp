// The splash window's cost per timer tick: drawAnim over the animated
// rectangle, for the shipped 1200 × 680 picture and a picture twice as wide.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "launcher/core/splash.hpp"

namespace {

using namespace velicora::launcher;

void drawTick(benchmark::State& state) {
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    const bool finale = state.range(2) != 0;
    std::vector<uint8_t> base(static_cast<size_t>(w) * h * 4, 0x20), frame = base;
    const double scale = w / 600.0;
    int64_t t = 0;
    for (auto _ : state) {
        drawAnim(frame, base, w, h, scale, static_cast<double>(t), finale ? static_cast<double>(t % 440) : -1.0);
        benchmark::DoNotOptimize(frame.data());
        t += kFrameMs;
    }
    const Rect r = animRect(w, h, scale);
    state.counters["pixels"] = static_cast<double>((r.x1 - r.x0) * (r.y1 - r.y0));
}

BENCHMARK(drawTick)
    ->ArgNames({"w", "h", "finale"})
    ->Args({1200, 680, 0})
    ->Args({1200, 680, 1})
    ->Args({2400, 1360, 0})
    ->Args({2400, 1360, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
