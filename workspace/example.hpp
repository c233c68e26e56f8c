#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace velicora::workspace {

// Types lines at a device's terminal; the terminals live beside this layer,
// so the caller hands them in.
using TypeLines = std::function<void(engine::Device&, const std::vector<std::string>&)>;

// The example network opened by "#esempio": two school LANs, a switch each,
// a router between them configured by typed commands, and a DHCP server,
// every address set. Returns the id of the first host that is not a server
// (the one to select).
int buildExample(const TypeLines& type);

}  // namespace velicora::workspace
