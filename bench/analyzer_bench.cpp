// A full capture ring for the analyzer: 5000 records of mixed traffic (web
// segments with and without engine numbers, DNS, DHCP, pings, ARP, RIP,
// OSPF), reconstructed, dissected and filtered with a compound filter, as
// the page's list does on a rebuild. Aim: under 150 ms.
#include <benchmark/benchmark.h>

#include "analyzer/capture.hpp"

using namespace velicora::engine;
using namespace velicora::analyzer;

namespace {

constexpr int kRecords = 5000;

uint32_t ip(int c, int d) { return uint32_t(10) << 24 | uint32_t(c) << 8 | uint32_t(d); }

Frame ipFrame(std::shared_ptr<IpPacket> p) {
  Frame fr;
  fr.src = mkMac(1, 0);
  fr.dst = mkMac(2, 0);
  fr.ip = std::move(p);
  return fr;
}

Frame make(int i) {
  auto p = std::make_shared<IpPacket>();
  p->src = ip(i % 7, 10 + i % 5);
  p->dst = ip(9, 10);
  switch (i % 8) {
    case 0:
    case 1:
    case 2: {
      p->proto = IpProto::tcp;
      auto t = std::make_shared<Tcp>();
      t->sport = 49152 + i % 5;
      t->dport = 80;
      t->flags = i % 3 == 0 ? TcpFlags::SYN : TcpFlags::PSH;
      HttpResponse r;
      r.reason = "OK";
      r.ctype = "text/html";
      r.body = std::string(400, 'x');
      if (i % 3 == 2) t->app = std::make_shared<AppMessage>(r);
      t->num = i % 2 == 0;
      t->seq = 1000 + i;
      t->len = 1460;
      p->tcp = t;
      break;
    }
    case 3: {
      p->proto = IpProto::udp;
      auto u = std::make_shared<Udp>();
      u->sport = 49152;
      u->dport = 53;
      DnsMsg m;
      m.q = "www.scuola.it";
      m.resp = i % 2;
      m.ans = "10.0.9.10";
      u->msg = m;
      p->udp = u;
      break;
    }
    case 4: {
      p->proto = IpProto::udp;
      auto u = std::make_shared<Udp>();
      u->sport = 68;
      u->dport = 67;
      DhcpMsg m;
      m.op = DhcpOp::ACK;
      m.yip = ip(1, 50);
      m.len = 24;
      m.gw = ip(1, 1);
      u->msg = m;
      p->udp = u;
      break;
    }
    case 5: {
      p->proto = IpProto::udp;
      auto u = std::make_shared<Udp>();
      u->sport = u->dport = 520;
      u->msg = RipMsg{{{ip(1, 0), 24, 1}, {ip(2, 0), 24, 2}}};
      p->udp = u;
      break;
    }
    case 6: {
      p->proto = IpProto::ospf;
      auto m = std::make_shared<OspfMsg>();
      m->rid = ip(0, 1);
      m->seen = {ip(0, 2)};
      p->ospf = m;
      break;
    }
    default: {
      Icmp c;
      c.id = 1;
      c.seq = i;
      p->icmp = c;
      break;
    }
  }
  return ipFrame(p);
}

void fill() {
  resetWorld();
  for (int i = 0; i < kRecords; ++i) {
    CaptureRecord r;
    r.link = 1 + i % 3;
    r.a = 1;
    r.b = 2;
    r.media = "wire";
    if (i % 50 == 49) {
      Frame fr;
      fr.src = mkMac(1, 0);
      fr.dst = BCAST;
      fr.type = FrameType::arp;
      fr.arp = std::make_shared<ArpPayload>();
      r.fr = fr;
    } else {
      r.fr = make(i);
    }
    capPush(std::move(r));
    W.t += 3;
  }
}

void BM_DissectAndFilterFullRing(benchmark::State& state) {
  fill();
  size_t shown = 0;
  for (auto _ : state) {
    anaReset();  // the reconstruction pass is part of a rebuild from scratch
    RowQuery q;
    q.filter = "(tcp.port == 80 and not tcp.flags.syn) or (udp and !dns) or ip.addr == 10.0.0.0/24";
    RowSet rs = buildRows(q);
    shown = rs.shown.size();
    benchmark::DoNotOptimize(rs);
  }
  state.counters["records"] = kRecords;
  state.counters["shown"] = double(shown);
}
BENCHMARK(BM_DissectAndFilterFullRing)->Unit(benchmark::kMillisecond);

// What the live list pays at each refresh once the records are dissected:
// the rows of the full ring from the cache, filtered.
void BM_RebuildFromCache(benchmark::State& state) {
  fill();
  RowQuery q;
  q.filter = "(tcp.port == 80 and not tcp.flags.syn) or (udp and !dns) or ip.addr == 10.0.0.0/24";
  buildRows(q);
  size_t shown = 0;
  for (auto _ : state) {
    RowSet rs = buildRows(q);
    shown = rs.shown.size();
    benchmark::DoNotOptimize(rs);
  }
  state.counters["records"] = kRecords;
  state.counters["shown"] = double(shown);
}
BENCHMARK(BM_RebuildFromCache)->Unit(benchmark::kMillisecond);

// What the live list pays now at each refresh under a flood: the rows kept
// from the last refresh brought up to date with the records captured since
// (60 of them here, about a quarter second of 20 PCs pinging), the full
// ring trimming at the front.
void BM_ListRefreshUnderFlood(benchmark::State& state) {
  fill();
  RowQuery q;
  q.filter = "(tcp.port == 80 and not tcp.flags.syn) or (udp and !dns) or ip.addr == 10.0.0.0/24";
  listRows(q);
  int i = kRecords;
  size_t shown = 0;
  for (auto _ : state) {
    for (int k = 0; k < 60; ++k, ++i) {
      CaptureRecord r;
      r.link = 1 + i % 3;
      r.a = 1;
      r.b = 2;
      r.media = "wire";
      r.fr = make(i);
      capPush(std::move(r));
      W.t += 3;
    }
    shown = listRows(q).shown.size();
  }
  state.counters["records"] = double(W.cap.size());
  state.counters["shown"] = double(shown);
}
BENCHMARK(BM_ListRefreshUnderFlood)->Unit(benchmark::kMillisecond);

}  // namespace
