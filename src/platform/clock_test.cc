/*
 * Checks the fake clock's arithmetic at fixed times of day, and the real clock's ranges and its
 * sleep when signals interrupt it. DelayedSignal interrupts the sleeping test thread from a second
 * thread; the handler decides whether the sleep resumes or ends with StopSignal.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "runtime/errors.h"
#include "platform/signals.h"
#include "support/fake_clock.h"

namespace taglis {
namespace {

// 86399.5 s plus 1.5 s is 86401 s, which wraps to 1.0 s after midnight.
TEST(FakeClockTest, SleepMovesTimeAndWrapsAtMidnight) {
  FakeClock clock(86399.5);
  clock.Sleep(1500);
  EXPECT_NEAR(clock.now(), 1.0, 1e-9);
  EXPECT_NEAR(clock.totalSlept(), 1.5, 1e-9);
  EXPECT_FLOAT_EQ(clock.SecondsSinceMidnight(), 1.0f);
}

TEST(FakeClockTest, TicksSinceMidnight) {
  struct Case {
    double seconds;
    // At 1573040 ticks in 86400 s, 1 s is 18.2 ticks and 3600 s is 65543.3, both rounded down.
    std::uint32_t ticks;
  } cases[] = {{0, 0}, {1, 18}, {3600, 65543}, {86399.999, kTicksPerDay - 1}};
  for (const Case& c : cases) {
    FakeClock clock(c.seconds);
    EXPECT_EQ(clock.TicksSinceMidnight(), c.ticks) << c.seconds;
  }
}

TEST(RealClockTest, ValuesLieWithinTheDay) {
  RealClock clock;
  float seconds = clock.SecondsSinceMidnight();
  EXPECT_GE(seconds, 0.0f);
  EXPECT_LT(seconds, 86400.0f);
  EXPECT_LT(clock.TicksSinceMidnight(), kTicksPerDay);
}

void OnTestSignal(int) {}
void OnTestStop(int) { RequestStopForTest(SIGTERM); }

// Sends SIGUSR1 to the calling thread after `delay`, from another thread.
class DelayedSignal {
 public:
  DelayedSignal(void (*handler)(int), std::chrono::milliseconds delay) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the sleep sees EINTR
    sigaction(SIGUSR1, &action, &previous_);
    // Taken here, not inside the new thread, so that the signal reaches the thread that sleeps.
    pthread_t target = pthread_self();
    thread_ = std::thread([target, delay] {
      std::this_thread::sleep_for(delay);
      pthread_kill(target, SIGUSR1);
    });
  }
  ~DelayedSignal() {
    // The join comes first: a signal sent after the old action is back could end the process, as
    // SIGUSR1 does by default.
    thread_.join();
    sigaction(SIGUSR1, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
  std::thread thread_;
};

TEST(RealClockTest, SleepResumesAfterAnInterruption) {
  RealClock clock;
  auto start = std::chrono::steady_clock::now();
  {
    DelayedSignal signal(OnTestSignal, std::chrono::milliseconds(30));
    clock.Sleep(150);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST(RealClockTest, StopSignalEndsTheSleep) {
  RealClock clock;
  auto start = std::chrono::steady_clock::now();
  {
    DelayedSignal signal(OnTestStop, std::chrono::milliseconds(30));
    EXPECT_THROW(clock.Sleep(5000), StopSignal);
  }
  ClearStopRequest();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
}

}  // namespace
}  // namespace taglis
