// VPNs: the configuration of a router's tunnels, and its default.
#pragma once

#include <vector>

#include "engine/fields.hpp"

namespace velicora::engine {

struct Device;

// One tunnel of the router's list; its keys are carried until tunnels are
// simulated.
struct VpnPeer {
  Json extra;
  template <class V>
  void fields(V&) {}
};

// Routers get an empty list.
void vpnDefaults(Device& d);

}  // namespace velicora::engine
