// The event queue against a plain std::priority_queue of the same entries,
// and building a world of 1000 devices and 1000 links.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <queue>
#include <random>

#include "engine/world.hpp"

using namespace velicora::engine;

namespace {

constexpr int kEntries = 1'000'000;

std::vector<double> randomTimes() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> dist(0, 1e6);
  std::vector<double> t(kEntries);
  for (auto& x : t) x = std::floor(dist(rng));  // whole ms: many equal times
  return t;
}

// Schedules every entry, then runs them all; returns the sum the callbacks saw.
int64_t runEventQueue(const std::vector<double>& times) {
  EventQueue q;
  int64_t sum = 0;
  for (size_t i = 0; i < times.size(); ++i) q.push(times[i], [&sum, i] { sum += int64_t(i); }, (i & 7) == 0);
  while (!q.empty()) q.pop()();
  return sum;
}

struct PlainEntry {
  double t;
  std::function<void()> fn;
};
struct PlainLater {
  bool operator()(const PlainEntry& a, const PlainEntry& b) const { return a.t > b.t; }
};

int64_t runPriorityQueue(const std::vector<double>& times) {
  std::priority_queue<PlainEntry, std::vector<PlainEntry>, PlainLater> q;
  int64_t sum = 0;
  for (size_t i = 0; i < times.size(); ++i) q.push(PlainEntry{times[i], [&sum, i] { sum += int64_t(i); }});
  while (!q.empty()) {
    auto fn = std::move(const_cast<PlainEntry&>(q.top()).fn);
    q.pop();
    fn();
  }
  return sum;
}

void BM_EventQueue(benchmark::State& state) {
  auto times = randomTimes();
  for (auto _ : state) benchmark::DoNotOptimize(runEventQueue(times));
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_EventQueue)->Unit(benchmark::kMillisecond);

void BM_PriorityQueue(benchmark::State& state) {
  auto times = randomTimes();
  for (auto _ : state) benchmark::DoNotOptimize(runPriorityQueue(times));
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PriorityQueue)->Unit(benchmark::kMillisecond);

// Both in the same iteration, so the ratio compares like with like:
// speed of the stable queue as a fraction of the plain one (1 = as fast).
void BM_QueueSpeedRatio(benchmark::State& state) {
  auto times = randomTimes();
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(runEventQueue(times));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(runPriorityQueue(times));
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = plain / ours;
  state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
  state.counters["plain_ms"] = 1000 * plain / double(state.iterations());
}
BENCHMARK(BM_QueueSpeedRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildWorld1000(benchmark::State& state) {
  for (auto _ : state) {
    resetWorld();
    std::vector<Device*> sws;
    for (int s = 0; s < 100; ++s) sws.push_back(addDevice("s-cisco", s * 10.0, 0));
    int links = 0;
    for (int s = 0; s < 100; ++s)
      for (int k = 1; k <= 9; ++k) {
        Device* pc = addDevice("pc", s * 10.0, k * 10.0);
        links += connect(*pc, "eth0", *sws[s], "FastEthernet0/" + std::to_string(k)) != nullptr;
      }
    for (int s = 0; s + 1 < 100; ++s)
      links += connect(*sws[s], "GigabitEthernet0/1", *sws[s + 1], "GigabitEthernet0/2") != nullptr;
    links += connect(*sws[0], "FastEthernet0/14", *sws[99], "FastEthernet0/14") != nullptr;
    if (W.devs.size() != 1000 || links != 1000) state.SkipWithError("world not built");
  }
}
BENCHMARK(BM_BuildWorld1000)->Unit(benchmark::kMillisecond);

}  // namespace
