// The IPv4 layer of hosts, routers, firewalls, access routers and layer-3
// switches: local addresses, the routing table, reception at layer 3, ARP
// with its pending queue, forwarding, ICMP, tunnels, ping and traceroute.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace velicora::engine {

// ---- constants ----

constexpr double ARP_TO = 1500;  // between two ARP requests, ms
constexpr int kArpTries = 2;
constexpr size_t kPendMax = 8;   // packets queued on one resolution
constexpr int kMaxEncap = 2;     // tunnels and VPNs nest at most this deep
constexpr uint32_t kBcastIp = 0xffffffffu;

using PktPtr = std::shared_ptr<const IpPacket>;

// One entry of the routing table as computed.
struct RouteEntry {
  uint32_t net = 0;
  int len = 0;
  Ip gw;
  std::string ifn;
  std::string type;  // "C", "S", "O", "R"
  std::optional<int> metric;
};

// ---- addresses and routes ----

// The device forwards packets between its interfaces.
bool routing(const Device& d);
bool isLocalIp(const Device& d, uint32_t ip);
// The secondary address of an interface, when `sec` holds one.
std::optional<Cidr> secOf(const InterfaceConfig& ic);
// The MAC address an interface answers to and sends from.
std::optional<Mac> ifMac(const Device& d, const std::string& ifn);
// The routing table as it stands.
std::vector<RouteEntry> routes(const Device& d);
// An interface address that no device may hold: the broadcast address of
// its own network (/31 and /32 have none). Null when the address is usable.
std::optional<std::string> ifAddrWhy(uint32_t ip, int len);
// A default gateway outside the host's network is never used (no route goes
// through it): a warning, since the address may be meant for later.
std::optional<std::string> gwOutsideWarn(uint32_t ip, int len, uint32_t gw);
// A device's table kept between packets while the clock runs, until
// something that builds it changes (routesStale).
struct RouteTable {
  uint64_t gen = 0;
  std::vector<RouteEntry> rs;
};
std::optional<RouteEntry> lookup(const Device& d, uint32_t dst);

// ---- frames and packets ----

// `body` carries the type and the payload; addresses and tag are filled here.
bool l2send(Device& d, const std::string& ifn, const Mac& dmac, Frame body);
void l3Rx(Device& d, const std::string& port, const Frame& fr, Device* from);
void ipRx(Device& d, const std::string& ifn, const PktPtr& pkt);
bool ipOut(Device& d, const PktPtr& pkt, const std::optional<std::string>& inIf, int depth = 0);
bool originate(Device& d, const PktPtr& pkt);
void arpLearn(Device& d, const std::string& ifn, uint32_t ip, const Mac& mac);
// kind ttl or unreach.
void icmpErr(Device& d, const std::string& inIf, const IpPacket& pkt, IcmpType kind);
void deliver(Device& d, const std::string& ifn, const PktPtr& pkt);
// Logs a drop of a packet against the frame that brought it, when it is
// the one being handled, else against a frame without addresses.
void dropPkt(Device& d, const PktPtr& pkt, const std::string& why);

// Builds a frame body around a packet.
Frame ipFrame(PktPtr pkt);
PktPtr udpPacket(uint32_t src, uint32_t dst, int ttl, int sport, int dport, UdpPayload msg);

// ---- ping and traceroute ----

using Cancel = std::function<void()>;

struct PingOpts {
  int count = 4;
  double gap = 300;
  double timeout = 4500;
  std::optional<int> ttl;  // the device's by default
};

// One settled echo ({seq, ok, from, ttl, ms} or {seq, err, from?, ms?}),
// or the end ({done, sent, recv}).
struct PingEvent {
  bool done = false;
  int seq = 0;
  bool ok = false;
  std::string err;  // "noroute", "timeout", "ttl", "unreach"
  Ip from;
  std::optional<int> ttl;
  std::optional<int> ms;
  int sent = 0, recv = 0;
};

struct TraceEvent {
  bool done = false;
  bool reached = false;
  int hop = 0;
  Ip from;
  std::optional<int> ms;
  bool unreach = false;
  bool timeout = false;
};

Cancel ping(Device& d, uint32_t dst, PingOpts o, std::function<void(const PingEvent&)> cb);
Cancel traceroute(Device& d, uint32_t dst, std::function<void(const TraceEvent&)> cb);
// Simulated milliseconds as ping reports them.
int pingMs(double elapsed, std::optional<double> lat);

}  // namespace velicora::engine
