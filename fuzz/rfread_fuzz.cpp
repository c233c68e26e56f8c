// libFuzzer target for the JSON reader and the project-file reader: any
// bytes give a value or a message, and whatever is read writes back to a
// text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "project/file.hpp"
#include "base/jsontext.hpp"

using namespace velicora::project;
using namespace velicora::base;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const JsonRead r = readJson(text);
  if (r.ok()) {
    const std::string c = canon(r.value);
    const JsonRead again = readJson(writeIndented(r.value));
    if (!again.ok() || canon(again.value) != c) std::abort();
    if (canon(readJson(c).value) != c) std::abort();  // the canonical text is a fixed point
  } else if (r.error.empty() || !r.value.is_null()) {
    std::abort();
  }

  const ReadResult f = rfRead(text, "fuzz.velicora");
  if (f.ok() == !f.err.empty()) std::abort();
  if (f.ok()) {
    if (f.kind != "progetto" && f.kind != "cablaggio") std::abort();
    // Saving what was read gives a file that reads back unaltered.
    const ReadResult back = rfRead(rfMake(f.kind, f.body, "2026-01-01T00:00:00.000Z"), "");
    if (!back.ok() || back.altered) std::abort();
  }
  return 0;
}
