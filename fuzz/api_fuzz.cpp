// Any line given to the api: an answer, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/api.hpp"
#include "engine/world.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    velicora::engine::resetWorld();
    return true;
  }();
  (void)once;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Several requests per input, one per line, so sequences are explored.
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    velicora::api::callLine(text.substr(start, nl - start));
    start = nl + 1;
  }
  // Keep the world small between inputs.
  if (velicora::engine::W.devs.size() > 64) velicora::engine::resetWorld();
  return 0;
}
