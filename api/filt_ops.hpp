// Operations behind the filtering panels: firewall rules, access lists, NAT
// and the layer-3 settings of a switch. Each refuses with the panel's
// sentence and changes nothing, or applies the change and runs cfgChanged.
#pragma once

#include "api/api.hpp"

namespace velicora::engine {
struct Device;
}

namespace velicora::api {

// What the panels show: rules and lines with their texts, bindings, NAT
// with the eight most recent translations, SVIs with their states.
Json opFilt(const Json&);  // {id}
// {id, what: "add" (act, proto, src, dst, port, from, to) | "up" | "remove" (i) | "def" (def) | "zone" (ifn, zone)}
Json opFwForm(const Json&);
// {id, what: "add" (list, act, proto, src, dst, port, est) | "up" | "remove" (list, i) | "bind" (ifn, dir, list)}
Json opAclForm(const Json&);
// {id, what: "side" (ifn, side) | "pool" (start, end, overload) | "pat" | "patAll" | "static" (in, out)
//  | "unstatic" (i) | "fwd" (proto, port, to, toPort) | "unfwd" (i) | "clear"}
Json opNatForm(const Json&);
// {id, what: "routing" (on) | "add" (vlan, addr) | "remove" (ifn) | "route" (net, gw, remove?)}
Json opL3Form(const Json&);

// The live translations and the firewall's conversations, for `device`.
void filtDeviceJson(const engine::Device& d, Json& out);

}  // namespace velicora::api
