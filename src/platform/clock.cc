#include "platform/clock.h"

#include <errno.h>
#include <time.h>

#include <cmath>

#include "platform/signals.h"

namespace taglis {

namespace {

constexpr double kSecondsPerDay = 86400;

// Local time of day in hundredths of a second since midnight.
long HundredthsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // A leap second (tm_sec 60) is held at the day's last second.
  int seconds = local.tm_sec < 60 ? local.tm_sec : 59;
  long whole = (static_cast<long>(local.tm_hour) * 60 + local.tm_min) * 60 + seconds;
  return whole * 100 + now.tv_nsec / 10000000;
}

}  // namespace

std::uint32_t TicksAt(double secondsSinceMidnight) {
  auto ticks = static_cast<std::uint32_t>(std::floor(secondsSinceMidnight * kTicksPerDay / kSecondsPerDay));
  return ticks < kTicksPerDay ? ticks : kTicksPerDay - 1;
}

float RealClock::SecondsSinceMidnight() {
  return static_cast<float>(static_cast<double>(HundredthsSinceMidnight()) / 100);
}

std::uint32_t RealClock::TicksSinceMidnight() {
  return TicksAt(static_cast<double>(HundredthsSinceMidnight()) / 100);
}

void RealClock::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  // An interruption by a stop signal unwinds the run; any other one only
  // resumes the sleep for the time that is left.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) ThrowIfStopRequested();
}

}  // namespace taglis
