// Ping and traceroute as the terminals print them, in five vendor styles.
// The engine reports one record per probe or hop; these functions turn the
// records into text and know nothing of how they were obtained.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/addr.hpp"

namespace velicora::cli {

struct Term;

// One probe: a reply {seq, ok, from, ttl, ms} or a failure {seq, err, from,
// ms} with err "timeout", "noroute", "ttl" (time exceeded) or "unreach".
struct PingReply {
  int seq = 0;  // from 1
  bool ok = false;
  engine::Ip from;
  int ttl = 0;
  int ms = 0;
  std::string err;
};

struct PingDone {
  int sent = 0, recv = 0;
};

// One hop: {hop, from, ms} (unreach when it answered unreachable) or
// {hop, timeout}.
struct TraceHop {
  int hop = 0;
  engine::Ip from;
  int ms = 0;
  bool unreach = false;
  bool timeout = false;
};

// What a style's builders see: the target as typed, the name the user typed
// (empty for an address) and the reply times so far.
struct PingCtx {
  std::string ip;
  std::string name;
  int count = 0;
  std::vector<int> times;
};

struct PingStyle {
  int n;  // default number of probes
  std::string (*head)(const PingCtx&);
  std::string (*line)(const PingCtx&, const PingReply&);
  std::string (*tail)(const PingCtx&, const PingDone&);
};

// Styles "cisco", "unix", "ros", "vrp", "win"; nullptr for any other key.
const PingStyle* PF(std::string_view style);

// The text of one ping, piece by piece as the results arrive.
class PingOut {
 public:
  // count 0 takes the style's default.
  PingOut(const PingStyle& st, std::string ip, std::string name = {}, int count = 0);
  int count() const { return c_.count; }
  std::string head() const { return st_.head(c_); }
  std::string reply(const PingReply& r);
  std::string done(const PingDone& d) const { return st_.tail(c_, d); }

 private:
  const PingStyle& st_;
  PingCtx c_;
};

// Traceroute: "win", "cisco", or any other key for the Unix form.
std::string traceHead(std::string_view style, std::string_view ip, std::string_view name = {});
std::string traceLine(std::string_view style, const TraceHop& h);
std::string traceEnd(std::string_view style);

// Runs the engine's ping from the terminal's device and prints as results
// arrive, the terminal busy meanwhile (Ctrl+C cancels). False when `addr` is
// not a dotted address, so that the dialect prints its own error. `name` is
// the name the user typed, shown by the `win` style.
bool cliPing(Term& t, std::string_view addr, std::string_view style, int count = 0, std::string_view name = {});
bool cliTrace(Term& t, std::string_view addr, std::string_view style, std::string_view name = {});

}  // namespace velicora::cli
