// Operations of the IP layer: ping and traceroute as jobs that the caller
// polls, and DHCP renewal.
#pragma once

#include "api/api.hpp"

namespace velicora::engine {
struct Device;
struct Job;
}

namespace velicora::api {

// A new job in the world, polled with `job`; its number.
int jobNew(const std::string& kind, Json result);
// The job may have gone with a reset of the world: nullptr then.
engine::Job* jobFind(int id);

Json opPing(const Json&);
Json opTraceroute(const Json&);
Json opJob(const Json&);
Json opCancel(const Json&);
Json opDhcpRenew(const Json&);

// A new job in the world (polled with `job`); its number.
int jobNew(const std::string& kind, Json result);
// The job may have gone with a reset of the world: look it up again.
engine::Job* jobFind(int id);

// What `device` adds about the IP layer: the computed routes and the DHCP
// client state.
Json routesJson(const engine::Device& d);
Json dhJson(const engine::Device& d);
// The learned state of dynamic routing: RIP routes, OSPF neighbours,
// database and computed routes, the router ID.
void dynJson(const engine::Device& d, Json& j);

}  // namespace velicora::api
