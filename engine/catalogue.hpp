// The device catalogue: one DeviceType per type key, the terminal
// specifications of end devices, and the port-editing table.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velicora::engine {

// Powered-device data of a type that can take PoE.
struct PdSpec {
  int cls = 0;
  double w = 0;
  std::string def;   // "poe" when the device starts powered over Ethernet
  std::string port;  // the powered port (empty: eth0)
  bool only = false; // PoE is its only supply
};

// Power-sourcing data of a type that supplies PoE.
struct PseSpec {
  std::vector<std::string> ports;
  double budget = 0;
  std::string std;  // "af", "at", "bt"; empty when not given
  bool pass = false;
};

// One row of the catalogue. Empty strings, false and empty lists stand for
// fields that the row does not name.
struct DeviceType {
  std::string key;
  std::string kind;    // "router", "switch", "host"
  std::string vendor;  // dialect key, "none" for no terminal
  std::string brand, os, pre;
  std::vector<std::string> ports;
  bool up = false;                 // routers: initial administrative state of ports
  std::optional<int> ttl;          // absent means 64
  std::vector<std::string> radios; // station radios: "wlan0", "cell0"
  std::string radio;               // "wifi" / "cell": has the radio port "radio"
  std::optional<std::vector<std::string>> l2;
  bool mobile = false, bridge = false, hub = false, modem = false, ont = false;
  bool fw = false, server = false;
  std::string role, srvcli;
  std::string gw;   // "home", "pro"
  std::string cpu;  // internal interface behind an embedded bridge
  std::string sat;  // "orbit", "gs", "term", "phone"
  std::optional<PdSpec> pd;
  std::optional<PseSpec> pse;
  bool poesw = false;
  std::string poebox;  // "inj", "ext", "spl"
  bool rack = false;
  bool printer = false, tv = false, ifp = false, voip = false, dect = false, conf = false;
  bool ata = false, analog = false, gsm = false, sensor = false;
  std::string cam, acam;  // body styles
  bool enc = false, nvr = false, dvr = false, ctl = false, alm = false;
  std::string iot, icat, icls;  // connected objects: IOT key, category, class
};

// A switch with its own configuration (VLANs, spanning tree, port security,
// access lists, routes): not an access point, antenna, modem, hub, bridge or
// satellite device. The one rule that the engine, the api and the page use.
bool isManagedSwitch(const DeviceType& t);

// All 131 types in catalogue order (core rows, specialised rows, objects).
const std::vector<DeviceType>& allTypes();
// Lookup by key; nullptr when the key is not in the catalogue.
const DeviceType* typeOf(std::string_view key);

// A terminal specification entry: a choice is (stored value, shown text).
struct SpecChoice {
  std::string value, shown;
};
struct SpecEntry {
  std::string key, label;
  std::vector<SpecChoice> choices;
  std::string def;  // stored value of the default choice
};
struct SpecOs {
  std::string key, name;
  int ttl;
};

const std::vector<SpecOs>& specOsList();
const SpecOs* specOs(std::string_view key);
// The specification entries of a type, or nullptr when it has none.
const std::vector<SpecEntry>* specEntries(std::string_view type);

// Specification values as (entry key, stored value), in entry order.
using SpecValues = std::vector<std::pair<std::string, std::string>>;

// For every entry of the type, the stored value when it is one of the
// entry's choices, else the default. Empty for types without specifications.
SpecValues specValues(std::string_view type, const SpecValues& stored);

// One line of the device panel.
struct SpecRow {
  std::string label, shown, key;
};
std::vector<SpecRow> specRowsOf(std::string_view type, const SpecValues& values);

// Server hardware (`cfg.hw`): processor, memory and disks, chosen when a
// server is placed. Stored values are model keys ("xeon-e", "32", "ssd-1t").
const std::vector<SpecEntry>& hwEntries();
// For every hardware entry, the stored value when it is a choice, else the default.
SpecValues hwValues(const SpecValues& stored);

// Radio interfaces of a device: the model's radios (when given) or the
// type's, then the WiFi card and mobile network choices of the specification.
std::vector<std::string> radiosFor(const DeviceType& t, const std::vector<std::string>* modelRadios,
                                   const SpecValues* spec);
// Initial TTL: the chosen operating system's when the type has one among its
// specifications, else the type's, else 64.
int ttlFor(const DeviceType& t, const SpecValues* spec);

// What plugs into a port of a type: "sat", "tel", "bnc", "zone", "rs485" or
// "rj". Depends only on the type and the port name.
std::string_view portClass(const DeviceType& t, std::string_view port);

// Every field that the type's row names, plus `key` and `spec`, for the api.
nlohmann::ordered_json typeJson(const DeviceType& t);

// The palette: its groups in order, the group of each type, the name shown
// for a type ("Router Cisco": the kind too for the vendor rows) and the
// short kind shown beside it ("router", "livello 2", "server", "host").
struct PaletteGroup {
  std::string_view key, name;
};
const std::vector<PaletteGroup>& paletteGroups();
std::string_view paletteGroup(const DeviceType& t);
std::string paletteName(const DeviceType& t);
std::string_view kindName(const DeviceType& t);

// Port editing: name prefix and first number of the types that allow it.
struct NewPortRule {
  std::string prefix;
  int first;
};
const NewPortRule* newPortRule(std::string_view type);
constexpr size_t kMaxPorts = 48;
// The name a new port would get: the first free number from the rule's
// start. None when the type cannot edit its ports or already has 48.
std::optional<std::string> nextPortName(std::string_view type, const std::vector<std::string>& ports);

}  // namespace velicora::engine
