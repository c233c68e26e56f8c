#pragma once
// The JSON text rules of the program: the number format, a reader that
// accepts what a browser's JSON.parse accepts, the canonical form and the
// writers.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/num.hpp"

namespace velicora::base {


// Nesting deeper than this is refused instead of exhausting the stack.
inline constexpr int kJsonMaxDepth = 512;

struct JsonRead {
  Json value;         // null when the text was refused
  std::string error;  // empty on success, else an Italian description
  std::size_t at = 0; // byte offset of the fault
  bool ok() const { return error.empty(); }
};

// Reads one JSON text. Never throws. Every number is read as a double, as
// the browser does, and kept as an integer when it is one (so 1.0 and 1 are
// the same value); lone surrogate escapes are kept as WTF-8; bytes that are
// not UTF-8 inside strings read as U+FFFD.
JsonRead readJson(std::string_view text);

// A JSON string literal with the escaping of JSON.stringify.
std::string jsonQuote(std::string_view s);

// The canonical text: keys sorted by UTF-16 code units, no spaces, absent
// (discarded) members skipped, numbers through jsNum, NaN and infinities as
// null.
std::string canon(const Json& v);

// JSON.stringify(v): no spaces, keys in the tree's order.
std::string writeCompact(const Json& v);
// JSON.stringify(v, null, 1): the layout of the project file.
std::string writeIndented(const Json& v);

}  // namespace velicora::base
