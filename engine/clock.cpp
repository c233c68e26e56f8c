#include "engine/clock.hpp"

#include <algorithm>
#include <cmath>

#include "engine/world.hpp"

namespace velicora::engine {

// ---- the queue ----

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
  heap_.push_back(Key{t, s, slot, land});
  std::push_heap(heap_.begin(), heap_.end(), later);
  if (land) {
    lands_.push_back(LandKey{t, s});
    std::push_heap(lands_.begin(), lands_.end(), [](const LandKey& a, const LandKey& b) {
      return a.t != b.t ? a.t > b.t : a.seq > b.seq;
    });
  }
}

EventQueue::Fn EventQueue::pop() {
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Key k = heap_.back();
  heap_.pop_back();
  if (k.land) {
    // Entries leave in (time, sequence) order, so the landing that leaves is
    // always the first of the landings.
    std::pop_heap(lands_.begin(), lands_.end(), [](const LandKey& a, const LandKey& b) {
      return a.t != b.t ? a.t > b.t : a.seq > b.seq;
    });
    lands_.pop_back();
  }
  Fn fn = std::move(slots_[k.slot]);
  slots_[k.slot] = nullptr;
  free_.push_back(k.slot);
  return fn;
}

std::optional<double> EventQueue::firstLanding() const {
  if (lands_.empty()) return std::nullopt;
  return lands_.front().t;
}

void EventQueue::clear() {
  heap_.clear();
  lands_.clear();
  slots_.clear();
  free_.clear();
  seq_ = 0;
}

void after(double ms, EventQueue::Fn fn, bool land) {
  if (!(ms >= 0)) ms = 0;
  W.q.push(W.t + ms, std::move(fn), land);
}

namespace {
// Marks a run of the clock. Edits made by hand before it (tests, tools) are
// seen: the routing tables start again at every run.
struct RunScope {
  RunScope() {
    if (W.inRun++ == 0) routesStale();
    treeFresh();
  }
  ~RunScope() { --W.inRun; }
};
}  // namespace

bool advanceSlice(double t, int guard) {
  RunScope run;
  for (int n = 0; !W.q.empty() && W.q.topTime() <= t; ++n) {
    if (n >= guard) return false;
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
  if (W.cap.size() > kCapMax) W.cap.dropFront(W.cap.size() - (kCapMax - kCapTrim));
  return W.cap.back();
}

namespace {
void markCaptureDropped(int64_t no, const std::string& note) {
  if (no <= 0 || W.cap.empty()) return;
  int64_t first = W.cap.front().no;
  if (no < first || no > W.cap.back().no) return;
  auto& rec = W.cap[size_t(no - first)];
  if (rec.no == no) rec.drop = note.empty() ? "scartato" : note;
}
}  // namespace

void logEv(const Device* at, const Device* from, const Frame& fr, const std::string& status,
           const std::string& note) {
  if (status == "drop") markCaptureDropped(fr.capNo, note);
  auto proto = protoOf(fr);
  if (!W.opts.logRouting && (proto == "OSPF" || proto == "RIP")) return;
  EventRecord ev;
  ev.n = ++W.evn;
  ev.t = W.t;
  ev.at = at ? at->cfg.hostname : "—";
  ev.from = from ? from->cfg.hostname : "—";
  ev.proto = proto;
  ev.fr = fr;
  ev.status = status;
  ev.note = note;
  W.events.push_back(std::move(ev));
  while (W.events.size() > kMaxEvents) W.events.pop_front();
  hook("event", HookArg{nullptr, &W.events.back()});
}

void note(Device& d, std::string text) {
  double secs = std::floor(W.t / 100.0 + 0.5) / 10.0;  // seconds, one decimal, half up
  d.gwLog.push_back(Notice{secs, std::move(text)});
  while (d.gwLog.size() > kMaxNotices) d.gwLog.pop_front();
}

}  // namespace velicora::engine
