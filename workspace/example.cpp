#include "workspace/example.hpp"

#include "engine/world.hpp"

namespace velicora::workspace {

using namespace velicora::engine;

void buildExample() {
  resetWorld();
  Device* r = addDevice("r-cisco", 400, 120);
  Device* sw = addDevice("s-cisco", 400, 280);
  Device* pc1 = addDevice("pc", 260, 420);
  Device* pc2 = addDevice("pc", 540, 420);
  r->cfg.ifs["GigabitEthernet0/0"].up = true;
  r->cfg.ifs["GigabitEthernet0/0"].ip = ip2int("192.168.10.1");
  pc1->cfg.ifs["eth0"].ip = ip2int("192.168.10.11");
  pc1->cfg.gw = ip2int("192.168.10.1");
  pc2->cfg.ifs["eth0"].ip = ip2int("192.168.10.12");
  pc2->cfg.gw = ip2int("192.168.10.1");
  for (Device* d : {r, pc1, pc2}) cfgChanged(*d);
  connect(*r, "GigabitEthernet0/0", *sw, "GigabitEthernet0/1");
  connect(*pc1, "eth0", *sw, "FastEthernet0/1");
  connect(*pc2, "eth0", *sw, "FastEthernet0/2");
}

}  // namespace velicora::workspace
