// ICMP on the wire: echo, reply and the two errors, which quote the header
// of the packet that caused them.
#pragma once

#include <optional>

#include "engine/proto/ipproto.hpp"

namespace velicora::engine {

struct IpPacket;

enum class IcmpType : uint8_t { echo, reply, ttl, unreach };
inline constexpr ValueName kIcmpTypes[] = {
    {8, "echo", "Echo request"},
    {0, "reply", "Echo reply"},
    {11, "ttl", "Time exceeded"},
    {3, "unreach", "Destination unreachable"},
};

// What an error quotes: an echo ({id, seq, dst}) or a TCP or UDP packet
// ({proto, sport, dport, dst, qid}, qid being the DNS query id).
struct IcmpCause {
  IpProto proto = IpProto::icmp;
  uint32_t dst = 0;
  int id = 0, seq = 0;
  int sport = 0, dport = 0;
  std::optional<int> qid;
  bool operator==(const IcmpCause&) const = default;
};

struct Icmp {
  IcmpType type = IcmpType::echo;
  int id = 0, seq = 0;
  std::optional<IcmpCause> orig;  // errors only
  bool operator==(const Icmp&) const = default;
};

inline constexpr ProtoName kIcmpName{"ICMP", "icmp", "Internet Control Message Protocol"};
enum class IcmpF : uint8_t { type, id, seq };
std::span<const WireField<Icmp>> icmpFields();
constexpr int kIcmpSize = 98;

std::string icmpSumm(const IpPacket& p, const Icmp& c);
void icmpRows(const Icmp& c, PduRows& rows);

}  // namespace velicora::engine
