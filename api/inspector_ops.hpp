// Operations behind the device inspector's forms: each reads the fields as
// the user typed them (dotted quads, masks, VLAN lists), refuses with an
// Italian sentence and changes nothing, or applies them and runs cfgChanged
// exactly as the equivalent terminal command would.
#pragma once

#include "api/api.hpp"

namespace velicora::engine {
struct Device;
}

namespace velicora::api {

// The `device` answer with what the inspector adds (below).
Json opInspect(const Json&);  // {id}
Json opHostForm(const Json&);    // {id, dhcp, ip, mask, gw, dns}
Json opIfForm(const Json&);      // {id, port, ip, mask, up?}
Json opSwPortForm(const Json&);  // {id, port, mode, vlan, trunk}
Json opVlanForm(const Json&);    // {id, vid, name?, remove?}
Json opStpForm(const Json&);     // {id, prio}
Json opPsecForm(const Json&);    // {id, port, on, max, viol}
Json opRouteForm(const Json&);   // {id, net, mask, gw, remove?}
Json opDhcpdForm(const Json&);   // {id, on, start, count, gw, dns, relay}
// The tabs of the device's panel and the entries of its context menu.
Json opDevViews(const Json&);  // {id}

// What the inspector adds to the `device` answer: the link state of every
// socket and the choices of every terminal specification.
void inspectorDeviceJson(const engine::Device& d, Json& out);

}  // namespace velicora::api
