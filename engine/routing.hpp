// Dynamic routing (RIPv2 and OSPF): the configuration of both protocols.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.hpp"
#include "engine/proto/ospf.hpp"

namespace velicora::engine {

// A network a protocol runs on; the OSPF area (RIP writes 0).
struct DynNet {
  Ip net;
  int len = 0;
  int64_t area = 0;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("net", net);
    v("len", len, Clamp{0, 32});
    v("area", area, Clamp{0, 4294967295.0});
  }
};

// The shape both protocols share: on, networks, interfaces with their area;
// passive interfaces and costs as the dialects give them.
struct DynCfg {
  bool on = false;
  std::vector<DynNet> nets;
  OrderedMap<int64_t> ifs;
  std::optional<Json> passive, costs;
  std::optional<bool> defOrig;
  Json extra;
  KeyOrder order;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("nets", nets);
    v("ifs", ifs, Clamp{0, 4294967295.0});
    v("passive", passive);
    v("costs", costs);
    v("defOrig", defOrig);
  }
  // Forgets a removed port wherever the block names it.
  void dropPort(const std::string& port);
};

struct RipCfg : DynCfg {
  std::optional<std::string> group;  // written by the Junos dialect
  template <class V>
  void fields(V& v) {
    DynCfg::fields(v);
    v("group", group);
  }
};
struct OspfCfg : DynCfg {
  Ip rid;  // the router ID set by hand
  template <class V>
  void fields(V& v) {
    DynCfg::fields(v);
    v("rid", rid);
  }
};

struct DeviceConfig;
struct Device;
struct IpPacket;

// ---- shared configuration operations (the dialects call these) ----

// cfg.ospf or cfg.rip, created as {on false, nets [], ifs {}} when missing.
DynCfg& dynOf(DeviceConfig& cfg, std::string_view p);
// Adds a network statement (reduced to its prefix; an equal one replaced;
// the protocol turns on), or removes it.
void dynNet(DeviceConfig& cfg, std::string_view p, uint32_t net, int len, std::optional<uint32_t> area, bool neg);
void dynIf(DeviceConfig& cfg, std::string_view p, const std::string& name, std::optional<uint32_t> area, bool neg);
// The OSPF router ID set by hand; none goes back to the highest address.
void dynRid(DeviceConfig& cfg, Ip rid);
// Advertising a default route (sent only while a static one exists); false
// removes the setting.
void dynDefOrig(DeviceConfig& cfg, std::string_view p, bool on);
// A wildcard mask as a prefix length; none when not contiguous.
std::optional<int> wild2len(std::string_view text);
// 8, 16 or 24 by the address class; 0 for 0.0.0.0.
int classful(uint32_t ip);
// A decimal area, "backbone", or a dotted quad.
std::optional<uint32_t> areaOf(std::string_view text);

// ---- run-time state of a router (not persisted) ----

constexpr double RIP_T = 8000;
constexpr double RIP_DEAD = 30000;
constexpr double kRipTrigger = 400;
constexpr int kRipInf = 16;
constexpr double HELLO_T = 4000;
constexpr double OSPF_DEAD = 16000;
constexpr double kOspfRefresh = 30000;
constexpr double kTickFirst = 300, kTickEvery = 1000;
// The span over which the routers' ticks are spread.
constexpr double kTickJitter = 1000;

using NetKey = std::pair<uint32_t, int>;  // network number, prefix length
std::string netKeyText(const NetKey& k);  // "167772160/24"

struct RipLearned {
  uint32_t net = 0;
  int len = 0;
  uint32_t gw = 0;  // the sender
  std::string ifn;  // where it was heard
  int metric = 1;
  double t = 0;  // last heard
};

struct OspfNbr {
  uint32_t rid = 0;
  uint32_t ip = 0;  // its address on the link
  std::string ifn;
  bool full = false;  // it has listed this router in its hello
  double t = 0;
};

struct OspfRoute {
  uint32_t net = 0;
  int len = 0;
  uint32_t gw = 0;
  std::string ifn;
  int metric = 0;
  bool operator==(const OspfRoute&) const = default;
};

struct OspfState {
  std::map<std::pair<uint32_t, std::string>, OspfNbr> nbr;  // (router ID, interface)
  std::map<uint32_t, OspfLsa> lsdb;
  std::string sig;  // the text of the own LSA's content
  uint32_t own = 0;  // the router ID the own LSA is stored under
  int64_t seq = 0;  // own LSA counter, kept across resets
  std::vector<OspfRoute> routes;
  std::string rsig;
  double lastHello = -1e9, refresh = 0;
  // Updates a full network refused (the frames in flight at their limit),
  // per interface: sent again, together, on the router's next tick.
  std::map<std::string, std::vector<OspfLsa>> pend;
};

// ---- the machinery ----

// The area of an interface for "rip" or "ospf"; none when it takes no part.
std::optional<uint32_t> protoArea(const Device& d, std::string_view p, const std::string& ifn);
std::vector<std::string> protoIfs(const Device& d, std::string_view p);
bool dynActive();
void dynReset(Device& d);
void ensureTicker();
void rtick();
// A router's periodic work is spread by its id, as real routers jitter their
// timers: it ticks this long after the ticker (below kTickJitter), and its
// first periodic hello, RIP update and database refresh each start the next
// period early by a phase of whole ticks below the period, so that a large
// network does not send them all in one second.
double tickOffset(const Device& d);
double timerPhase(const Device& d, double period);
void ripTick(Device& d);
void ripSend(Device& d);
void ripRx(Device& d, const std::string& ifn, const IpPacket& pkt);
uint32_t ridOf(const Device& d);
void ospfTick(Device& d);
void ospfHello(Device& d, const std::string& ifn);
void ospfRx(Device& d, const std::string& ifn, const IpPacket& pkt);
void ospfOrig(Device& d);
void ospfFlood(Device& d, const std::vector<OspfLsa>& lsas, const std::string& except);
void ospfSpf(Device& d);

struct OspfNbrView {
  uint32_t rid = 0, ip = 0;
  std::string ifn;
  bool full = false;
  int dead = 0;  // seconds left of the dead interval
};
std::vector<OspfNbrView> ospfNbrs(const Device& d);

}  // namespace velicora::engine
