// A whole frame as it would be on an Ethernet cable: the Ethernet header,
// the 802.1Q tag, what it carries, and the padding to 60 bytes.
#pragma once

#include "engine/frame.hpp"
#include "engine/proto/buf.hpp"

namespace velicora::engine {

// The EtherType (38, a length, for the 802.3 BPDU) and its reading.
int ethType(const Frame& fr);
void encFrame(Buf& b, const Frame& fr, const WireState* st);

}  // namespace velicora::engine
