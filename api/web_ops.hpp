// Operations of the transport and the web: a page fetched as a job that
// the caller polls, and the connection table of a device.
#pragma once

#include "api/api.hpp"

namespace velicora::engine {
struct Device;
}

namespace velicora::api {

Json opHttpGet(const Json&);

// What `device` adds about the transport: the open TCP connections.
Json tcpJson(const engine::Device& d);

}  // namespace velicora::api
