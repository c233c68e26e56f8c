// The status lamps of a 1000-device project, and grading a class of 30
// files of a 50-device lab with 10 goals through `velicora grade -j 4`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/diagnose.hpp"
#include "engine/goals.hpp"
#include "engine/routing.hpp"
#include "engine/switching.hpp"
#include "engine/world.hpp"
#include "project/serial.hpp"

using namespace velicora::engine;
namespace pj = velicora::project;

namespace {

uint32_t ip(const char* s) { return ip2int(s).value(); }

// Writes straight into the configuration and announces nothing; the builders call topoChanged or
// cfgChanged once everything is set.
void setIf(Device& d, const std::string& ifn, uint32_t a, int len) {
  auto& c = d.cfg.ifs[ifn];
  c.ip = a;
  c.len = len;
}

// 50 routers in a chain, each with a switch of VLANs and 18 PCs (some of
// them with a wrong gateway or a duplicate address): 1000 devices.
void build1000() {
  resetWorld();
  Device* prev = nullptr;
  for (int r = 0; r < 50; ++r) {
    Device* rt = addDevice("r-mikrotik", r * 100.0, 0);
    Device* sw = addDevice("s-cisco", r * 100.0, 50);
    vlanEnsure(sw->cfg, 10);
    uint32_t lan = ip("10.0.0.0") + (uint32_t(r) << 8);
    setIf(*rt, "ether1", lan + 1, 24);
    setIf(*rt, "ether2", ip("172.16.0.0") + uint32_t(r) * 4 + 1, 30);
    connect(*rt, "ether1", *sw, "GigabitEthernet0/1");
    if (prev) {
      setIf(*prev, "ether3", ip("172.16.0.0") + uint32_t(r) * 4 + 2, 30);
      connect(*prev, "ether3", *rt, "ether2");
    }
    Route s;
    s.net = ip("192.168.0.0");
    s.len = 16;
    // The next hop is the previous router's end of the link, so the static routes point back
    // towards the start of the chain; for the first router no device holds that address.
    s.gw = ip("172.16.0.0") + uint32_t(r) * 4 + 2;
    rt->cfg.routes = std::vector<Route>{s};
    for (int k = 1; k <= 18; ++k) {
      Device* pc = addDevice("pc", r * 100.0, 100.0 + k);
      // k % 17 makes the duplicate: PCs 1 and 18 both get host 11, while PC 17 gets host 10.
      setIf(*pc, "eth0", lan + 10 + uint32_t(k % 17), 24);
      // The fifth PC gets a gateway outside its own /24.
      pc->cfg.gw = k == 5 ? ip("10.9.9.9") : lan + 1;
      // Only the first 14 PCs are cabled; the last four stay unplugged, so the lamps also meet
      // devices without a link.
      std::string port = k <= 14 ? "FastEthernet0/" + std::to_string(k) : "";
      if (!port.empty()) connect(*pc, "eth0", *sw, port);
    }
    prev = rt;
  }
  topoChanged();
}

void BM_Diagnose1000(benchmark::State& state) {
  build1000();
  size_t warnings = 0;
  for (auto _ : state) {
    // The owner table is built once per pass and shared by all the lamps, and its cost is part of
    // the measured time.
    auto owners = addrOwners();
    // Reset on each pass, so the counter reports the warnings of one pass and not a sum that grows
    // with the iterations.
    warnings = 0;
    for (auto& d : W.devs) warnings += lampOf(*d, owners).diag.size();
    benchmark::DoNotOptimize(warnings);
  }
  state.counters["devices"] = double(W.devs.size());
  state.counters["warnings"] = double(warnings);
}
BENCHMARK(BM_Diagnose1000)->Unit(benchmark::kMillisecond);

// 5 routers in a chain with OSPF, each with a switch and 8 PCs: 50 devices.
void buildLab() {
  resetWorld();
  Device* prev = nullptr;
  for (int r = 0; r < 5; ++r) {
    Device* rt = addDevice("r-mikrotik", r * 200.0, 0);
    rt->cfg.hostname = "R" + std::to_string(r + 1);
    Device* sw = addDevice("s-cisco", r * 200.0, 100);
    sw->cfg.hostname = "SW" + std::to_string(r + 1);
    uint32_t lan = ip("10.0.0.0") + (uint32_t(r + 1) << 8);
    setIf(*rt, "ether1", lan + 1, 24);
    connect(*rt, "ether1", *sw, "GigabitEthernet0/1");
    if (prev) {
      uint32_t wan = ip("10.255.0.0") + uint32_t(r) * 4;
      setIf(*prev, "ether3", wan + 1, 30);
      setIf(*rt, "ether2", wan + 2, 30);
      connect(*prev, "ether3", *rt, "ether2");
    }
    dynNet(rt->cfg, "ospf", ip("10.0.0.0"), 8, 0u, false);
    for (int k = 1; k <= 8; ++k) {
      Device* pc = addDevice("pc", r * 200.0 + k * 20, 200);
      // The first digit is the router and the second the PC: PC58 is the eighth behind R5, with
      // address 10.0.5.18.
      pc->cfg.hostname = "PC" + std::to_string(r + 1) + std::to_string(k);
      setIf(*pc, "eth0", lan + 10 + uint32_t(k), 24);
      pc->cfg.gw = lan + 1;
      connect(*pc, "eth0", *sw, "FastEthernet0/" + std::to_string(k));
    }
    prev = rt;
  }
  nameSync();
  for (auto& d : W.devs) cfgChanged(*d);
  // The goals find devices by the hostnames given above. Their number must stay at ten, because
  // BM_GradeClass30 searches the output for "10/10".
  auto g = [](Json j) { W.goals.push_back(std::move(j)); };
  g({{"kind", "ping"}, {"from", "PC11"}, {"to", "PC58"}});
  g({{"kind", "ping"}, {"from", "PC21"}, {"to", "PC48"}});
  g({{"kind", "ping"}, {"from", "PC31"}, {"to", "10.0.1.1"}});
  g({{"kind", "ping"}, {"from", "PC52"}, {"to", "PC12"}});
  g({{"kind", "route"}, {"dev", "R1"}, {"net", "10.0.5.0/24"}, {"via", "ospf"}});
  g({{"kind", "route"}, {"dev", "R5"}, {"net", "10.0.1.0/24"}, {"via", "ospf"}});
  g({{"kind", "ospf"}, {"dev", "R2"}, {"peer", "R3"}});
  g({{"kind", "ospf"}, {"dev", "R4"}, {"peer", "R5"}});
  g({{"kind", "addr"}, {"dev", "PC33"}, {"ifn", "eth0"}, {"net", "10.0.3.0/24"}});
  g({{"kind", "nowarn"}, {"dev", "R3"}});
}

void BM_GradeClass30(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The process id keeps two runs at the same time out of each other's folder, which is removed at
  // the end.
  auto dir = fs::temp_directory_path() / ("velicora-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  buildLab();
  auto text = pj::fileText("progetto", "2026-12-22T10:00:00.000Z");
  std::string args = (dir / "obiettivi.velicora").string();
  // The unnamed stream closes at the end of the statement, so the file is fully written before the
  // command reads it.
  std::ofstream(dir / "obiettivi.velicora") << text;
  for (int i = 1; i <= 30; ++i) {
    auto p = dir / ("studente" + std::to_string(i) + ".velicora");
    std::ofstream(p) << text;
    args += " " + p.string();
  }
  std::string cmd = std::string(VELICORA_TOOL) + " grade -j 4 " + args;
  std::string out;
  // Each iteration starts a new process, so the measured span covers its start and the reading of
  // the files as well as the grading.
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    // Keeps only the last run's output, which is what the count below is taken from.
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) state.SkipWithError("velicora grade failed");
  }
  // Every copy is the teacher's own lab: all ten goals met.
  size_t full = 0;
  // Stepping at past the start of each match lets the next search move on to the following one.
  for (size_t at = 0; (at = out.find("10/10", at)) != std::string::npos; ++at) ++full;
  state.counters["files"] = 30;
  state.counters["allMet"] = double(full);
  fs::remove_all(dir);
}
BENCHMARK(BM_GradeClass30)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
