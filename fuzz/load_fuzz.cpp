// Any text opened as a project: a message or a loaded table, never a crash;
// after one save and load the record is a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/world.hpp"
#include "base/jsontext.hpp"
#include "project/serial.hpp"

using namespace velicora::project;
using namespace velicora::base;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velicora::engine::resetWorld();
  auto r = rfOpen(text, "fuzz.velicora", true, "2026-01-01T00:00:00.000Z", 0);
  if (!r.err.empty() || r.kind != "progetto") return 0;
  velicora::engine::advanceTo(2000);  // let start-up traffic run
  if (load(serialize())) std::abort();
  Json once = serialize();
  if (load(once)) std::abort();
  if (canon(serialize()) != canon(once)) std::abort();
  return 0;
}
