// ARP as bytes and fields.
#pragma once

#include "engine/proto/arp.hpp"
#include "engine/proto/buf.hpp"

namespace velicora::engine {

void encArp(Buf& b, const ArpPayload& a);

}  // namespace velicora::engine
