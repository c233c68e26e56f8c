// The RIPv2 response on the wire: the networks a router announces.
#pragma once

#include <vector>

#include "engine/proto/field.hpp"

namespace velicora::engine {

// A forward declaration is enough here, as ripSumm takes the packet by reference.
struct IpPacket;

struct RipRoute {
  uint32_t net = 0;
  int len = 0;
  int metric = 1;
  bool operator==(const RipRoute&) const = default;
};

// An empty list is valid, and ripRows has its own wording for it.
struct RipMsg {
  std::vector<RipRoute> routes;
  bool operator==(const RipMsg&) const = default;
};

inline constexpr ProtoName kRipName{"RIP", "rip", "Routing Information Protocol"};
enum class RipF : uint8_t { routes };
std::span<const WireField<RipMsg>> ripFields();
// These values index the route table in rip.cpp, so both must change together.
enum class RipRouteF : uint8_t { net, len, metric };
std::span<const WireField<RipRoute>> ripRouteFields();
constexpr int kRipSize = 110;

std::string ripSumm(const IpPacket& p, const RipMsg& m);
void ripRows(const RipMsg& m, PduRows& rows);

}  // namespace velicora::engine
