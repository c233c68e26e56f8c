#pragma once

namespace velicora::workspace {

// The example network opened by "#esempio": two school LANs, a switch each,
// a router between them and a DHCP server, every address set. Returns the
// id of the first host that is not a server (the one to select).
int buildExample();

}  // namespace velicora::workspace
