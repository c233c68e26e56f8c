// The reconstruction pass: in capture order, the numbers the simulation
// does not carry (IPv4 identifications, TCP sequence numbers of records
// without them), kept per capture record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/proto/buf.hpp"
#include "engine/world.hpp"

namespace velicora::analyzer {

using engine::CaptureRecord;
using engine::WireState;

struct Flow {
  uint32_t isn = 0, next = 0;
};

struct RowCache;   // what the rows keep of each record's dissection (capture)
struct ListState;  // the list view's rows between refreshes (capture)

struct Recon {
  int64_t last = 0;  // highest capture number processed
  int64_t capn = 0;  // the capture counter seen last
  std::unordered_map<std::string, Flow> tcp;
  std::unordered_map<std::string, int> ipid;
  std::unordered_map<int64_t, WireState> st;  // by capture number
  std::shared_ptr<RowCache> rows;             // forgotten with the rest
  std::shared_ptr<ListState> list;
};

// Runs the pass over the records not yet processed.
void sync();
// The state the pass keeps (made on first use).
Recon& recon();
// The reconstructed state of a record, nullptr before sync or for a
// synthetic record.
const WireState* stOf(const CaptureRecord& r);
// Forgets the state: the next pass starts over.
void anaReset();
// Empties the capture ring; the reconstruction starts over with it.
void capClear();
// "l" and the link id for a cable, "r" and the cell's device id for radio.
std::string placeKey(const CaptureRecord& r);

}  // namespace velicora::analyzer
