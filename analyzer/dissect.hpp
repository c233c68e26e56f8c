// A capture record as exact bytes, its field tree and the four list
// columns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analyzer/recon.hpp"

namespace velicora::analyzer {

using engine::FieldNode;

struct Cols {
  std::string src, dst, proto, info;
};

struct Dissection {
  std::vector<uint8_t> bytes;
  std::vector<FieldNode> tree;
  Cols cols;
  int len = 0;
  bool sim = false;  // the record crossed a simulated radio medium
};

struct DissectOpts {
  bool asEth = false;  // a WiFi record as plain Ethernet
};

// Nothing for a record without a frame. `st` is stOf(r) for real records.
std::optional<Dissection> dissect(const CaptureRecord& r, const WireState* st, DissectOpts o = {});
Cols colsOf(const CaptureRecord& r, const WireState* st);
// The information column of an IP packet other than TCP: the event-log
// summary without its addresses.
std::string stripAddrs(std::string_view s);

}  // namespace velicora::analyzer
