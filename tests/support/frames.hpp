// Frames built from typed records for the engine's tests: ARP, and IP with
// UDP or TCP inside.
#pragma once

#include <functional>
#include <memory>

#include "engine/world.hpp"

namespace velicora::engine::testing {

// Builds engine frames from typed records, so a test states fields instead of bytes. arpFrame
// fills its payload itself, while udpFrame and tcpFrame start from packet, attach their segment
// and pass the result to ipFrame, which wraps it with fixed MACs. Address texts must parse,
// because the optional results are dereferenced unchecked.
inline Frame arpFrame(ArpOp op, const char* sip, const char* tip, Mac smac = mkMac(1, 0)) {
  Frame f;
  f.type = FrameType::arp;
  f.src = smac;
  f.dst = BCAST;
  auto a = std::make_shared<ArpPayload>();
  a->op = op;
  a->sip = *ip2int(sip);
  a->smac = smac;
  a->tip = *ip2int(tip);
  f.arp = a;
  return f;
}

inline Frame ipFrame(std::shared_ptr<IpPacket> p) {
  Frame f;
  f.type = FrameType::ip;
  f.src = *Mac::parse("02:00:5e:00:01:00");
  f.dst = *Mac::parse("02:00:5e:00:02:00");
  f.ip = std::move(p);
  return f;
}

inline std::shared_ptr<IpPacket> packet(IpProto proto, const char* src = "10.0.0.1", const char* dst = "10.0.0.2") {
  auto p = std::make_shared<IpPacket>();
  p->src = *ip2int(src);
  p->dst = *ip2int(dst);
  p->proto = proto;
  return p;
}

inline Frame udpFrame(UdpPayload msg, const char* src = "10.0.0.1", const char* dst = "10.0.0.2", int sport = 0,
                      int dport = 0) {
  auto p = packet(IpProto::udp, src, dst);
  auto u = std::make_shared<Udp>();
  u->sport = sport;
  u->dport = dport;
  u->msg = std::move(msg);
  p->udp = u;
  return ipFrame(p);
}

inline Frame tcpFrame(std::function<void(Tcp&)> fill) {
  auto p = packet(IpProto::tcp, "10.0.0.1", "10.0.0.80");
  auto t = std::make_shared<Tcp>();
  t->sport = 49152;
  t->dport = 80;
  // Runs after the default ports are set, so the callback can replace them as well as fill in the
  // rest.
  fill(*t);
  p->tcp = t;
  return ipFrame(p);
}

}  // namespace velicora::engine::testing
