#pragma once

namespace velicora::workspace {

// A small network to start from: a switch with two PCs and a router.
void buildExample();

}  // namespace velicora::workspace
