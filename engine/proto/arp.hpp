// ARP on the wire: the request and the reply.
#pragma once

#include <optional>

#include "engine/proto/field.hpp"

namespace velicora::engine {

enum class ArpOp : uint8_t { req, rep };
inline constexpr ValueName kArpOps[] = {{1, "req", "richiesta"}, {2, "rep", "risposta"}};

struct ArpPayload {
  ArpOp op = ArpOp::req;
  uint32_t sip = 0;
  Mac smac;
  uint32_t tip = 0;
  std::optional<Mac> tmac;  // none in a request
  bool operator==(const ArpPayload&) const = default;
};

inline constexpr ProtoName kArpName{"ARP", "arp", "Address Resolution Protocol"};
enum class ArpF : uint8_t { op, smac, sip, tmac, tip };
std::span<const WireField<ArpPayload>> arpFields();
constexpr int kArpSize = 64;

std::string arpSumm(const ArpPayload& a);
void arpRows(const ArpPayload& a, PduRows& rows);

}  // namespace velicora::engine
