// The spanning-tree configuration BPDU. The simulation computes the tree
// without sending them; the analyzer draws them from the result.
#pragma once

#include "engine/proto/field.hpp"

namespace velicora::engine {

struct Bpdu {
  uint32_t rootPrio = 32768;
  Mac rootMac;
  uint32_t cost = 0;  // the sender's root path cost
  uint32_t prio = 32768;
  Mac mac;            // the sender's bridge address
  int port = 0;       // 0x8000 + position of the port + 1
  bool fromRoot = false;
  bool operator==(const Bpdu&) const = default;
};

inline constexpr ProtoName kStpName{"STP", "stp", "Spanning Tree Protocol (BPDU di configurazione)"};
enum class BpduF : uint8_t { rootMac, cost, mac, port };
std::span<const WireField<Bpdu>> bpduFields();
constexpr int kBpduSize = 64;

std::string bpduSumm(const Bpdu& b);
void bpduRows(const Bpdu& b, PduRows& rows);

}  // namespace velicora::engine
