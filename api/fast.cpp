/*
 * Copies parts of the engine's global world W into flat vectors, and gathers engine notifications
 * until the front end asks for them. The hooks set by listen() fill one static Pending, which
 * drain() hands over and leaves empty, so listen() has to run before drain() can report anything.
 */
#include "api/fast.hpp"

#include "api/api.hpp"
#include "api/page_ops.hpp"
#include "cli/term.hpp"
#include "engine/physical.hpp"
#include "engine/radio.hpp"
#include "engine/world.hpp"

namespace velicora::api {

using engine::W;

double clockNow() { return W.t; }
int flightCount() { return int(W.flights.size()); }
double eventCount() { return double(W.evn); }

int realTime(double ms) { return int(cli::scriptTick(ms)); }

bool hasOp(const std::string& name) { return opNamed(name) != nullptr; }

FlightView flights() {
  FlightView v;
  v.nums.reserve(W.flights.size() * 6);
  v.protos.reserve(W.flights.size());
  for (auto& f : W.flights) {
    // ctok may be null, so it is tested first; such a frame counts as not spoilt.
    bool spoilt = f.fr.ctok && f.fr.ctok->bad;
    v.nums.insert(v.nums.end(), {double(f.id), double(f.from), double(f.to), f.t0, f.t1, spoilt ? 1.0 : 0.0});
    v.protos.emplace_back(engine::protoOf(f.fr));
  }
  return v;
}

std::vector<double> positions() {
  std::vector<double> nums;
  nums.reserve(W.devs.size() * 3);
  for (auto& d : W.devs) nums.insert(nums.end(), {double(d->id), d->x, d->y});
  return nums;
}

RadioView radioView() {
  RadioView v;
  for (auto& p : W.devs) {
    const engine::Device& d = *p;
    if (engine::isTransmitter(d)) {
      v.tx.insert(v.tx.end(), {double(d.id), engine::radioRange(d), d.typ().radio == "wifi" ? 1.0 : 2.0,
                               engine::radioOn(d, "radio") ? 1.0 : 0.0});
      continue;
    }
    for (auto& [name, ic] : d.cfg.ifs) {
      // A skipped interface adds to none of the vectors, which keeps them in step: station i
      // starts at sta[7 * i] and its name is ifn[i].
      if (!ic.radio || name == "radio") continue;
      bool wifi = *ic.radio == "wifi";
      // With no transmitter t is null, and the id, steps and dBm are all sent as 0.
      engine::Device* t = engine::assocOf(d, name);
      double sig = engine::assocSig(d, name);
      v.sta.insert(v.sta.end(), {double(d.id), wifi ? 1.0 : 2.0, engine::radioOn(d, name) ? 1.0 : 0.0,
                                 t ? double(t->id) : 0.0, t ? double(engine::sigSteps(wifi, sig)) : 0.0,
                                 d.cfg.rb && d.cfg.rb->dbm ? 1.0 : 0.0, t ? double(engine::sigDbm(wifi, sig)) : 0.0});
      v.ifn.push_back(name);
      v.tech.push_back(engine::ratOf(d, name));
    }
  }
  return v;
}

namespace {
Pending& waiting() {
  static Pending p;  // the front end's, outlives resets of the world
  return p;
}
}  // namespace

void listen() {
  recordsForget();
  static const char* kNames[] = {"change", "event", "dyn", "iot", "ctl", "gw", "rack",
                                 "lns",    "mqtt",  "nvr", "voip", "term"};
  for (const char* n : kNames) {
    std::string name = n;
    // The name is captured by value because the loop's string is gone when the hook fires.
    W.hooks[name] = [name](const engine::HookArg& a) {
      auto& p = waiting();
      p.names.insert(name);
      if (a.dev) p.devs.insert(a.dev->id);
    };
  }
}

Pending drain() {
  // Emptied in the same step as it is read, so nothing is reported twice. However many "change"
  // notifications came in, the records are compared once.
  Pending p = std::exchange(waiting(), Pending{});
  if (p.names.count("change")) {
    auto c = recordsChanged();
    p.devs.merge(c.devs);
    p.links = std::move(c.links);
    p.notes = std::move(c.notes);
  }
  return p;
}

}  // namespace velicora::api
