// The protocol numbers an IPv4 packet carries.
#pragma once

#include "engine/proto/field.hpp"

namespace velicora::engine {

enum class IpProto : uint8_t { icmp, udp, tcp, ospf, gre };
inline constexpr ValueName kIpProtos[] = {
    {1, "icmp", "ICMP"}, {17, "udp", "UDP"}, {6, "tcp", "TCP"}, {89, "ospf", "OSPF"}, {47, "gre", "GRE"},
};

}  // namespace velicora::engine
