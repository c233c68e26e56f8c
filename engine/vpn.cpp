/*
 * Gives routers an empty tunnel list, keeping one already configured.
 */
#include "engine/vpn.hpp"

#include "engine/world.hpp"

namespace velicora::engine {

void vpnDefaults(Device& d) {
  if (d.kind == "router" && !d.cfg.vpn) d.cfg.vpn = std::vector<VpnPeer>{};
}

}  // namespace velicora::engine
