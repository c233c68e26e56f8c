// Lab goals: what an exercise asks of the network, stated by the teacher
// inside the project (`W.goals`) and judged by the engine.
//
// A goal is a record {"kind", "text", ...parameters}. Each kind has one row
// in `goalKinds()`: its parameters (which the page turns into pickers) and
// its judge. Kinds that only read the world are judged on the world as it
// stands; kinds that send traffic (`probe`) are judged in a world of their
// own, so the student's capture, events and terminals stay as they are.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/world.hpp"

namespace velicora::engine {

// What a parameter holds, and so which picker the page offers.
enum class GoalArg : uint8_t {
  dev,     // a device name
  ifn,     // an interface of the goal's device
  port,    // a physical port of the goal's device
  net,     // a network, "192.168.10.0/24"
  target,  // an address, or the name of a device on the table
  peer,    // another device name
  vlan,    // a VLAN number
  via,     // how a route is learned: "", "rip", "ospf"
  flag,    // true or false
  text,    // free text
  ip,      // an IPv4 address
  tcpPort, // a TCP or UDP port number
  url,     // a web address, "http://server/pagina"
  proto,   // "tcp", "udp" or "icmp"
};

struct GoalParam {
  std::string_view key;
  std::string_view label;
  GoalArg arg;
  bool optional = false;
};

struct GoalResult {
  bool met = false;
  std::string why;  // empty when met
};

struct GoalKind {
  std::string_view key;
  std::string_view label;
  std::span<const GoalParam> params;
  bool probe = false;
  // Judges a goal that passed goalWhy. Probes may run the clock.
  GoalResult (*judge)(const Json& goal);
  // The text shown when the teacher wrote none.
  std::string (*text)(const Json& goal);
};

std::span<const GoalKind> goalKinds();
const GoalKind* goalKind(std::string_view key);

// Why a goal cannot be stored as given; none when it can. The goal is
// written back normalised into `out`.
std::optional<std::string> goalWhy(const Json& goal, Json& out);
// The text the student sees.
std::string goalText(const Json& goal);
// Whether judging needs traffic in a world of its own.
bool goalProbes(const Json& goal);
// Judges one goal in the current world. A goal this build cannot read (an
// unknown kind, missing parameters) is not met, with the reason.
GoalResult goalJudge(const Json& goal);

// Runs `fn` in an empty world of its own; afterwards the current world is
// back exactly as it was, whatever `fn` did.
void aside(const std::function<void()>& fn);

// How long a freshly loaded world runs before goals are judged: DHCP
// clients get their addresses, routing protocols converge.
constexpr double kGoalSettle = 30000;

}  // namespace velicora::engine
