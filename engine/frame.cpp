/*
 * Turns a frame into the label, summary, rows and size that the rest of the engine shows or
 * counts. Each function switches on the frame type and passes the payload record to the helper of
 * its protocol. The type alone does not prove that a payload is there, so the pointers are tested
 * before they are read.
 */
#include "engine/frame.hpp"

#include <fmt/format.h>

namespace velicora::engine {

const char* frameTypeName(FrameType t) {
  switch (t) {
    case FrameType::arp: return "arp";
    case FrameType::ip: return "ip";
    case FrameType::stp: return "stp";
  }
  return "ip";
}

std::string_view protoOf(const Frame& fr) {
  switch (fr.type) {
    case FrameType::arp: return kArpName.label;
    case FrameType::stp: return kStpName.label;
    case FrameType::ip: return fr.ip ? ipLabel(*fr.ip) : "IP";
  }
  return "?";
}

std::string summ(const Frame& fr) {
  switch (fr.type) {
    case FrameType::arp: return fr.arp ? arpSumm(*fr.arp) : kArpName.label;
    case FrameType::ip: return fr.ip ? summIp(*fr.ip) : "IP";
    case FrameType::stp: return fr.stp ? bpduSumm(*fr.stp) : "Spanning tree BPDU";
  }
  return {};
}

PduRows pduLayers(const Frame& fr) {
  PduRows rows;
  if (fr.noAddr) rows.push_back({"L2 Ethernet", "—"});
  else
    rows.push_back({"L2 Ethernet", fr.src.str() + " → " + fr.dst.str() + (fr.dst.isBroadcast() ? " (broadcast)" : "")});
  // The tag row sits between Ethernet and the payload, the order of the headers on the wire.
  if (fr.vlan) rows.push_back({"802.1Q", fmt::format("tag VLAN {}", *fr.vlan)});
  switch (fr.type) {
    case FrameType::arp:
      if (fr.arp) arpRows(*fr.arp, rows);
      break;
    case FrameType::ip:
      if (fr.ip) ipRows(*fr.ip, rows);
      break;
    case FrameType::stp:
      if (fr.stp) bpduRows(*fr.stp, rows);
      else rows.push_back({kStpName.label, "Spanning tree BPDU"});
      break;
  }
  return rows;
}

int frameSize(const Frame& fr) {
  switch (fr.type) {
    case FrameType::arp: return kArpSize;
    // An IP frame without its packet record counts as 110 bytes.
    case FrameType::ip: return fr.ip ? ipSize(*fr.ip) : 110;
    case FrameType::stp: return kBpduSize;
  }
  return 64;
}

}  // namespace velicora::engine
