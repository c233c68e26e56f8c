// The api for the page: JSON operations plus typed fast paths for what the
// view reads every display frame (the clock, the frames in flight) and the
// notifications the engine raised since the last look.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <set>
#include <string>
#include <vector>

#include "api/api.hpp"
#include "engine/physical.hpp"
#include "engine/world.hpp"

namespace {

using emscripten::val;
using velicora::engine::W;

std::string call(const std::string& line) { return velicora::api::callLine(line); }
double clockNow() { return W.t; }
int flightCount() { return int(W.flights.size()); }
double eventCount() { return double(W.evn); }

bool hasOp(const std::string& name) {
  for (auto& op : velicora::api::ops())
    if (name == op.name) return true;
  return false;
}

// Frames in flight, six numbers each (id, from, to, t0, t1, 1 when spoilt by
// a collision), and their protocol labels in the same order.
val flights() {
  std::vector<double> nums;
  nums.reserve(W.flights.size() * 6);
  val protos = val::array();
  for (auto& f : W.flights) {
    bool spoilt = f.fr.ctok && f.fr.ctok->bad;
    nums.insert(nums.end(), {double(f.id), double(f.from), double(f.to), f.t0, f.t1, spoilt ? 1.0 : 0.0});
    protos.call<void>("push", velicora::engine::protoOf(f.fr));
  }
  val out = val::object();
  out.set("nums", val(emscripten::typed_memory_view(nums.size(), nums.data())).call<val>("slice"));
  out.set("protos", protos);
  return out;
}

// Device positions (id, x, y) in table order, for hit tests and drawing.
val positions() {
  std::vector<double> nums;
  nums.reserve(W.devs.size() * 3);
  for (auto& d : W.devs) nums.insert(nums.end(), {double(d->id), d->x, d->y});
  return val(emscripten::typed_memory_view(nums.size(), nums.data())).call<val>("slice");
}

// Notifications wait here between two looks of the page; the set is the
// page's, not the world's, so a reset of the world does not lose them.
struct Pending {
  std::set<std::string> names;
  std::set<int> devs;
};
Pending& pending() {
  static Pending p;
  return p;
}

void listen() {
  static const char* kNames[] = {"change", "event", "dyn", "iot", "ctl", "gw", "rack",
                                 "lns",    "mqtt",  "nvr", "voip", "term"};
  for (const char* n : kNames) {
    std::string name = n;
    W.hooks[name] = [name](const velicora::engine::HookArg& a) {
      auto& p = pending();
      p.names.insert(name);
      if (a.dev) p.devs.insert(a.dev->id);
    };
  }
}

val drain() {
  auto& p = pending();
  val names = val::array(), devs = val::array();
  for (auto& n : p.names) names.call<void>("push", n);
  for (int d : p.devs) devs.call<void>("push", d);
  p.names.clear();
  p.devs.clear();
  val out = val::object();
  out.set("names", names);
  out.set("devs", devs);
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(velicora) {
  emscripten::function("call", &call);
  emscripten::function("clock", &clockNow);
  emscripten::function("flightCount", &flightCount);
  emscripten::function("eventCount", &eventCount);
  emscripten::function("hasOp", &hasOp);
  emscripten::function("flights", &flights);
  emscripten::function("positions", &positions);
  emscripten::function("listen", &listen);
  emscripten::function("drain", &drain);
}
