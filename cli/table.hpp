// A dialect's command table: rows of modes, pattern, handler and help, tried
// in order by the abbreviation matcher. The order is behaviour: the first row
// that matches and accepts the line wins (`e` is `end` because `end` comes
// before `exit`).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/util.hpp"

namespace velicora::cli {

// How a row takes a leading `no` (typed in full, stripped before matching).
enum class No : uint8_t { plain, both, only };

template <class Ctx>
struct Row {
  uint32_t modes;            // one bit per mode of the dialect
  std::string_view pattern;  // for M: keywords, <x>, <*>
  // The captured words; false lets the search go on (a bad address, a row
  // for another kind of device), so the line may end in the refusal.
  bool (*run)(Ctx&, const std::vector<std::string>& caps);
  std::string_view help;  // the words of the help text that document the row
  No no = No::plain;
};

// Which rows of the mode: all, only those of that mode alone, or only those
// it shares with others (the global rows seen from a sub-mode).
enum class Pick : uint8_t { all, own, shared };

// The first row of the mode that matches and accepts the words.
template <class Ctx>
bool dispatch(std::span<const Row<Ctx>> rows, uint32_t mode, bool neg, const std::vector<std::string>& words,
              Ctx& c, Pick pick = Pick::all) {
  for (auto& r : rows) {
    if (!(r.modes & mode)) continue;
    if (pick != Pick::all && (r.modes == mode) != (pick == Pick::own)) continue;
    if (neg ? r.no == No::plain : r.no == No::only) continue;
    if (auto caps = M(words, r.pattern))
      if (r.run(c, *caps)) return true;
  }
  return false;
}

}  // namespace velicora::cli
