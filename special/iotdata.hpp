// The table of connected objects: what each object is, what it measures and
// the few traits that shape its ports and commands. Pure data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velicora::special {

// One measure: [label, unit, base, amplitude, mode]. Mode is empty
// (oscillating around base), "sun" (base times the simulated sun), "on"
// (base while the object is on, else 0) or "grid" (exchange with the grid).
struct IotMeasure {
  std::string label{}, unit{};
  double base = 0, amp = 0;
  std::string mode{};
};

struct IotEntry {
  std::string key{};   // the catalogue type is "iot-" + key
  std::string name{};  // Italian name, the type's brand
  std::string cat{};   // all, acc, casa, edi, cit, fv
  std::string cls{};   // al, al24, sw, lvl, open, ms, ev, vid, kp, mb, lgw
  std::string mark{};  // short mark drawn on the icon
  std::vector<IotMeasure> measures{};
  bool z = false;           // wired alarm terminal "z" towards a panel
  std::optional<int> run{}; // travel seconds of an opening object (iotRun)
  // Levels: range, default and unit. An empty unit is a position (the
  // shutter: apri/chiudi move it to 100 or 0), "%" a percentage, "°C" a
  // set point.
  std::optional<double> lo{}, hi{}, def{};
  std::string unit{};
  bool load = false;  // measures read 0 while off
  bool wifi = false;  // WiFi only: no Ethernet port, no PoE
  bool mb = false;    // Modbus device on an RS485 bus
  bool pv = false;    // part of a photovoltaic plant
};

struct IotCategory {
  std::string key{}, name{};
};

// The 56 entries in catalogue order.
const std::vector<IotEntry>& iotTable();
const IotEntry* iotEntry(std::string_view key);
const std::vector<IotCategory>& iotCategories();
const IotCategory* iotCategory(std::string_view key);

// Travel seconds of an opening object: its own figure, else 5.
int iotRun(const IotEntry& e);

}  // namespace velicora::special
