#ifndef TAGLIS_PLATFORM_CLOCK_H_
#define TAGLIS_PLATFORM_CLOCK_H_

#include <cstdint>

namespace taglis {

inline constexpr std::uint32_t kTicksPerDay = 1573040;

// The two clocks of the pauses, and a way to wait that does not spin.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight in steps of 1/100 s, 0 <= value < 86400.
  virtual float SecondsSinceMidnight() = 0;
  // BIOS-style timer ticks since local midnight, about 18.2 per second,
  // 0 <= value < kTicksPerDay.
  virtual std::uint32_t TicksSinceMidnight() = 0;
  // Sleeps about `milliseconds`; may throw StopSignal when a stop signal
  // arrives meanwhile. Resumes after an interrupted system call otherwise.
  virtual void Sleep(int milliseconds) = 0;
};

// The machine's local time of day.
// The tick count (0 to kTicksPerDay - 1) at a time of day, in seconds
// since midnight.
std::uint32_t TicksAt(double secondsSinceMidnight);

class RealClock : public Clock {
 public:
  float SecondsSinceMidnight() override;
  std::uint32_t TicksSinceMidnight() override;
  void Sleep(int milliseconds) override;
};

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_CLOCK_H_
