// Power over Ethernet: the power source of a powered device and the PoE
// service of a managed switch, and their defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/catalogue.hpp"

#include "engine/fields.hpp"

namespace velicora::engine {

struct Device;

inline constexpr std::string_view kPwrSources[] = {"local", "poe"};
inline constexpr std::string_view kPoeStds[] = {"af", "at", "bt"};

// The field that says where a powered device takes its power from.
inline constexpr Field kPwrField{.choices = kPwrSources};

struct PoeCfg {
  bool on = false;
  double budget = 370;
  std::string std = "at";
  Json extra;
  KeyOrder order;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("budget", budget, Clamp{0, 1e6});
    v("std", std, Field{.choices = kPoeStds});
  }
};

// The powered-device data of a device: its model's, else its type's.
std::optional<PdSpec> pdOf(const Device& d);

// `pwr` where the type (or model) can be powered either way, removed
// elsewhere; `poe` on managed switches that are not PoE appliances.
void poeDefaults(Device& d);

}  // namespace velicora::engine
