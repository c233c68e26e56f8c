// Every interpreter of the registry.
#pragma once

#include <string_view>

#include "cli/term.hpp"

namespace velicora::cli {

extern const Dialect HOSTSH;  // PCs and servers
extern const Dialect IOS;     // Cisco
extern const Dialect JUN;     // Juniper
extern const Dialect VRP;     // Huawei
extern const Dialect ROS;     // MikroTik

// Registered with their prompts; commands beyond help are not simulated.
extern const Dialect AOS, AOSCX, ZYN, ZLD, ASA, FORTI, PANOS, PFSENSE, SFOS, FIREWARE;

// The trimmed line ends with "?": the dialects print their whole help.
bool helpAsked(std::string_view line);

// The brand-style server shell (`cisco`, `huawei`, `juniper`, `mikrotik`,
// `zyxel`, `aruba`); nullptr for another brand.
const Dialect* srvcliFor(std::string_view brand);

}  // namespace velicora::cli
