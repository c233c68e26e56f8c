// The radio call-outs of the physical and layer-2 code, for as long as the
// wireless unit does not exist: no radio is up, nothing goes on the air, no
// access point serves several networks. The definitions are weak, so the
// wireless unit's take their place as soon as it is linked in; then this file
// goes.
#pragma once

#include <string>
#include <string_view>

#include "engine/world.hpp"

namespace velicora::engine {

bool radioUp(const Device& d, std::string_view port);
bool radioXmit(Device& d, const std::string& port, const Frame& fr);
// An access point that serves several WiFi networks with their own VLANs.
bool apMulti(const Device& ap);
// The VLAN of the network a station joined on this access point.
int staVid(const Device& ap, const Device* station);

}  // namespace velicora::engine
