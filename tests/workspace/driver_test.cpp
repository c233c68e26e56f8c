// The driver's step through time and the geometry of a resize.
#include <gtest/gtest.h>

#include <cmath>

#include "workspace/driver.hpp"
#include "workspace/editor.hpp"

using namespace velicora::workspace;

namespace {

// Checks the pure arithmetic behind the display: how far one frame advances the simulated clock,
// and the geometry a shape gets when a handle is dragged. driveBy takes the elapsed real time and
// a DriveState, and returns the new time and whether a step has ended; stepSpanOf supplies the
// span such a step covers. resizeGeom turns a pointer movement into a new position and size. The
// tables hold independent cases, compared within 1e-9 because the results are fractions.
TEST(Driver, HowFarOneDisplayFrameMovesTheClock) {
  DriveState run{.running = true, .speed = 1, .stepTo = {}, .stepSpan = 150, .t = 1000};
  DriveState step = run;
  step.running = false;
  step.stepTo = 1150;
  DriveState longStep = step;
  longStep.stepTo = 3000;
  longStep.stepSpan = 2000;
  // Takes the state by value, so changing the speed leaves the shared run and step states as they
  // are.
  auto at = [](DriveState s, double speed) {
    s.speed = speed;
    return s;
  };
  struct Case {
    const char* what;
    DriveState s;
    double elapsed;
    double to;
    bool done;
  };
  // Running time adds min(elapsed, 120) * speed. A step adds the same product times stepSpan /
  // 420, so 105 ms at speed 1 over a span of 150 gives 37.5.
  const Case cases[] = {
      {"real time moves by the elapsed time", run, 16, 1016, false},
      {"a frame counts 120 ms at most", run, 60000, 1120, false},
      {"the cap is before the speed", at(run, 4), 60000, 1480, false},
      {"at speed 4 a copper hop takes 37.5 ms", at(run, 4), 37.5, 1150, false},
      {"a clock set back by the browser does not go back", run, -5, 1000, false},
      {"paused time stands still", DriveState{.running = false, .t = 1000}, 16, 1000, false},
      {"a step lasts 420 ms at speed 1: a quarter", step, 105, 1037.5, false},
      {"at speed 4 not quite there", at(step, 4), 104, 1000 + 104 * 4 * 150 / 420.0, false},
      {"at speed 4 the step ends and stops on its target", at(step, 4), 105, 1150, true},
      {"a long step is as long in real time", longStep, 420, 1000 + 120 * 2000 / 420.0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = driveBy(c.elapsed, c.s);
    EXPECT_NEAR(d.to, c.to, 1e-9);
    EXPECT_EQ(d.stepDone, c.done);
  }
}

// The span is the distance to the target, raised to 1 when it is smaller: 0.5 and 0 both give 1.
TEST(Driver, AStepCoversAtLeastOneMillisecond) {
  EXPECT_EQ(stepSpanOf(1150, 1000), 150);
  EXPECT_EQ(stepSpanOf(1000, 1000), 1);
  EXPECT_EQ(stepSpanOf(1000.5, 1000), 1);
}

TEST(Resize, TheHeldSideMovesAndTheOppositeStays) {
  const Geom g{100, 100, 200, 100};
  struct Case {
    const char* what;
    std::string kind;
    double rot;
    std::string handle;
    double dx, dy;
    bool shift;
    Geom want;
  };
  // The start shape has its centre at (200, 150). Turned by 90 degrees and 50 wider, its centre
  // moves 25 down to (200, 175), so the unturned corner is (75, 125). With shift the scale stops
  // at 0.24, where the shorter side reaches 24 and the longer 48.
  const Case cases[] = {
      {"a box grows from its corner", "box", 0, "e", 30, -20, false, {100, 100, 230, 80}},
      {"east handle: the west side stays", "shape", 0, "e", 50, 7, false, {100, 100, 250, 100}},
      {"west handle: the east side stays", "shape", 0, "w", 50, 0, false, {150, 100, 150, 100}},
      {"south handle", "shape", 0, "s", 0, 40, false, {100, 100, 200, 140}},
      {"north handle", "shape", 0, "n", 3, 40, false, {100, 140, 200, 60}},
      {"never below the smallest side", "shape", 0, "n", 0, 500, false, {100, 176, 200, 24}},
      {"shift scales about the centre", "shape", 0, "e", 50, 0, true, {50, 75, 300, 150}},
      // turned by 90 degrees the shape's east is the table's south
      {"the shape's own axes", "shape", 90, "e", 0, 50, false, {75, 125, 250, 100}},
      {"shift keeps the smallest side", "shape", 0, "e", -1000, 0, true, {176, 138, 48, 24}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = resizeGeom(c.kind, c.rot, g, c.handle, c.dx, c.dy, c.shift);
    EXPECT_NEAR(r.x, c.want.x, 1e-9);
    EXPECT_NEAR(r.y, c.want.y, 1e-9);
    EXPECT_NEAR(r.w, c.want.w, 1e-9);
    EXPECT_NEAR(r.h, c.want.h, 1e-9);
  }
}

}  // namespace
