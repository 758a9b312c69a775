#ifndef TAGLIS_TESTS_SUPPORT_FAKE_CLOCK_H_
#define TAGLIS_TESTS_SUPPORT_FAKE_CLOCK_H_

#include <cstdint>

#include "platform/clock.h"

namespace taglis {

// A clock for tests: time moves only when Sleep is called, at once.
class FakeClock : public Clock {
 public:
  explicit FakeClock(double startSeconds = 12 * 3600.0) : now_(startSeconds) {}
  float SecondsSinceMidnight() override;
  std::uint32_t TicksSinceMidnight() override;
  void Sleep(int milliseconds) override;

  double now() const { return now_; }           // seconds since midnight
  double totalSlept() const { return slept_; }  // seconds
  void set_now(double seconds) { now_ = seconds; }

 private:
  double now_;
  double slept_ = 0;
};

}  // namespace taglis

#endif  // TAGLIS_TESTS_SUPPORT_FAKE_CLOCK_H_
