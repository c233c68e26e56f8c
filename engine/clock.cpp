/*
 * Runs simulated time. Callbacks wait in a queue under a due time and a sequence number, and the
 * run functions take them out in that order, moving the shared clock W.t up to each due time
 * before the call. A callback may schedule more through after(), which feeds the same queue during
 * the run. The capture and event functions stamp their records with W.t, and a logged drop also
 * marks the matching capture record.
 */
#include "engine/clock.hpp"

#include <algorithm>
#include <cmath>

#include "engine/world.hpp"

namespace velicora::engine {

// ---- the queue ----

namespace {
bool landLater(const auto& a, const auto& b) { return a.t != b.t ? a.t > b.t : a.seq > b.seq; }
}  // namespace

// Slots of finished callbacks are reused before the pool grows, so a key's slot index stays valid
// until its entry is popped.
void EventQueue::push(double t, Fn fn, bool land) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
    slots_[slot] = std::move(fn);
  } else {
    slot = uint32_t(slots_.size());
    slots_.push_back(std::move(fn));
  }
  uint64_t s = ++seq_;
  ++n_;
  nextOk_ = false;
  heap_.push_back(Key{t, s, slot, land});
  std::push_heap(heap_.begin(), heap_.end(), later);
  if (land) {
    lands_.push_back(LandKey{t, s});
    std::push_heap(lands_.begin(), lands_.end(), [](auto& a, auto& b) { return landLater(a, b); });
  }
}

// With one delay and a clock that only advances, due times come out sorted: 5 ms asked at 10 and
// 12 gives 15 and 17. When no lane matches or can be claimed, the entry goes to the heap.
void EventQueue::pushAfter(double now, double ms, Fn fn, bool land) {
  double t = now + ms;
  nextOk_ = false;
  Lane* free = nullptr;
  for (auto& l : lanes_) {
    if (l.ms == ms && l.land == land) {
      // A clock set back (a reset world) would break the lane's order.
      if (!l.q.empty() && l.q.back().t > t) return push(t, std::move(fn), land);
      ++n_;
      l.q.push_back(Entry{t, ++seq_, std::move(fn)});
      return;
    }
    // The search goes on past an idle lane, since a later one may already serve this delay.
    if (!free && l.q.empty()) free = &l;
  }
  if (!free && lanes_.size() < kLanes) free = &lanes_.emplace_back();
  if (!free) return push(t, std::move(fn), land);
  free->ms = ms;
  free->land = land;
  ++n_;
  free->q.push_back(Entry{t, ++seq_, std::move(fn)});
}

size_t EventQueue::next() const {
  if (!nextOk_) {
    next_ = findNext();
    nextOk_ = true;
  }
  return next_;
}

// Heap and lanes draw from one sequence counter, so equal times compare correctly between them.
// With an empty heap, the first occupied lane is taken without comparing, as bt holds no real time
// yet.
size_t EventQueue::findNext() const {
  size_t best = kLanes;
  double bt = 0;
  uint64_t bs = 0;
  if (!heap_.empty()) {
    bt = heap_.front().t;
    bs = heap_.front().seq;
  }
  for (size_t i = 0; i < lanes_.size(); ++i) {
    if (lanes_[i].q.empty()) continue;
    const Entry& e = lanes_[i].q.front();
    if ((best == kLanes && heap_.empty()) || e.t < bt || (e.t == bt && e.seq < bs)) {
      best = i;
      bt = e.t;
      bs = e.seq;
    }
  }
  return best;
}

// Needs a non-empty queue: with no lane occupied it reads the heap's top unconditionally.
double EventQueue::topTime() const {
  size_t i = next();
  return i == kLanes ? heap_.front().t : lanes_[i].q.front().t;
}

EventQueue::Fn EventQueue::pop() {
  --n_;
  size_t i = next();
  nextOk_ = false;
  if (i != kLanes) {
    Fn fn = std::move(lanes_[i].q.front().fn);
    lanes_[i].q.pop_front();
    return fn;
  }
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Key k = heap_.back();
  heap_.pop_back();
  if (k.land) {
    // Entries leave in (time, sequence) order, so the landing that leaves is
    // always the first of the heap's landings.
    std::pop_heap(lands_.begin(), lands_.end(), [](auto& a, auto& b) { return landLater(a, b); });
    lands_.pop_back();
  }
  Fn fn = std::move(slots_[k.slot]);
  // Emptying the slot releases what the callback captured before the slot is reused.
  slots_[k.slot] = nullptr;
  free_.push_back(k.slot);
  return fn;
}

// Lane fronts suffice, because each lane is in time order and holds one kind of entry.
std::optional<double> EventQueue::firstLanding() const {
  std::optional<double> first;
  if (!lands_.empty()) first = lands_.front().t;
  for (auto& l : lanes_)
    if (l.land && !l.q.empty() && (!first || l.q.front().t < *first)) first = l.q.front().t;
  return first;
}

void EventQueue::clear() {
  heap_.clear();
  lands_.clear();
  slots_.clear();
  free_.clear();
  lanes_.clear();
  seq_ = 0;
  n_ = 0;
  nextOk_ = false;
}

void after(double ms, EventQueue::Fn fn, bool land) {
  // The negated test also turns NaN into 0, which would otherwise break the queue's ordering.
  if (!(ms >= 0)) ms = 0;
  W.q.pushAfter(W.t, ms, std::move(fn), land);
}

namespace {
// Marks a run of the clock. Edits made by hand before it (tests, tools) are
// seen: the routing tables start again at every run.
struct RunScope {
  RunScope() {
    // Only the outermost run marks the routes stale; a nested one just raises the count.
    if (W.inRun++ == 0) routesStale();
    treeFresh();
  }
  ~RunScope() { --W.inRun; }
};
}  // namespace

// Entries that callbacks add with a due time up to t run in the same slice. When the guard stops
// it, the clock stays at the last entry run.
bool advanceSlice(double t, int guard) {
  RunScope run;
  for (int n = 0; !W.q.empty() && W.q.topTime() <= t; ++n) {
    if (n >= guard) return false;
    // An entry already overdue runs at the current time, so the clock never goes back here.
    W.t = std::max(W.t, W.q.topTime());
    auto fn = W.q.pop();
    if (fn) fn();
  }
  if (t > W.t) W.t = t;
  return true;
}

void advanceTo(double t) {
  if (!advanceSlice(t) && t > W.t) W.t = t;
}

std::optional<double> nextLanding() { return W.q.firstLanding(); }

// Runs timers one by one until a landing is queued, and returns its due time without running it.
// None means an empty queue or no landing within the round limit.
std::optional<double> stepTarget() {
  RunScope run;
  for (int i = 0; i < kStepRounds; ++i) {
    if (auto l = W.q.firstLanding()) return l;
    if (W.q.empty()) return std::nullopt;
    // Run the first timer alone; anything it schedules waits its turn.
    W.t = std::max(W.t, W.q.topTime());
    auto fn = W.q.pop();
    if (fn) fn();
  }
  return std::nullopt;
}

// ---- capture ring, event log, notices ----

CaptureRecord& capPush(CaptureRecord rec) {
  rec.no = ++W.capn;
  rec.t = std::max(0.0, W.t + rec.dt.value_or(0));
  W.cap.push_back(std::move(rec));
  // Trimming in blocks keeps it rare: at 6001 records it drops 1001 and leaves 5000.
  if (W.cap.size() > kCapMax) W.cap.dropFront(W.cap.size() - (kCapMax - kCapTrim));
  return W.cap.back();
}

CaptureRecord& capNext() {
  // Trims before adding: 6000 records lose 1001, and the new one makes 5000.
  if (W.cap.size() >= kCapMax) W.cap.dropFront(W.cap.size() + 1 - (kCapMax - kCapTrim), false);
  CaptureRecord& rec = W.cap.pushSlot();
  rec.no = ++W.capn;
  rec.t = std::max(0.0, W.t);
  rec.dt.reset();
  rec.link.reset();
  rec.radio.reset();
  rec.a = 0;
  rec.ap.clear();
  rec.b.reset();
  if (rec.bp) rec.bp->clear();  // kept engaged for its buffer: the caller sets or resets it
  rec.fr.reset();
  rec.media = {};
  rec.sat.reset();
  rec.mgmt.reset();
  rec.sta.reset();
  rec.ifn.reset();
  rec.drop.reset();
  return rec;
}

namespace {
void markCaptureDropped(int64_t no, const std::string& note) {
  if (no <= 0 || W.cap.empty()) return;
  int64_t first = W.cap.front().no;
  if (no < first || no > W.cap.back().no) return;
  // Numbers run consecutively, so the distance from the first is the index: 1005 in a ring
  // starting at 1002 is at 3.
  auto& rec = W.cap[size_t(no - first)];
  if (rec.no == no) rec.drop = note.empty() ? "scartato" : note;
}
}  // namespace

void logEv(const Device* at, const Device* from, const Frame& fr, const std::string& status,
           const std::string& note) {
  // Comes before the routing filter, so a dropped OSPF or RIP frame is marked even when it is not
  // logged.
  if (status == "drop") markCaptureDropped(fr.capNo, note);
  auto proto = protoOf(fr);
  if (!W.opts.logRouting && (proto == "OSPF" || proto == "RIP")) return;
  // In place: a slot of the full log keeps its text buffers.
  if (W.events.size() >= kMaxEvents) W.events.pop_front(false);
  EventRecord& ev = W.events.pushSlot();
  ev.n = ++W.evn;
  ev.t = W.t;
  if (at) ev.at = at->cfg.hostname;
  else ev.at = "—";
  if (from) ev.from = from->cfg.hostname;
  else ev.from = "—";
  ev.proto = proto;
  ev.fr = fr;
  ev.status = status;
  ev.note = note;
  hook("event", HookArg{nullptr, &W.events.back()});
}

void note(Device& d, std::string text) {
  // For example, 1250 ms gives 12.5, then 13, then 1.3 seconds.
  double secs = std::floor(W.t / 100.0 + 0.5) / 10.0;  // seconds, one decimal, half up
  d.gwLog.push_back(Notice{secs, std::move(text)});
  while (d.gwLog.size() > kMaxNotices) d.gwLog.pop_front();
}

}  // namespace velicora::engine
