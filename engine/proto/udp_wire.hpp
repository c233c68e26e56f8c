// The payloads UDP carries, as bytes and fields.
#pragma once

#include "engine/proto/buf.hpp"
#include "engine/proto/udp.hpp"

namespace velicora::engine {

void encDns(Buf& b, const DnsMsg& m);
void encDhcp(Buf& b, const DhcpMsg& m);
void encRip(Buf& b, const RipMsg& m);
void encRadius(Buf& b, const RadiusMsg& m);

// The name as length-prefixed labels: empty labels dropped, each cut to
// 63 bytes, a 0 byte at the end.
void dnsName(Buf& b, std::string_view name);
// The sixteen bytes of an IPv6 address in text, or nothing.
std::optional<std::array<uint8_t, 16>> ip6Bytes(std::string_view s);

}  // namespace velicora::engine
