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

}  // namespace velicora::analyzer
