// The simulation driver's rules: how far simulated time moves in one display
// frame, running or stepping.
#pragma once

#include <optional>

namespace velicora::workspace {

constexpr double kFrameCap = 120;  // real ms counted per display frame at most
constexpr double kStepMs = 420;    // real ms a step lasts at speed 1, whatever its length

struct DriveState {
  bool running = true;
  double speed = 1;
  std::optional<double> stepTo;  // the step's target while one is under way
  double stepSpan = 150;         // simulated ms the step covers
  double t = 0;                  // the clock now
};
struct Drive {
  double to = 0;
  bool stepDone = false;
};

// Where the clock goes after `elapsed` real ms.
Drive driveBy(double elapsed, const DriveState& s);
// The simulated span of a step from `t` to `target`: at least 1 ms.
double stepSpanOf(double target, double t);

}  // namespace velicora::workspace
