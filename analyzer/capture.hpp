// Capture points, the synthetic BPDUs and the rows of a point: what the
// analyzer's list, statistics and pcap read.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analyzer/dissect.hpp"
#include "analyzer/fields.hpp"
#include "analyzer/filter.hpp"

namespace velicora::analyzer {

// "all", "l" + link id, "r" + radio cell id, "d" + device id.
bool atPoint(const CaptureRecord& r, std::string_view point);
// Whether the point names something that exists.
bool pointExists(std::string_view point);

// The BPDUs the designated ports of switches would send in [t0, t1].
std::vector<CaptureRecord> bpdus(double t0, double t1);
// Whether a filter text names the spanning tree (the word stp or llc).
bool wantsStp(std::string_view text);

struct Row {
  const CaptureRecord* rec = nullptr;
  std::string key;  // "n" + capture number, or the synthetic record's key
  int n = 0;        // 1, 2, … in list order
  Dissection d;     // a real record's bytes and tree are left empty: dissect() gives them
  FieldSet fs;
  bool marked = false;
};

struct RowQuery {
  std::string point = "all";
  std::string filter;  // as typed
  std::set<std::string> ignored, marked;
  double since = 0;  // synthetic frames only after the last emptying
};

struct RowSet {
  std::deque<CaptureRecord> synth;  // the synthetic records the rows point to
  std::vector<Row> rows;            // all rows of the point
  std::vector<size_t> shown;        // indices of the rows that pass the filter
  std::string error;                // the filter's error, when invalid
};

RowSet buildRows(const RowQuery& q);

// A real record's columns, length and filter fields, dissected once by
// buildRows and kept with the reconstruction state; the fields a rebuild
// sets afresh (number, mark, drop) are left out.
struct RowCache {
  struct Entry {
    bool some = false;  // the record dissects to something
    Cols cols;
    int len = 0;
    bool sim = false;
    FieldSet fs;
  };
  std::unordered_map<int64_t, Entry> m;  // by capture number
};
// The key of a record: "n" + number, or the synthetic key.
std::string rowKey(const CaptureRecord& r);

// The list view's rows, kept between refreshes and brought up to date:
// capture order is time order, so new records join at the end, and a ring
// trim drops rows at the front and lowers every number by as many. What
// cannot be brought up to date that way (another query, an ignore, a
// record out of time order, a filter reading numbers or marks as they
// change) is rebuilt, under a new `gen`.
struct ListRow {
  int64_t no = 0;    // capture number
  int64_t ord = 0;   // n = ord - ListState::base
  int64_t rev = 0;   // the revision in which its mark or drop last changed
  bool marked = false, dropped = false, pass = false;
  uint8_t media = 0;  // a simulated medium: 1 WiFi, 2 satellite, 3 mobile
};
struct ListState {
  int64_t gen = 0;  // changes at every rebuild
  int64_t rev = 0;  // grows at every update that changed a row
  RowQuery q;       // the query the rows were made for
  std::optional<Filter> filter;  // none when the text is invalid
  std::string error;
  bool byNumber = false, byMark = false;  // the filter reads frame.number / frame.marked
  std::set<int64_t> ignored, marked;      // by capture number
  std::deque<ListRow> rows;               // all rows of the point
  std::deque<int64_t> shown;              // ordinals of the rows that pass
  int64_t base = 0, next = 1;             // ordinals: dropped before the first row; of the next row
  int64_t last = 0;                       // the highest capture number looked at
  bool mixed = false;                     // time order is not capture order: rebuilt every time
  int sim[4] = {0, 0, 0, 0};              // shown rows per simulated medium
  const ListRow* find(int64_t ord) const;
};
// Brings the list's rows up to the ring and the query. Not for filters that
// bring in synthetic records (wantsStp): those take buildRows.
const ListState& listRows(const RowQuery& q);
// A real record by capture number, or nullptr when the ring has dropped it.
const CaptureRecord* capAt(int64_t no);

}  // namespace velicora::analyzer
