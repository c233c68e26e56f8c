/*
 * Works out the next clock value: running adds capped real time multiplied by speed, while
 * stepping scales it to cover the span in kStepMs and stops exactly at the target.
 */
#include "workspace/driver.hpp"

#include <algorithm>

namespace velicora::workspace {

Drive driveBy(double elapsed, const DriveState& s) {
  double dt = std::min(kFrameCap, std::max(0.0, elapsed));
  if (s.running) return {s.t + dt * s.speed, false};
  if (!s.stepTo) return {s.t, false};
  double to = std::min(*s.stepTo, s.t + dt * s.speed * s.stepSpan / kStepMs);
  return {to, to >= *s.stepTo};
}

double stepSpanOf(double target, double t) { return std::max(1.0, target - t); }

}  // namespace velicora::workspace
