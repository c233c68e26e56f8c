// The records that describe traffic: a frame on the wire and its packet.
// A frame is copied at every hop: header fields are plain values, payload
// records are shared and immutable; a layer that changes a payload makes a
// new one. Each protocol's record, field table, summary, PDU rows and
// nominal size live in its unit under engine/proto/.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/proto/arp.hpp"
#include "engine/proto/ip.hpp"
#include "engine/proto/stp.hpp"

namespace velicora::engine {

// `stp` frames are the analyzer's synthetic BPDUs; they never travel.
enum class FrameType : uint8_t { arp, ip, stp };
const char* frameTypeName(FrameType t);

struct Frame {
  Mac src, dst;
  std::optional<int> vlan;
  FrameType type = FrameType::ip;
  std::shared_ptr<const ArpPayload> arp;
  std::shared_ptr<const IpPacket> ip;
  std::shared_ptr<const Bpdu> stp;
  std::optional<int> hops;
  std::optional<int> wv;
  // Collision bookkeeping on hubs (shared token, sender record, attempt).
  std::shared_ptr<struct CollToken> ctok;
  std::shared_ptr<struct CollSender> cds;
  int catt = 0;
  // Frames made up only to log an IP-level drop carry "—" as addresses.
  bool noAddr = false;
  // Number of the capture record of this very instance (0: none); a copy
  // handed to the next device does not carry it.
  int64_t capNo = 0;
};

inline constexpr ProtoName kEthName{"Ethernet", "eth", "Ethernet II"};

// The protocol label: a static text, cheap enough for every logged event.
std::string_view protoOf(const Frame& fr);
// The one-line summary of the event list.
std::string summ(const Frame& fr);
// The rows of the PDU dialog, one per layer.
PduRows pduLayers(const Frame& fr);
// The nominal length in bytes, for the traffic counters.
int frameSize(const Frame& fr);

}  // namespace velicora::engine
