// The configuration BPDU as bytes and fields, with its LLC header.
#pragma once

#include "engine/proto/buf.hpp"
#include "engine/proto/stp.hpp"

namespace velicora::engine {

void encBpdu(Buf& b, const Bpdu& p);

}  // namespace velicora::engine
