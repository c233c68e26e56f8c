// Packet filtering and address translation: the configuration of access
// lists, the firewall and NAT with their defaults, the run-time tables, and
// the checks the IPv4 path calls.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/fields.hpp"
#include "engine/proto/ipproto.hpp"

namespace velicora::engine {

struct Device;

// Access lists of routers and managed switches. The dialects' commands read
// the lists and their rules (older files key the lists by name).
struct AclCfg {
  Json lists = Json::array();
  Json bind = Json::object();  // interface → list per direction
  Json extra;
  KeyOrder order;
  template <class V>
  void fields(V& v) {
    v("lists", lists);
    v("bind", bind);
  }
};

// The firewall of firewall appliances: default action, rules, zones.
inline constexpr std::string_view kFwDefs[] = {"allow", "deny"};

struct FwCfg {
  std::string def = "allow";
  Json rules = Json::array();
  Json zones = Json::object();
  std::optional<bool> strict;    // zone-based model of real firewalls
  std::optional<Json> bind;      // interface → access-list name (dialects)
  std::optional<bool> disabled;  // passes everything
  Json extra;
  KeyOrder order;
  template <class V>
  void fields(V& v) {
    v("def", def, Field{.choices = kFwDefs});
    v("rules", rules);
    v("zones", zones);
    v("strict", strict);
    v("bind", bind);
    v("disabled", disabled);
  }
};

// Address translation of routers. `out` names the outside interfaces; the
// other members keep the shapes the dialects give them.
struct NatCfg {
  std::vector<std::string> out;
  Json fwd = Json::array();
  Json stat = Json::array();
  Json ins = Json::array();
  Json pool;  // null: none
  Json acl;   // null: none
  Json pools = Json::object();
  Json mode;  // null: none
  Json extra;
  KeyOrder order;
  template <class V>
  void fields(V& v) {
    v("out", out);
    v("fwd", fwd);
    v("stat", stat);
    v("ins", ins);
    v("pool", pool);
    v("acl", acl);
    v("pools", pools);
    v("mode", mode);
  }
};

// Access lists for routers and managed switches, the firewall for firewalls
// (and its zones wherever it exists), NAT for routers. Each also normalises
// what a file gave: entries that cannot mean anything are dropped, numbers
// clamped, the rest kept as written.
void aclDefaults(Device& d);
void fwDefaults(Device& d);
void natDefaults(Device& d);

// ---- run-time tables ----

constexpr double kFwLife = 60000;          // a conversation, after its last packet
constexpr size_t kNatMax = 3000;           // port translations before the table empties
constexpr double kNatPoolIdle = 86400000;  // a pool address idle this long may be reused
constexpr int kNatPoolMax = 254;

// One translation: a port (or echo id) entry, or a pool address entry.
struct NatEntry {
  IpProto proto = IpProto::icmp;
  uint32_t ip = 0;  // inside address
  int port = 0;     // inside port or echo id
  int pub = 0;      // public port or id
  uint32_t pubIp = 0;  // pool entries: the public address
  double t0 = 0, t = 0;
  int64_t n = 0;
};
using NatPtr = std::shared_ptr<NatEntry>;

struct NatKey {
  IpProto proto;
  uint32_t ip;
  int port;
  auto operator<=>(const NatKey&) const = default;
};

struct NatTables {
  std::map<NatKey, NatPtr> out;                   // (proto, inside address, port)
  std::map<std::pair<IpProto, int>, NatPtr> in;   // (proto, public port)
  int next = 0;
  std::map<uint32_t, NatPtr> dyn, dynIn;          // pool: inside → entry, public → entry
  int64_t fail = 0;
};

// The rules and lists read once per configuration (see filtCache).
struct FiltCache;

// ---- the checks on the IPv4 path ----

struct IpPacket;
using PktPtr = std::shared_ptr<const IpPacket>;

struct FwVerdict {
  bool ok = true;
  int ri = -1;  // the deciding rule, -1 when none
  std::string why;
};
FwVerdict fwVerdict(const Device& d, const IpPacket& p, const std::string& inIf,
                    const std::optional<std::string>& outIf);
// With its effects (hits, the conversation memory): null passes, else the drop text.
std::optional<std::string> fwCheck(Device& d, const IpPacket& p, const std::string& inIf,
                                   const std::optional<std::string>& outIf);
// The conversation key of a packet, and the same with the two ends swapped.
std::string fwKey(const IpPacket& p, bool reverse = false);

// dir "in" or "out".
std::optional<std::string> aclCheck(Device& d, const std::string& ifn, const char* dir, const IpPacket& p);

// Outbound translation for a forwarded packet leaving by outIf: the packet
// to send (maybe the same), or none with `why` set.
PktPtr natOut(Device& d, const PktPtr& p, const std::string& inIf, const std::string& outIf, std::string& why);
// Inbound translation on interface ifn: the packet to go on with, or none
// with `why` set (an owned address without a translation).
PktPtr natIn(Device& d, const std::string& ifn, const PktPtr& p, std::string& why);
// A static public address or one of the pool.
bool natOwns(const Device& d, uint32_t ip);
// natOwns, for an ARP question on an outside interface.
bool natOwnsOn(const Device& d, const std::string& ifn, uint32_t ip);
void natClear(Device& d);
bool natAclOk(const Device& d, const IpPacket& p);
bool natOutside(const Device& d, const std::string& ifn);

// Carrier-grade translation (cfg.cgn): a packet of the shared space that
// comes from outside the customer network is refused.
std::optional<std::string> cgnCheck(Device& d, const std::string& ifn, const IpPacket& p);
bool cgnOn(const Device& d);
bool isShared(uint32_t ip);  // 100.64.0.0/10

// ---- layer-3 switching ----

bool canL3(const Device& d);
// Why a VLAN interface cannot be added (the id, the model); null when it can.
std::optional<std::string> sviWhy(const Device& d, int vlan);
// Creates VLAN interface "Vlan<id>" (and the VLAN); null or the refusal.
std::optional<std::string> addSvi(Device& d, int vlan);
// The state the panel shows: "spenta", "attiva", "nessuna porta attiva nella VLAN".
std::string sviState(const Device& d, const std::string& ifn);

}  // namespace velicora::engine
