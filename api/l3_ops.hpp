// Operations of the IP layer: ping and traceroute as jobs that the caller
// polls, and DHCP renewal.
#pragma once

#include "api/api.hpp"

namespace velicora::engine {
struct Device;
}

namespace velicora::api {

Json opPing(const Json&);
Json opTraceroute(const Json&);
Json opJob(const Json&);
Json opCancel(const Json&);
Json opDhcpRenew(const Json&);

// What `device` adds about the IP layer: the computed routes and the DHCP
// client state.
Json routesJson(const engine::Device& d);
Json dhJson(const engine::Device& d);
// The learned state of dynamic routing: RIP routes, OSPF neighbours,
// database and computed routes, the router ID.
void dynJson(const engine::Device& d, Json& j);

}  // namespace velicora::api
