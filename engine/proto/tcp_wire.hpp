// What the analyzer reads of a TCP segment: its flag byte, its payload
// length and its numbers, absolute and relative to each direction's start.
#pragma once

#include <string>

#include "engine/proto/buf.hpp"
#include "engine/proto/tcp.hpp"

namespace velicora::engine {

struct TcpView {
  uint8_t flags = 0;
  const char* name = "";
  std::string text;  // appText of the message carried, or empty
  int len = 0;       // payload bytes
  uint32_t seq = 0, ack = 0, rs = 0, ra = 0;
};
TcpView tcpSeg(const Tcp& t, const WireState* st);

}  // namespace velicora::engine
