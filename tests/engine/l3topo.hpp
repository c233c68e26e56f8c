// A small topology builder for the layer-3 tests: devices with addresses,
// cables, running the clock, and reading back what happened.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dhcp.hpp"
#include "engine/ipv4.hpp"
#include "engine/physical.hpp"

namespace velicora::engine::testing {

inline uint32_t A(const char* s) {
  auto v = ip2int(s);
  EXPECT_TRUE(v) << s;
  return v.value_or(0);
}

struct Topo {
  Topo() { resetWorld(); }
  ~Topo() { resetWorld(); }

  Device& add(const std::string& type, const std::string& name) {
    Device* d = addDevice(type, 0, 0);
    EXPECT_NE(d, nullptr) << type;
    d->cfg.hostname = name;
    d->nm0 = name;
    return *d;
  }
  // A PC with eth0 at cidr (empty: no address) and a default gateway.
  Device& pc(const std::string& name, const char* cidr = "", const char* gw = "") {
    Device& d = add("pc", name);
    if (*cidr) addr(d, "eth0", cidr);
    if (*gw) d.cfg.gw = A(gw);
    return d;
  }
  // A router whose ports start up, TTL 64, ports ether1 … ether8.
  Device& router(const std::string& name) { return add("r-mikrotik", name); }
  Device& sw(const std::string& name) { return add("s-juniper", name); }

  static void addr(Device& d, const std::string& ifn, const char* cidr) {
    auto c = parseCidr(cidr);
    ASSERT_TRUE(c) << cidr;
    auto& ic = d.cfg.ifs[ifn];
    ic.ip = c->ip;
    ic.len = c->len;
  }
  static void route(Device& d, const char* net, const char* gw) {
    auto c = parseCidr(net);
    ASSERT_TRUE(c) << net;
    Route r;
    r.net = c->ip;
    r.len = c->len;
    r.gw = A(gw);
    if (!d.cfg.routes) d.cfg.routes = std::vector<Route>{};
    d.cfg.routes->push_back(r);
  }
  Link& link(Device& a, const std::string& pa, Device& b, const std::string& pb) {
    Link* l = connect(a, pa, b, pb);
    EXPECT_NE(l, nullptr) << a.cfg.hostname << " " << pa << " - " << b.cfg.hostname << " " << pb;
    return *l;
  }
  static void run(double ms) { advanceTo(W.t + ms); }

  // Pings and runs the clock until the ping ends (or `limit` ms pass).
  std::vector<PingEvent> pingAll(Device& d, const char* dst, PingOpts o = {}, double limit = 60000) {
    std::vector<PingEvent> out;
    bool done = false;
    ping(d, A(dst), o, [&](const PingEvent& e) {
      if (e.done) done = true;
      else out.push_back(e);
    });
    EXPECT_TRUE(out.empty()) << "a ping reports synchronously";
    for (double t = 0; !done && t < limit; t += 100) run(100);
    EXPECT_TRUE(done) << "the ping did not end";
    return out;
  }
  std::vector<TraceEvent> traceAll(Device& d, const char* dst, double limit = 200000) {
    std::vector<TraceEvent> out;
    bool done = false;
    traceroute(d, A(dst), [&](const TraceEvent& e) {
      out.push_back(e);
      if (e.done) done = true;
    });
    for (double t = 0; !done && t < limit; t += 100) run(100);
    EXPECT_TRUE(done) << "the traceroute did not end";
    return out;
  }

  // "at status info" lines of the event log, optionally only at one device.
  static std::vector<std::string> log(const std::string& at = {}) {
    std::vector<std::string> out;
    for (auto& e : W.events)
      if (at.empty() || e.at == at) out.push_back(e.at + " " + e.status + " " + evInfo(e));
    return out;
  }
  // Captured frames of one protocol label.
  static std::vector<const CaptureRecord*> caps(const std::string& proto) {
    std::vector<const CaptureRecord*> out;
    for (auto& c : W.cap)
      if (c.fr && protoOf(*c.fr) == proto) out.push_back(&c);
    return out;
  }
};

}  // namespace velicora::engine::testing
