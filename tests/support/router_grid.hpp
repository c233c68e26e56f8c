// Networks of routers for the routing tests and benchmarks: every link a /24
// of its own in 10/8, and every router running its protocol on 10/8.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ipv4.hpp"
#include "engine/physical.hpp"
#include "engine/routing.hpp"

namespace velicora::testing {

struct RouterNet {
  std::vector<engine::Device*> r;
  int links = 0;
  // a.pa takes .1 and b.pb .2 of the next /24.
  void join(engine::Device& a, const char* pa, engine::Device& b, const char* pb) {
    uint32_t net = 0x0a000000u | uint32_t(++links) << 8;
    a.cfg.ifs[pa].ip = net | 1;
    a.cfg.ifs[pa].len = 24;
    b.cfg.ifs[pb].ip = net | 2;
    b.cfg.ifs[pb].len = 24;
    engine::connect(a, pa, b, pb);
  }
  void enable(const char* proto) {
    for (auto* d : r) {
      engine::dynNet(d->cfg, proto, 0x0a000000u, 8, 0, false);
      engine::cfgChanged(*d);
    }
  }
};

// w x h routers on a fresh table, 80 px apart: ether1 to ether2 along a row,
// ether3 to ether4 down a column.
inline RouterNet routerGrid(int w, int h, const char* proto) {
  engine::resetWorld();
  RouterNet g;
  for (int i = 0; i < w * h; i++) g.r.push_back(engine::addDevice("r-mikrotik", 80.0 * (i % w), 80.0 * (i / w)));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      engine::Device& d = *g.r[y * w + x];
      if (x + 1 < w) g.join(d, "ether1", *g.r[y * w + x + 1], "ether2");
      if (y + 1 < h) g.join(d, "ether3", *g.r[(y + 1) * w + x], "ether4");
    }
  g.enable(proto);
  return g;
}

// n routers in a line, ether1 to the next one's ether2.
inline RouterNet routerChain(int n, const char* proto) {
  engine::resetWorld();
  RouterNet c;
  for (int i = 0; i < n; i++) c.r.push_back(engine::addDevice("r-mikrotik", 80.0 * i, 0));
  for (int i = 0; i + 1 < n; i++) c.join(*c.r[i], "ether1", *c.r[i + 1], "ether2");
  c.enable(proto);
  return c;
}

}  // namespace velicora::testing
