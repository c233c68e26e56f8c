// Parsing and model helpers shared by every dialect: words and the
// abbreviation matcher, interface names, VLAN lists, routes, masks, padding,
// dynamic routing and tunnels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/num.hpp"
#include "engine/world.hpp"

namespace velicora::cli {

using engine::Ip;
using engine::Json;

// Trimmed, split on runs of white space, no empty words.
std::vector<std::string> toks(std::string_view line);
// ASCII lower case (keywords, options).
std::string lc(std::string_view s);
bool isBlankLine(std::string_view line);
std::string trim(std::string_view s);

// The abbreviation matcher. The pattern is keywords (lower case) and
// placeholders: `<*>` takes every remaining word (at least one) and ends the
// match; `<x>` takes one word as typed; a keyword matches any prefix of
// itself. Without `<*>` the word count must equal the pattern's length.
std::optional<std::vector<std::string>> M(const std::vector<std::string>& words, std::string_view pattern);

// Interface names: "g0/1", "gi 0/1" and "GigabitEthernet0/1" all name
// GigabitEthernet0/1. The first match in interface order wins.
std::optional<std::string> resolveIf(const engine::DeviceConfig& cfg, std::string_view typed);
// resolveIf, and on routers `<port>.<n>` creates that subinterface.
std::optional<std::string> ifGet(engine::Device& d, std::string_view typed);

bool vlanOk(long long n);
// "10,20-30": numbers and ascending ranges up to 4094. A number already
// listed is not repeated, so the list stays small whatever is typed.
std::optional<std::vector<int>> parseList(std::string_view text);
// "10 20 to 30": valid VLANs and ascending ranges `a to b`.
std::optional<std::vector<int>> parseHwList(std::string_view text);
// Sorted, without duplicates, runs as a-b, joined by commas.
std::string compress(std::vector<int> list);
void syncPort(engine::InterfaceConfig& port, int defNative);

void addRoute(engine::DeviceConfig& cfg, uint32_t net, int len, uint32_t gw);
bool delRoute(engine::DeviceConfig& cfg, uint32_t net, int len, Ip gw = std::nullopt);

// A one- or two-digit length up to 32, or a contiguous dotted mask.
std::optional<int> maskOrLen(std::string_view text);
// 0200.5e00.0101 with "." as separator.
std::string macFmt(const engine::Mac& mac, std::string_view sep);
std::string shortIf(std::string_view name);
std::string geIf(std::string_view name);

// Fields padded with spaces in UTF-16 units; never cut.
std::string pad(std::string_view v, size_t width);
std::string pad(long long v, size_t width);
std::string lpad(std::string_view v, size_t width);
std::string lpad(long long v, size_t width);

template <class T>
T clone(const T& x) {
  return x;
}

using base::jsRound;
using base::toFixed;

// 12345678 -> "12.345.678".
std::string dots(long long n);

// ---- dynamic routing and tunnels ----

// The shared configuration operations of dynamic routing belong to the
// engine; the dialects call them by these names.
using engine::areaOf;
using engine::classful;
using engine::dynIf;
using engine::dynNet;
using engine::dynOf;
using engine::wild2len;
engine::InterfaceConfig& mkTun(engine::DeviceConfig& cfg, const std::string& name, std::string_view mode = "gre");
bool tunSource(engine::DeviceConfig& cfg, engine::InterfaceConfig& ic, std::string_view text);
std::string tunFrom(const engine::InterfaceConfig& ic);
std::string unitName(std::string_view name);
// Tunnels and VLAN interfaces: their logical state; ports and subinterfaces:
// whether the port's link is up.
bool linkUp(const engine::Device& d, std::string_view name);

}  // namespace velicora::cli
