// Packet filtering and address translation: the configuration of access
// lists, the firewall and NAT, and their defaults.
#pragma once

#include <string>
#include <vector>

#include "engine/fields.hpp"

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
struct FwCfg {
  std::string def = "allow";
  Json rules = Json::array();
  Json zones = Json::object();
  Json extra;
  KeyOrder order;
  template <class V>
  void fields(V& v) {
    v("def", def);
    v("rules", rules);
    v("zones", zones);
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
// (and its zones wherever it exists), NAT for routers.
void aclDefaults(Device& d);
void fwDefaults(Device& d);
void natDefaults(Device& d);

// ---- layer-3 switching ----

bool canL3(const Device& d);
// Why a VLAN interface cannot be added (the id, the model); null when it can.
std::optional<std::string> sviWhy(const Device& d, int vlan);
// Creates VLAN interface "Vlan<id>" (and the VLAN); null or the refusal.
std::optional<std::string> addSvi(Device& d, int vlan);

}  // namespace velicora::engine
