// The api for the page: JSON operations plus typed fast paths for what the
// view reads every display frame (the clock, the frames in flight) and the
// notifications the engine raised since the last look.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <vector>

#include "api/api.hpp"
#include "api/fast.hpp"

namespace {

using emscripten::val;
namespace api = velicora::api;

std::string call(const std::string& line) { return api::callLine(line); }

// The memory view points straight into the wasm heap, where the vector's storage is soon freed and
// growth can detach the buffer. Calling slice gives the page its own copy, so results stay valid
// after the return.
val numbers(const std::vector<double>& nums) {
  return val(emscripten::typed_memory_view(nums.size(), nums.data())).call<val>("slice");
}

// The numbers cross as one typed array because pushing them singly would cost a call into
// JavaScript for each; the texts have no such form and are pushed one by one.
val flights() {
  auto v = api::flights();
  val protos = val::array();
  for (auto& p : v.protos) protos.call<void>("push", p);
  val out = val::object();
  out.set("nums", numbers(v.nums));
  out.set("protos", protos);
  return out;
}

// The temporary vector lives until the full expression ends, by which time numbers has made its
// copy.
val positions() { return numbers(api::positions()); }

val strings(const std::vector<std::string>& list) {
  val out = val::array();
  for (auto& s : list) out.call<void>("push", s);
  return out;
}

val radioView() {
  auto v = api::radioView();
  val out = val::object();
  out.set("tx", numbers(v.tx));
  out.set("sta", numbers(v.sta));
  out.set("ifn", strings(v.ifn));
  out.set("tech", strings(v.tech));
  return out;
}

val drain() {
  auto p = api::drain();
  val names = val::array();
  for (auto& n : p.names) names.call<void>("push", n);
  // A std::set iterates in ascending order without duplicates, so the page gets sorted, distinct
  // ids.
  auto ids = [](const std::set<int>& s) {
    val a = val::array();
    for (int id : s) a.call<void>("push", id);
    return a;
  };
  val out = val::object();
  out.set("names", names);
  out.set("devs", ids(p.devs));
  out.set("links", ids(p.links));
  out.set("notes", ids(p.notes));
  return out;
}

}  // namespace

// These strings are the names the page calls on Module, so renaming one breaks its callers. The
// wrappers above serve results that must be rebuilt as JavaScript values; the other functions are
// bound directly.
EMSCRIPTEN_BINDINGS(velicora) {
  emscripten::function("call", &call);
  emscripten::function("clock", &api::clockNow);
  emscripten::function("flightCount", &api::flightCount);
  emscripten::function("eventCount", &api::eventCount);
  emscripten::function("hasOp", &api::hasOp);
  emscripten::function("realTime", &api::realTime);
  emscripten::function("flights", &flights);
  emscripten::function("positions", &positions);
  emscripten::function("radioView", &radioView);
  emscripten::function("listen", &api::listen);
  emscripten::function("drain", &drain);
}
