// The simulated clock: the event queue, frames in flight, the event log,
// the capture ring and device notices.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/frame.hpp"
#include "engine/ring.hpp"

namespace velicora::engine {

struct Device;

// The event queue: entries run in order of due time, equal times in the
// order they were scheduled. Entries scheduled with one fixed delay (a hop on
// copper, a protocol period) come in time order by themselves: they queue in
// a lane of that delay, in and out in constant time. The rest go to a binary
// heap keyed by (time, sequence) whose callbacks live in a slot pool, so that
// the heap moves only small keys. The next entry is the least of the heap's
// top and the lanes' fronts.
class EventQueue {
 public:
  using Fn = std::function<void()>;

  void push(double t, Fn fn, bool land);
  // `ms` after `now`: in the lane of that delay when one is free for it.
  void pushAfter(double now, double ms, Fn fn, bool land);
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }
  double topTime() const;
  // Removes the first entry and hands its callback back.
  Fn pop();
  // Due time of the earliest landing, if any.
  std::optional<double> firstLanding() const;
  void clear();

 private:
  struct Key {
    double t;
    uint64_t seq;
    uint32_t slot;
    bool land;
  };
  static bool later(const Key& a, const Key& b) {
    return a.t != b.t ? a.t > b.t : a.seq > b.seq;
  }
  struct LandKey {
    double t;
    uint64_t seq;
  };
  struct Entry {
    double t = 0;
    uint64_t seq = 0;
    Fn fn;
  };
  struct Lane {
    double ms = 0;
    bool land = false;
    Ring<Entry> q{64};
  };
  static constexpr size_t kLanes = 8;
  // Where the next entry is: a lane's index, or kLanes for the heap. Kept
  // until the queue changes: the clock asks for the top time, then pops.
  size_t next() const;
  size_t findNext() const;
  mutable size_t next_ = 0;
  mutable bool nextOk_ = false;
  std::vector<Key> heap_;
  std::vector<LandKey> lands_;  // min-heap of the heap's landings, same order
  std::vector<Fn> slots_;
  std::vector<uint32_t> free_;
  std::vector<Lane> lanes_;
  uint64_t seq_ = 0;
  size_t n_ = 0;
};

// A frame now travelling, drawn by the workspace.
struct Flight {
  int64_t id = 0;
  std::optional<int> link;  // none on radio hops
  bool radio = false;
  int from = 0, to = 0;
  Frame fr;
  double t0 = 0, t1 = 0;
};

// One line of the event list.
struct EventRecord {
  int64_t n = 0;
  double t = 0;
  std::string at, from;
  std::string_view proto;  // protoOf(fr): a static label
  Frame fr;  // its one-line summary is evInfo(): made only when shown
  std::string status;  // "rx", "fwd", "drop"
  std::string note;
};

struct SatHop {
  std::string orbit;
  double ms = 0, rtt = 0;
};

// One record of the capture ring read by the traffic analyzer.
struct CaptureRecord {
  int64_t no = 0;
  double t = 0;
  std::optional<double> dt;
  std::optional<int> link;
  std::optional<int> radio;
  int a = 0;
  std::string ap;
  std::optional<int> b;
  std::optional<std::string> bp;
  std::optional<Frame> fr;
  std::string_view media;  // static text: "wire", "fiber", "sat", "wifi", "cell"
  std::optional<SatHop> sat;
  std::optional<std::string> mgmt;
  std::optional<int> sta;
  std::optional<std::string> ifn;
  std::optional<std::string> drop;
};

struct Notice {
  double t;  // seconds, one decimal
  std::string text;
};

constexpr size_t kMaxEvents = 400;
constexpr size_t kCapMax = 6000;
constexpr size_t kCapTrim = 1000;
constexpr int kAdvanceGuard = 20000;
constexpr int kStepRounds = 200;
constexpr size_t kMaxNotices = 12;

// Schedules fn `ms` after the current time; `land` marks a frame landing.
void after(double ms, EventQueue::Fn fn, bool land = false);
// Runs due entries, at most `guard` of them; true when none due by t is
// left, and only then the clock moves on to t.
bool advanceSlice(double t, int guard = kAdvanceGuard);
// One display frame: a slice, then the clock at t whatever is left.
void advanceTo(double t);
std::optional<double> nextLanding();
std::optional<double> stepTarget();

inline std::string evInfo(const EventRecord& e) { return summ(e.fr); }

CaptureRecord& capPush(CaptureRecord rec);
// A new record at the back of the ring, numbered and timed now, with no
// optional part but `bp`, which the caller sets or resets; the caller fills
// in the rest. Its text buffers may come from a dropped record: assigning to
// them costs no allocation.
CaptureRecord& capNext();
void logEv(const Device* at, const Device* from, const Frame& fr, const std::string& status,
           const std::string& note = {});
void note(Device& d, std::string text);

}  // namespace velicora::engine
