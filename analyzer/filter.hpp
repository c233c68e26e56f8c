// The display-filter language: a text compiled once, then tested against
// the fields of each frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/fields.hpp"

namespace velicora::analyzer {

enum class Op : uint8_t { eq, ne, gt, lt, ge, le, contains };

struct FilterValue {
  enum Kind : uint8_t { num, str, flag, net } k = str;
  double n = 0;
  std::string s;  // the text as written (lower case for comparisons)
  bool b = false;
  uint32_t addr = 0;  // a network: its address, masked
  int len = 32;
};

struct FilterNode {
  enum Kind : uint8_t { all, any, no, has, cmp } k = has;
  std::vector<int> kids;  // all (and), any (or), no (not)
  uint16_t field = 0;
  Op op = Op::eq;
  FilterValue v;
};

struct Filter {
  bool empty = true;  // lets every frame through
  std::vector<FilterNode> nodes;
  int root = -1;
};

struct Compiled {
  std::optional<Filter> filter;  // none when the text has an error
  std::string error;
};

Compiled compile(std::string_view text);
bool passes(const Filter& f, const FieldSet& fs);

}  // namespace velicora::analyzer
