/*
 * Answers each radio query with a fixed value: down, not sent, one network, VLAN 1 for every
 * station.
 */
#include "engine/radio_stub.hpp"

namespace velicora::engine {

[[gnu::weak]] bool radioUp(const Device&, std::string_view) { return false; }
[[gnu::weak]] bool radioXmit(Device&, const std::string&, const Frame&) { return false; }
[[gnu::weak]] bool apMulti(const Device&) { return false; }
[[gnu::weak]] int staVid(const Device&, const Device*) { return 1; }

}  // namespace velicora::engine
