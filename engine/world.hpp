// The one in-memory state of the simulator: devices, links, notes, the clock
// and everything learned at run time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/catalogue.hpp"
#include "engine/clock.hpp"
#include "engine/config.hpp"
#include "engine/derived.hpp"
#include "engine/ring.hpp"

namespace velicora::cli {
struct Term;
}

namespace velicora::engine {

struct ArpEntry {
  Mac mac;
  std::string ifn;
};

// A packet waiting for its next hop to answer ARP.
struct PendPkt {
  std::shared_ptr<const IpPacket> pkt;
  std::optional<std::string> inIf;     // arrival interface; none for own packets
  std::shared_ptr<const IpPacket> err;  // the packet as it arrived, for the ICMP error
};
// A resolution under way for one (interface, next hop).
struct PendRes {
  std::vector<PendPkt> q;
  int tries = 0;
};

// DHCP client state of one card.
struct DhState {
  std::string state = "disc";  // "disc", "req", "bound", "fail", "rel"
  int tries = 0;
  double dl = 0;  // until when the ACK is awaited
};

// A ping or traceroute started through the api, and what it has gathered.
struct Job {
  std::string kind;  // "ping", "traceroute"
  bool done = false;
  Json result;
  std::function<void()> cancel;
};

struct IoCount {
  int64_t rx = 0, tx = 0, rxw = 0, txw = 0;
};

// The spanning-tree result of one switch (derived from the topology).
struct StpState {
  int root = 0;
  int rootPrio = 0;
  std::string rootMac;
  bool isRoot = false;
  double rpc = 0;  // root path cost, 0 when the root is unreachable
  std::optional<std::string> rp;
  int prio = 0;
  std::string mac;
  std::map<std::string, std::string> roles;  // "root", "desg", "altn"
  std::map<std::string, int> cost;
};

// A link bundle as seen from one of its two devices.
struct ChanBundle {
  int id = 0;
  std::string lead;
  std::vector<std::string> ports;
};

// What port security has learned on one port.
struct PsecState {
  std::vector<std::string> dyn;
  int viol = 0;
  std::string last;
};

struct CollToken;
struct CollSender;
struct TcpConnection;
// The shared medium of a hub: busy until `until`, the transmission that
// holds it and its sender, and the collisions counted here.
struct CollState {
  double until = -1;
  double t0 = 0;
  std::string port;
  std::shared_ptr<CollToken> tok;
  std::shared_ptr<CollSender> src;
  int64_t n = 0;
};

// A real device model of the product catalogue, for a new device.
struct ModelRecord {
  std::string name;
  std::vector<std::string> ports;
  std::optional<std::vector<std::string>> radios;
  std::string cli, os;
  std::optional<std::vector<std::string>> l2;
  std::optional<PdSpec> pd;
  std::vector<std::string> fib;  // fibre-only ports
  std::vector<std::string> sfp;  // ports taking either medium
  bool l3 = false;               // a switch model that routes between VLANs
};

// Port names of one device mostly differ in their last characters: a hash
// of those and of the length spreads them, cheaper than hashing every byte.
struct PortHash {
  size_t operator()(std::string_view s) const noexcept {
    uint64_t h = s.size();
    size_t from = s.size() > 8 ? s.size() - 8 : 0;
    for (size_t i = from; i < s.size(); ++i) h = h * 131 + static_cast<unsigned char>(s[i]);
    return size_t(h * 0x9e3779b97f4a7c15ull);
  }
};

struct Device {
  int id = 0;
  std::string type;
  std::string kind, vendor;
  std::optional<std::string> os;
  double x = 0, y = 0;
  DeviceConfig cfg;
  std::vector<std::string> ports;
  OrderedMap<Mac> macs;
  int ttl = 64;
  std::optional<std::vector<std::string>> l2;
  bool brg = false;
  const ModelRecord* model = nullptr;

  // Learned at run time; forgotten on power changes.
  std::map<uint32_t, ArpEntry> arp;
  Learned<std::map<std::pair<int, Mac>, std::string>> mac;  // (VLAN, MAC) -> port
  Learned<std::map<Mac, std::string>> bmac;
  Derived<std::map<std::string, bool>> blocked;
  Derived<std::optional<StpState>> stp;
  Derived<std::map<std::string, ChanBundle>> chan;
  std::map<std::string, bool> errdis;
  std::map<std::string, PsecState> psecSt;
  std::optional<CollState> cd;
  IoCount io;
  std::unordered_map<std::string, std::pair<int64_t, int64_t>, PortHash> pio;  // [received, sent] bytes
  // Entries of pio by position in the port list, filled on first use; emptied
  // whenever the port list is set.
  std::vector<std::pair<int64_t, int64_t>*> pioAt;
  std::map<std::pair<std::string, uint32_t>, std::shared_ptr<PendRes>> pend;
  std::map<int, std::function<void(const IpPacket&)>> waiters;
  std::optional<Frame> _fr;  // the frame whose packet is being handled
  std::map<Mac, uint32_t> leases;
  std::shared_ptr<DhState> dh;
  std::map<std::string, std::shared_ptr<DhState>> dhw;
  Ip dhDns;
  int nport = 49152;
  // Open TCP connections by local port, remote address and remote port.
  std::map<std::string, std::shared_ptr<TcpConnection>> tcp;
  int collN = 0;
  std::deque<Notice> gwLog;
  // Dynamic routing, emptied by dynReset.
  std::map<NetKey, RipLearned> rip;
  double ripLast = -1e9;
  std::vector<NetKey> ripPoison;
  bool ripTrig = false;
  OspfState ospf;
  // Packet filtering: the firewall's conversations (key → expiry) and the
  // translations; forgotten on power changes.
  std::unordered_map<std::string, double> fwst;
  NatTables natt;
  mutable std::shared_ptr<const FiltCache> filt;  // as rt, for rules and lists
  double upT = 0;
  bool dark = false;
  bool dead = false;
  std::string nm0;
  std::shared_ptr<cli::Term> term;  // the open terminal, created on first use
  // Told before the device changes power; the terminal, which lives above
  // the engine, closes itself through it.
  std::function<void(Device&)> onPower;

  // The routing table as last built inside a run of the clock (see lookup).
  mutable std::shared_ptr<const struct RouteTable> rt;

  const DeviceType* tp = nullptr;  // the catalogue row, set once at creation
  const DeviceType& typ() const { return tp ? *tp : *typeOf(type); }
  InterfaceConfig* ifc(std::string_view name) { return cfg.ifs.find(name); }
  bool hasPort(std::string_view p) const;
};

using DevicePtr = std::shared_ptr<Device>;
using LinkPtr = std::shared_ptr<Link>;

struct Options {
  bool logRouting = false;
  bool loss = false;
  bool cable = false;
  bool coll = true;
};

// Links by port and by id. Rebuilt when the link list is seen to have
// changed (its length or its last id) or when an entry no longer matches;
// ids are never reused, so an added or removed link always shows.
struct LinkIndex {
  size_t n = size_t(-1);
  int lastId = -1;
  std::unordered_map<int, std::vector<std::pair<std::string, uint32_t>>> byDev;
  std::unordered_map<int, uint32_t> byId;
  // Per device, aligned with its port list: position of the port's link, or -1.
  std::unordered_map<int, std::vector<int32_t>> byPort;
};

// What a notification carries: nothing, a device or an event record.
struct HookArg {
  Device* dev = nullptr;
  const EventRecord* ev = nullptr;
};

struct World {
  std::map<std::string, std::function<void(const HookArg&)>, std::less<>> hooks;
  Options opts;

  Json notes = Json::array();
  std::vector<DevicePtr> devs;
  std::vector<LinkPtr> links;
  double t = 0;
  EventQueue q;
  Ring<Flight> flights{512};  // land mostly in departure order; the cap is 500
  Ring<EventRecord> events{kMaxEvents + 1};
  Ring<CaptureRecord> cap{kCapMax + 1};
  int64_t capn = 0;
  int64_t seq = 0;
  int nextId = 1;
  int pid = 0;
  std::map<int, Job> jobs;
  int jobn = 0;
  int64_t evn = 0;
  bool ticking = false;
  bool v6t = false;
  int64_t coll = 0;
  std::optional<int64_t> lost;
  Json racks = Json::array();
  bool blackout = false;
  Json cab = Json{{"sites", Json::array()}, {"geo", Json::array()}};
  std::optional<Json> integ;
  std::optional<Json> quote;
  std::mt19937_64 rng{20261222};

  // Bundle key of every link that belongs to a bundle (by link id).
  Derived<std::map<int, std::string>> BUND;
  // A change since spanning tree and bundles were last computed.
  bool treeStale = false;
  uint64_t topoGen = 0;
  // Moves on whenever a routing table may have changed; tables built at an
  // older value are built again.
  uint64_t netGen = 1;
  // Inside advanceTo or stepTarget: nothing edits the configuration by hand
  // while callbacks run, so routing tables may be kept.
  int inRun = 0;

  // Lookup by id, kept in step with devs.
  std::unordered_map<int, DevicePtr> byId;
  LinkIndex linkIx;
};

extern World W;

void recalcSTP();
inline void treeFresh() {
  if (W.treeStale) [[unlikely]] recalcSTP();  // bundles first, inside
}
inline uint64_t topoGen() { return W.topoGen; }
// Configuration, topology, power or a port's state changed: routing tables
// are built again at their next use.
inline void routesStale() { ++W.netGen; }

void resetWorld();
void hook(std::string_view name, HookArg arg = {});
Device* dev(int id);
DevicePtr devPtr(int id);
Device* devByName(std::string_view hostname);

// Port classes: what plugs into a port.
std::string portCls(const Device& d, std::string_view port);
// How each class is described in messages.
const std::string& pclsText(const std::string& cls);

std::string freeName(const std::string& pre);
InterfaceConfig portDef(const Device& d, const std::string& port);
DeviceConfig defaultCfg(const DeviceType& t, const ModelRecord* model);
void ensureCfg(Device& d);
void syncPorts(Device& d);
std::vector<std::string> radiosOf(const Device& d);

// `saved` is a device entry of a project file ({id, type, x, y, cfg}).
Device* addDevice(const std::string& type, double x, double y, const Json* saved = nullptr,
                  const ModelRecord* model = nullptr);
void removeDevice(Device& d);

std::optional<std::string> connectWhy(const Device& a, const std::string& pa, const Device& b,
                                      const std::string& pb, const std::string& media = {});
Link* connect(Device& a, const std::string& pa, Device& b, const std::string& pb,
              const std::string& media = {});
void removeLink(const Link& l);
Link* linkById(int id);
Link* linkOf(const Device& d, std::string_view port);
// The link on the device's i-th port: linkOf for loops over the port list.
Link* linkAt(const Device& d, size_t i);
// linkAt for every port at once: out[i] is the link on the i-th port or nullptr.
void linksOf(const Device& d, std::vector<Link*>& out);
struct Peer {
  Device* dev;
  std::string port;
  Link* link;
};
std::optional<Peer> peerOf(const Device& d, std::string_view port);

std::optional<std::string> renameDev(Device& d, const std::string& name);
void nameSync();

bool powered(const Device& d);
void powerSet(Device& d, bool on, bool fault = false);
void darkSet(Device& d, bool dark);

void cfgChanged(Device& d);
void topoChanged();

// Terminal specifications of the device's type.
std::vector<std::pair<std::string, std::string>> specOf(const Device& d);
std::vector<SpecRow> specRows(const Device& d);
void specApply(Device& d);
void specSet(Device& d, const std::vector<std::pair<std::string, std::string>>& spec);
// A server's hardware choices (`cfg.hw`), normalised; empty for other devices.
SpecValues hwOf(const Device& d);
// Stores the normalised choices, keeping the block's other keys.
void hwSet(Device& d, const SpecValues& hw);

bool canEditPorts(const Device& d);
std::optional<std::string> addPort(Device& d);
bool removePort(Device& d, const std::string& port);

}  // namespace velicora::engine
