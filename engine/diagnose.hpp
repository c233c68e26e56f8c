// Configuration diagnostics: what is inconsistent in one device's
// configuration, its cables and its neighbours, as short Italian sentences.
// A pure read of the world: nothing is scheduled, learned or changed.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/world.hpp"

namespace velicora::engine {

// Who holds each address, over the powered devices (device ids in table
// order). Built once when many devices are diagnosed together.
struct AddrOwners {
  std::unordered_map<uint32_t, std::vector<int>> by;
};
AddrOwners addrOwners();

// The warnings of a device, in check order; empty when it is not powered.
std::vector<std::string> diagnose(const Device& d);
std::vector<std::string> diagnose(const Device& d, const AddrOwners& owners);

// The status lamp: "fault", "off", "warn" or "ok", and its tooltip.
struct Lamp {
  std::string state;
  std::string tip;
  std::vector<std::string> diag;
};
Lamp lampOf(const Device& d, const AddrOwners& owners);

}  // namespace velicora::engine
