/*
 * Turns each positive sleep into an immediate step of the clock, wrapping at 86400 seconds: 1000
 * ms from 86399.5 gives 0.5.
 */
#include "support/fake_clock.h"

#include <cmath>

namespace taglis {

float FakeClock::SecondsSinceMidnight() { return static_cast<float>(now_); }

std::uint32_t FakeClock::TicksSinceMidnight() { return TicksAt(now_); }

void FakeClock::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  double seconds = milliseconds / 1000.0;
  slept_ += seconds;
  now_ = std::fmod(now_ + seconds, 86400.0);
}

}  // namespace taglis
