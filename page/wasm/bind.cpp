// The api for the page: JSON operations plus typed fast paths for what the
// view reads every display frame.
#include <emscripten/bind.h>

#include "api/api.hpp"
#include "engine/world.hpp"

namespace {

std::string call(const std::string& line) { return velicora::api::callLine(line); }
double clockNow() { return velicora::engine::W.t; }
int flightCount() { return int(velicora::engine::W.flights.size()); }

}  // namespace

EMSCRIPTEN_BINDINGS(velicora) {
  emscripten::function("call", &call);
  emscripten::function("clock", &clockNow);
  emscripten::function("flightCount", &flightCount);
}
