// What the analyzer summarises over the shown rows: the protocol
// hierarchy, IPv4 conversations and endpoints, the flow diagram, and the
// text of one TCP stream.
#pragma once

#include <string>
#include <vector>

#include "analyzer/capture.hpp"

namespace velicora::analyzer {

// The layers a frame contains, outermost first ("Ethernet", "IPv4", "TCP", "HTTP").
std::vector<std::string> layers(const CaptureRecord& r);

struct HierNode {
  std::string name;
  int64_t frames = 0, bytes = 0;
  std::vector<HierNode> kids;  // by frame count, descending
};
HierNode hierarchy(const std::vector<const Row*>& rows);

struct Conversation {
  uint32_t a = 0, b = 0;  // a is the lower address
  int64_t ab = 0, ba = 0, bytes = 0;
  double first = 0, last = 0;
};
std::vector<Conversation> conversations(const std::vector<const Row*>& rows);

struct Endpoint {
  uint32_t ip = 0;
  int64_t sent = 0, received = 0, bytes = 0;
};
std::vector<Endpoint> endpoints(const std::vector<const Row*>& rows);

struct FlowArrow {
  int n = 0;  // row number
  size_t from = 0, to = 0;
  std::string label, time;
  bool drop = false;
};
struct FlowDiagram {
  std::vector<std::string> cols;
  std::vector<FlowArrow> arrows;
  std::string note;
};
// `all` says whether the point is every link together.
FlowDiagram flows(const std::vector<const Row*>& rows, bool all);

struct FollowPart {
  int n = 0;
  bool client = false;
  std::string head, text;
};
struct Follow {
  bool ok = false;
  std::string message;  // the heading, or why there is no stream
  std::string none;     // in place of the parts when no data passed
  std::string filter;   // "Filtra questo flusso"
  int count = 0;
  std::vector<FollowPart> parts;
};
// The stream of the TCP segment `sel` over all rows of the point.
Follow follow(const std::vector<Row>& rows, const CaptureRecord& sel);

// Frames per interval over time, for "Andamento nel tempo".
struct Timeline {
  double step = 100;  // ms
  double from = 0;    // start of the first bucket, ms
  double first = 0;   // time of the first row, ms
  std::vector<std::pair<int64_t, int64_t>> buckets;  // frames, bytes
  int64_t ystep = 1, top = 1;  // the vertical scale: a grid line every ystep frames up to top
  size_t every = 1;            // a time label under every every-th bucket
};
Timeline timeline(const std::vector<const Row*>& rows);
// 1, 2, 5 or 10 times the power of ten not above v: the smallest not below v.
double nice(double v);
// Seconds since the first row at a bucket edge, as the chart's labels
// write them ("0,5", "12"): one decimal for intervals under a second.
std::string edgeText(const Timeline& tl, size_t edge);

// The figures as the statistics show them, with a decimal comma:
// "512 byte", "1,5 kB", "2,25 MB"; "1,250 s", "120,5 s".
std::string bytesText(int64_t n);
std::string secsText(double ms);

// The conversation filter of a frame; empty when there is none.
std::string convFilter(const CaptureRecord& r);

}  // namespace velicora::analyzer
