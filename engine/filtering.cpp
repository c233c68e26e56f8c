#include "engine/filtering.hpp"

#include "engine/world.hpp"

namespace velicora::engine {

void aclDefaults(Device& d) {
  if ((d.kind == "router" || isManagedSwitch(d.typ())) && !d.cfg.acl) d.cfg.acl = AclCfg{};
}

void fwDefaults(Device& d) {
  // A block without zones reads with an empty map, so only firewalls need one.
  if (d.typ().fw && !d.cfg.fw) d.cfg.fw = FwCfg{};
}

void natDefaults(Device& d) {
  if (d.kind == "router" && !d.cfg.nat) d.cfg.nat = NatCfg{};
}

}  // namespace velicora::engine
