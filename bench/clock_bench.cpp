// The event queue against a plain std::priority_queue of the same entries,
// and building a world of devices and links through the api.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <queue>
#include <random>

#include "api/api.hpp"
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

// Builds n devices and n links one api operation at a time, as the page or
// a script does: n/10 switches in a ring, nine PCs on each.
void BM_BuildWorld(benchmark::State& state) {
  namespace api = velicora::api;
  const int n = int(state.range(0));
  const int sws = n / 10;
  auto op = [](api::Json req) {
    api::Json a = api::call(req);
    return a.value("ok", false) ? a : api::Json();
  };
  for (auto _ : state) {
    op({{"op", "reset"}});
    std::vector<int> ids;
    int links = 0;
    for (int s = 0; s < sws; ++s) ids.push_back(op({{"op", "addDevice"}, {"type", "s-cisco"}, {"x", s * 10}, {"y", 0}})["id"]);
    for (int s = 0; s < sws; ++s)
      for (int k = 1; k <= 9; ++k) {
        api::Json pc = op({{"op", "addDevice"}, {"type", "pc"}, {"x", s * 10}, {"y", k * 10}});
        links += !op({{"op", "connect"}, {"a", pc["id"]}, {"pa", "eth0"}, {"b", ids[s]},
                      {"pb", "FastEthernet0/" + std::to_string(k)}}).is_null();
      }
    for (int s = 0; s + 1 < sws; ++s)
      links += !op({{"op", "connect"}, {"a", ids[s]}, {"pa", "GigabitEthernet0/1"}, {"b", ids[s + 1]},
                    {"pb", "GigabitEthernet0/2"}}).is_null();
    links += !op({{"op", "connect"}, {"a", ids[0]}, {"pa", "FastEthernet0/14"}, {"b", ids[sws - 1]},
                  {"pb", "FastEthernet0/14"}}).is_null();
    // The first read of the tree after the build.
    api::Json d = op({{"op", "device"}, {"id", ids[sws - 1]}});
    if (int(W.devs.size()) != n || links != n || d.is_null()) state.SkipWithError("world not built");
  }
  state.counters["devices"] = double(n);
}
BENCHMARK(BM_BuildWorld)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
