/*
 * Checks the simulated clock and the bounded records stamped from it: event order, advancing,
 * stepping to the next landing, captures, log entries and notices. Fixture tests share the global
 * world W, reset before each one; the queue and ring tests work on local objects instead. A delay
 * given to after() counts from W.t, and nothing runs until advanceTo() or stepTarget() takes
 * events off the queue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/ring.hpp"
#include "engine/world.hpp"
#include "tests/support/frames.hpp"

using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

struct ClockTest : ::testing::Test {
  void SetUp() override { resetWorld(); }
  // Hooks survive a reset: the ones a test sets must not outlive it.
  void TearDown() override { W.hooks.clear(); }
};

TEST_F(ClockTest, EqualTimesRunInSchedulingOrder) {
  std::vector<int> order;
  after(10, [&] { order.push_back(1); });
  after(5, [&] { order.push_back(0); });
  after(10, [&] {
    order.push_back(2);
    after(0, [&] { order.push_back(4); });  // same time: after everything already due
  });
  // The landing flag must not affect order: this one runs after the two earlier entries for 10 and
  // before the zero-delay one queued while they run.
  after(10, [&] { order.push_back(3); }, true);
  advanceTo(10);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(W.t, 10);
}

// Fixed delays queue in lanes, the rest in the heap; together they must
// still run in time order, equal times in scheduling order, and report the
// first landing. A random mix against a plain sorted list, with more delays
// than lanes and a clock that is sometimes set back.
TEST_F(ClockTest, LanesAndHeapKeepOneOrder) {
  // Reference model of one queued event. seq rises with every push, so it breaks ties between
  // equal times and is also the value the callback leaves in ran.
  struct Ref {
    double t;
    int seq;
    bool land;
  };
  const double kDelays[] = {150, 90, 0, 1000, 5, 150, 150, 90, 7, 11, 13, 17, 19, 23, 29, 31};
  // The fixed seed repeats the same sequence, so the op number printed by a failure can be reached
  // again.
  std::mt19937 rng(7);
  EventQueue q;
  std::vector<Ref> ref;
  std::vector<int> ran;
  double now = 0;
  int seq = 0;
  for (int op = 0; op < 5000; ++op) {
    unsigned r = rng() % 100;
    // After a set-back a delay can fall due before older entries with that same delay: 150 queued
    // at 3000 is due at 3150, then 150 queued at 0 is due at 150. A lane cannot assume that its
    // times only rise.
    if (r < 2) now = 0;  // set back
    // An empty model forces a push, so min_element below always has an element to return.
    if (r < 60 || ref.empty()) {
      double ms = kDelays[rng() % std::size(kDelays)];
      bool land = rng() % 2;
      int id = seq++;
      // One route takes the absolute time, the other the clock and the delay. Both must give the
      // exact sum kept in ref, since times are compared without tolerance.
      if (r % 5 == 0) q.push(now + ms, [&ran, id] { ran.push_back(id); }, land);
      else q.pushAfter(now, ms, [&ran, id] { ran.push_back(id); }, land);
      ref.push_back({now + ms, id, land});
      continue;
    }
    auto first = std::min_element(ref.begin(), ref.end(),
                                  [](const Ref& a, const Ref& b) { return a.t != b.t ? a.t < b.t : a.seq < b.seq; });
    std::optional<double> land;
    for (auto& e : ref)
      if (e.land && (!land || e.t < *land)) land = e.t;
    ASSERT_EQ(q.firstLanding(), land) << "op " << op;
    ASSERT_EQ(q.size(), ref.size());
    ASSERT_EQ(q.topTime(), first->t);
    // pop() removes the event and returns its callback; the second pair of parentheses runs it.
    q.pop()();
    ASSERT_EQ(ran.back(), first->seq) << "op " << op;
    now = std::max(now, first->t);
    ref.erase(first);
  }
  while (!q.empty()) q.pop()();
  EXPECT_EQ(ran.size(), size_t(seq));
}

// Records taken out of the middle, at the front and at the back keep the
// others in order, also once the ring has wrapped.
TEST(Ring, EraseKeepsTheOrder) {
  struct Case {
    std::vector<size_t> erase;  // positions, one after the other
    std::vector<int> left;
  };
  // Each position counts in what the earlier erasures left. For {0, 4, 2}: 0..5 becomes 1 2 3 4 5,
  // then 1 2 3 4, then 1 2 4.
  const Case cases[] = {
      {{0}, {1, 2, 3, 4, 5}},
      {{5}, {0, 1, 2, 3, 4}},
      {{2}, {0, 1, 3, 4, 5}},
      {{1, 1, 1}, {0, 4, 5}},
      {{0, 4, 2}, {1, 2, 4}},
  };
  for (const auto& c : cases) {
    Ring<int> r(4);
    for (int i = -3; i < 0; ++i) r.push_back(i);
    r.dropFront(3);  // the ring now starts mid-buffer
    for (int i = 0; i < 6; ++i) r.emplace_back() = i;
    for (size_t at : c.erase) r.erase(at);
    EXPECT_EQ(std::vector<int>(r.begin(), r.end()), c.left);
  }
}

// A capture slot used again after the trim carries nothing of its old record.
TEST_F(ClockTest, ReusedCaptureSlotsStartClean) {
  // The 6001st record triggers the trim to 5000. Every field set here differs from its default, so
  // a leftover would show.
  for (int i = 0; i < 6001; ++i) {
    CaptureRecord& c = capNext();
    c.dt = 1;
    c.link = 3;
    c.radio = 4;
    c.a = 5;
    c.ap = "GigabitEthernet0/1";
    c.b = 6;
    c.bp = "GigabitEthernet0/2";
    c.fr = Frame{};
    c.media = "sat";
    c.sat = SatHop{"LEO", 1, 2};
    c.mgmt = "beacon";
    c.sta = 7;
    c.ifn = "wlan0";
    c.drop = "scartato";
  }
  ASSERT_EQ(W.cap.size(), 5000u);
  W.t = 250;
  CaptureRecord& c = capNext();
  EXPECT_EQ(c.no, 6002);
  EXPECT_EQ(c.t, 250);
  EXPECT_FALSE(c.dt || c.link || c.radio || c.b || c.fr || c.sat || c.mgmt || c.sta || c.ifn || c.drop);
  EXPECT_EQ(c.a, 0);
  EXPECT_EQ(c.ap, "");
  EXPECT_EQ(c.media, "");
  EXPECT_TRUE(!c.bp || c.bp->empty());
  // Records 1002 to 6001 survived the trim. The new one makes 5001, still under the limit, so
  // nothing more is dropped.
  EXPECT_EQ(W.cap.front().no, 1002);
  EXPECT_EQ(W.cap.size(), 5001u);
}

// The clock moves to each event's own time before its callback, and to the target only at the end:
// the first callback sees 2.5, not 5.
TEST_F(ClockTest, CallbacksSeeTheirOwnTime) {
  std::vector<double> seen;
  after(2.5, [&] { seen.push_back(W.t); });
  after(7, [&] { seen.push_back(W.t); });
  advanceTo(5);
  EXPECT_EQ(seen, std::vector<double>{2.5});
  EXPECT_EQ(W.t, 5);
  advanceTo(100);
  EXPECT_EQ(seen, (std::vector<double>{2.5, 7}));
  EXPECT_EQ(W.t, 100);
}

TEST_F(ClockTest, GuardStopsSelfReschedulingCallbacks) {
  int runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    // A zero delay keeps the next run due at once, so without the guard advanceTo() would never
    // return.
    after(0, again);
  };
  after(1, again);
  advanceTo(10);
  EXPECT_EQ(runs, kAdvanceGuard);
  EXPECT_EQ(W.t, 10);
  advanceTo(10);
  EXPECT_EQ(runs, 2 * kAdvanceGuard) << "the rest runs at the next call";
}

TEST_F(ClockTest, StepTargetRunsTimersUntilALanding) {
  EXPECT_EQ(stepTarget(), std::nullopt) << "empty queue";

  std::vector<double> ran;
  after(100, [&] { ran.push_back(W.t); });
  after(200, [&] {
    ran.push_back(W.t);
    // Queued at 200 with a delay of 150, this lands at 350. stepTarget() returns that time without
    // running it, and the timer at 900 stays queued.
    after(150, [] {}, true);  // the timer sends a frame
  });
  after(900, [&] { ran.push_back(W.t); });
  EXPECT_EQ(stepTarget(), 350);
  EXPECT_EQ(ran, (std::vector<double>{100, 200}));
  EXPECT_EQ(nextLanding(), 350);
  EXPECT_EQ(W.t, 200) << "the landing time is reached by the main loop, not here";
}

TEST_F(ClockTest, StepTargetGivesUpAfter200Timers) {
  int runs = 0;
  std::function<void()> tick = [&] {
    ++runs;
    // No event here is a landing, so only the round limit ends the search.
    after(10, tick);
  };
  after(10, tick);
  EXPECT_EQ(stepTarget(), std::nullopt);
  EXPECT_EQ(runs, kStepRounds);
}

TEST_F(ClockTest, CaptureRingTrimsInBlocks) {
  for (int i = 0; i < 6000; ++i) capPush(CaptureRecord{});
  EXPECT_EQ(W.cap.size(), 6000u);
  capPush(CaptureRecord{});
  EXPECT_EQ(W.cap.size(), 5000u);
  EXPECT_EQ(W.cap.front().no, 1002);
  EXPECT_EQ(W.cap.back().no, 6001);
  CaptureRecord late;
  // dt shifts the stamp from the current time: the clock is at 0, so -5 would give a negative
  // time.
  late.dt = -5;
  EXPECT_EQ(capPush(late).t, 0) << "never below 0";
}

TEST_F(ClockTest, EventLogKeeps400) {
  Device* pc = addDevice("pc", 0, 0);
  std::vector<int64_t> raised;
  // The hook fires for all 401 entries, including the first, which the log itself no longer holds.
  W.hooks["event"] = [&](const HookArg& a) { raised.push_back(a.ev->n); };
  for (int i = 0; i < 401; ++i) logEv(pc, nullptr, arpFrame(ArpOp::req, "10.0.0.1", "10.0.0.2"), "rx");
  EXPECT_EQ(W.events.size(), 400u);
  EXPECT_EQ(W.events.front().n, 2);
  EXPECT_EQ(raised.size(), 401u);
  auto& e = W.events.back();
  EXPECT_EQ(e.at, "PC1");
  EXPECT_EQ(e.from, "—");
  EXPECT_EQ(e.proto, "ARP");
  EXPECT_EQ(evInfo(e), "Chi ha 10.0.0.2? Rispondere a 10.0.0.1");
  EXPECT_EQ(e.note, "");
}

TEST_F(ClockTest, RoutingTrafficIsNotLoggedButItsDropsMarkCaptures) {
  Device* r = addDevice("r-cisco", 0, 0);
  auto o = packet(IpProto::ospf, "10.0.0.1", "224.0.0.5");
  o->ospf = std::make_shared<const OspfMsg>(OspfMsg{OspfType::hello, 167772161, 0, {}, {}});
  Frame hello = ipFrame(o);
  CaptureRecord rec;
  rec.fr = hello;
  // The frame carries its capture's number, which lets a later drop find and mark that record even
  // though routing traffic stays out of the log.
  hello.capNo = capPush(rec).no;
  logEv(r, nullptr, hello, "rx");
  logEv(r, nullptr, udpFrame(RipMsg{{{1, 8, 1}, {2, 8, 1}}}), "rx");
  EXPECT_TRUE(W.events.empty());
  logEv(r, nullptr, hello, "drop", "");
  EXPECT_EQ(W.cap.back().drop, "scartato");
  EXPECT_TRUE(W.events.empty());
  W.opts.logRouting = true;
  logEv(r, nullptr, hello, "rx");
  ASSERT_EQ(W.events.size(), 1u);
  EXPECT_EQ(evInfo(W.events[0]), "Hello del router 10.0.0.1 · area 0 · vicini visti: nessuno");
}

// Thirteen notices push out number 0. Number 1 was written at 1250 ms, exactly 1.25 s, a tie that
// rounding to even would turn into 1.2.
TEST_F(ClockTest, NoticesKeepTwelve) {
  Device* gw = addDevice("gw", 0, 0);
  for (int i = 0; i < 13; ++i) {
    W.t = i * 1250;
    note(*gw, "avviso " + std::to_string(i));
  }
  EXPECT_EQ(gw->gwLog.size(), 12u);
  EXPECT_EQ(gw->gwLog.front().text, "avviso 1");
  EXPECT_DOUBLE_EQ(gw->gwLog.front().t, 1.3) << "seconds rounded half up to one decimal";
}

}  // namespace
