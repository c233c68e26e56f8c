// Operations of the physical layer and of layer-2 switching: raw frames on a
// port, loss, cable media, port security, and configuration changes by path.
#pragma once

#include "api/api.hpp"

namespace velicora::engine {
struct Device;
struct Frame;
}  // namespace velicora::engine

namespace velicora::api {

Json opSend(const Json&);
Json opSetLoss(const Json&);
Json opMedia(const Json&);
Json opPsecReset(const Json&);
Json opCfg(const Json&);

// A frame written as {src, dst, vlan?, type, arp | ip}; refuses bad input.
engine::Frame frameFromJson(const Json& j);
// The run-time layer-2 state of a device, added to the `device` answer.
void l2DeviceJson(const engine::Device& d, Json& out);

}  // namespace velicora::api
