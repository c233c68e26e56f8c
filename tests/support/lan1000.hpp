// A project of 1000 devices for benchmarks: 100 switches in a chain, nine
// addressed PCs on each.
#pragma once

#include <string>
#include <vector>

#include "engine/world.hpp"

namespace velicora::testing {

inline void build1000() {
  using namespace velicora::engine;
  resetWorld();
  std::vector<Device*> sws;
  for (int s = 0; s < 100; ++s) sws.push_back(addDevice("s-cisco", s * 10.0, 0));
  for (int s = 0; s < 100; ++s)
    for (int k = 1; k <= 9; ++k) {
      Device* pc = addDevice("pc", s * 10.0, k * 10.0);
      pc->cfg.ifs["eth0"].ip = ip2int("10.0.0.1").value() + uint32_t(s * 16 + k);
      connect(*pc, "eth0", *sws[s], "FastEthernet0/" + std::to_string(k));
    }
  for (int s = 0; s + 1 < 100; ++s) connect(*sws[s], "GigabitEthernet0/1", *sws[s + 1], "GigabitEthernet0/2");
}

}  // namespace velicora::testing
