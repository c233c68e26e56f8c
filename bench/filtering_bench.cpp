// A router forwarding a stream of echo requests from its inside network to
// the outside: plain, with port translation holding 3000 live entries, with a
// 200-line access list bound inbound (the permitting line is the last), and
// with both. Reported: wall time per forwarded packet.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/clock.hpp"
#include "engine/filtering.hpp"
#include "engine/ipv4.hpp"

using namespace velicora::engine;

namespace {

constexpr int kTranslations = 3000;
constexpr int kAclLines = 200;
constexpr int kBatch = 400;  // packets between two drains, under the 500 in flight

uint32_t ip(int a, int b, int c, int d) { return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d); }

struct Rig {
  Device* r = nullptr;
  std::vector<PktPtr> pkts;
};

// Inside 10.0.0.0/16 on ether1, outside 203.0.113.1/24 on ether2 towards a
// switch with nothing else on it; the next hop is already resolved.
Rig build(bool pat, bool acl) {
  resetWorld();
  Rig g;
  g.r = addDevice("r-mikrotik", 0, 0);
  Device* in = addDevice("s-juniper", 0, 0);
  Device* out = addDevice("s-juniper", 0, 0);
  auto& e1 = g.r->cfg.ifs["ether1"];
  e1.ip = ip(10, 0, 0, 1);
  e1.len = 16;
  auto& e2 = g.r->cfg.ifs["ether2"];
  e2.ip = ip(203, 0, 113, 1);
  e2.len = 24;
  connect(*g.r, "ether1", *in, in->ports.front());
  connect(*g.r, "ether2", *out, out->ports.front());
  if (pat) g.r->cfg.nat->out = {"ether2"};
  if (acl) {
    Json rules = Json::array();
    for (int i = 0; i < kAclLines - 1; ++i)
      rules.push_back(Json{{"act", "deny"}, {"proto", "icmp"}, {"src", {{"net", ip(172, 16, i, 0)}, {"len", 24}}}});
    rules.push_back(Json{{"act", "permit"}, {"proto", "ip"}});
    g.r->cfg.acl->lists.push_back(Json{{"name", "BIG"}, {"rules", rules}, {"miss", 0}});
    g.r->cfg.acl->bind["ether1"]["in"] = "BIG";
  }
  cfgChanged(*g.r);  // empties the ARP cache: the next hop is learned after
  g.r->arp[ip(203, 0, 113, 10)] = ArpEntry{*Mac::parse("02:00:5e:00:99:01"), "ether2"};
  for (int i = 0; i < kTranslations; ++i) {
    auto p = std::make_shared<IpPacket>();
    p->src = ip(10, 0, uint8_t(i / 250), uint8_t(2 + i % 250));
    p->dst = ip(203, 0, 113, 10);
    p->proto = IpProto::icmp;
    Icmp m;
    m.type = IcmpType::echo;
    m.id = 1 + i;
    p->icmp = m;
    g.pkts.push_back(p);
  }
  return g;
}

void forward(benchmark::State& st, bool pat, bool acl) {
  Rig g = build(pat, acl);
  // As inside a run of the clock: tables are kept between packets.
  W.inRun++;
  routesStale();
  for (auto& p : g.pkts) ipRx(*g.r, "ether1", p);  // every translation made once
  advanceTo(W.t + 1000);
  size_t i = 0;
  int64_t n = 0, cap0 = W.capn;
  for (auto _ : st) {
    ipRx(*g.r, "ether1", g.pkts[i]);
    i = (i + 1) % g.pkts.size();
    if (++n % kBatch == 0) {
      st.PauseTiming();
      advanceTo(W.t + 1000);
      st.ResumeTiming();
    }
  }
  st.SetItemsProcessed(n);
  st.counters["translations"] = double(g.r->natt.out.size());
  // Every packet was sent on: one captured frame each.
  st.counters["sent"] = n ? double(W.capn - cap0) / double(n) : 0;
  W.inRun--;
  resetWorld();
}

void BM_ForwardPlain(benchmark::State& st) { forward(st, false, false); }
void BM_ForwardPat3000(benchmark::State& st) { forward(st, true, false); }
void BM_ForwardAcl200(benchmark::State& st) { forward(st, false, true); }
void BM_ForwardPatAndAcl(benchmark::State& st) { forward(st, true, true); }

}  // namespace

BENCHMARK(BM_ForwardPlain);
BENCHMARK(BM_ForwardPat3000);
BENCHMARK(BM_ForwardAcl200);
BENCHMARK(BM_ForwardPatAndAcl);
