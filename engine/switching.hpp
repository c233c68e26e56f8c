// Layer-2 switching: VLAN membership, learning and flooding, spanning tree,
// link bundles and port security, for every switch-kind device that is not
// a hub (the hub's repeater is in physical).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/world.hpp"

namespace velicora::engine {

// ---- labels ----

struct Label {
  const char* key;
  const char* text;
};
constexpr Label CHMODE[] = {
    {"on", "on (statico)"},
    {"active", "active (LACP)"},
    {"passive", "passive (LACP)"},
};
constexpr Label PSECV[] = {
    {"shutdown", "spegni la porta (shutdown)"},
    {"restrict", "scarta e conta (restrict)"},
    {"protect", "scarta in silenzio (protect)"},
};
// The label of `key` in one of the tables above, or the key itself.
template <size_t N>
std::string labelOf(const Label (&table)[N], const std::string& key) {
  for (auto& l : table)
    if (key == l.key) return l.text;
  return key;
}

constexpr int kStpDefaultPrio = 32768;
constexpr int kStpSilentPrio = 65536;  // devices that do not speak spanning tree

// ---- VLAN membership ----

bool carries(const InterfaceConfig& pc, int vid);
bool egressTag(const InterfaceConfig& pc, int vid);
// The name of a VLAN nobody named: VLAN and four digits (VLAN0010).
std::string vlanDefName(int vid);
// Adds the VLAN under that name when the database lacks it; true when added.
bool vlanEnsure(DeviceConfig& cfg, int vid);

// ---- forwarding ----

void swRx(Device& d, const std::string& port, const Frame& fr, Device* from);

// ---- routed VLAN interfaces ----

std::optional<std::string> sviName(const Device& d, int vid);
Mac sviMac(const Device& d);
bool sviUp(const Device& d, const InterfaceConfig& svi);
// Sends a frame of a routed VLAN interface: through the port that learned
// the destination, else through every port of the VLAN, once per bundle.
bool sviXmit(Device& d, int vid, const Frame& fr);

// ---- spanning tree ----

void recalcSTP();
bool stpCan(const Device& d);
int stpPrio(const Device& d);
std::string stpMac(const Device& d);
// Cost of a port; `n` is the number of links of its bundle (1 without one).
int stpCost(const Device& d, const std::string& port, int n);
// Priority with five digits, "/", the bridge address: lower wins as text.
std::string stpBid(const Device& d);

// ---- link bundles ----

void recalcChan();
bool chanOk(const std::string& m1, const std::string& m2);
std::string chanPick(const Device& d, const ChanBundle& b, const Frame& fr);

struct ChanPortInfo {
  std::string port;
  bool in = false;
  std::string why;  // empty when in the bundle
};
struct ChanGroupInfo {
  int id = 0;
  std::string mode;
  std::vector<ChanPortInfo> ports;
  bool up = false;
};
std::vector<ChanGroupInfo> chanInfo(const Device& d);

// ---- port security ----

// Null when the address may pass, else the drop text.
std::optional<std::string> psecCheck(Device& d, const std::string& port, const Mac& mac);

struct PsecInfo {
  int max = 1;
  std::string viol;  // the violation mode
  bool sticky = false;
  int stat = 0;      // violations counted
  std::vector<std::string> dyn;
  int count = 0;     // configured plus learned
  std::string last;
  bool errdis = false;
};
std::optional<PsecInfo> psecInfo(const Device& d, const std::string& port);
void psecReset(Device& d, const std::string& port);
// A cable going: its two ports forget what they learned.
void psecUnplugged(const Link& l);
// At a configuration change: a port whose port security is now off is no
// longer err-disabled.
void psecSync(Device& d);

}  // namespace velicora::engine
