#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/errors.h"

namespace taglis {
namespace {

// The handlers of every signal the program sets, put back after the test.
class SignalHandlersTest : public ::testing::Test {
 protected:
  SignalHandlersTest() {
    for (int s : AllSignals()) {
      struct sigaction old {};
      sigaction(s, nullptr, &old);
      saved_.push_back({s, old});
    }
  }
  ~SignalHandlersTest() override {
    for (const auto& [s, old] : saved_) sigaction(s, &old, nullptr);
    ClearStopRequest();
  }
  static std::vector<int> AllSignals() {
    std::vector<int> all(std::begin(kStopSignals), std::end(kStopSignals));
    all.insert(all.end(), std::begin(kIgnoredSignals), std::end(kIgnoredSignals));
    all.insert(all.end(), std::begin(kCrashSignals), std::end(kCrashSignals));
    return all;
  }

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

// Every fatal signal that is no crash stops the run through the flag, so the
// run unwinds (files closed, terminal restored) with 128 + N; SIGPIPE and
// SIGXFSZ (a file-size limit) are ignored, so the write fails instead.
TEST_F(SignalHandlersTest, StopSignalsSetTheFlagAndPipeAndFileSizeAreIgnored) {
  InstallStopHandlers();
  for (int s : kStopSignals) {
    ClearStopRequest();
    ASSERT_EQ(raise(s), 0);
    EXPECT_EQ(PendingStopSignal(), s) << strsignal(s);
    try {
      ThrowIfStopRequested();
      ADD_FAILURE() << "no stop";
    } catch (const StopSignal& stop) {
      EXPECT_EQ(stop.signal, s);
    }
  }
  ClearStopRequest();
  for (int s : kIgnoredSignals) {
    ASSERT_EQ(raise(s), 0);  // the process goes on
    EXPECT_EQ(PendingStopSignal(), 0) << strsignal(s);
  }
}

// A terminal lost without SIGHUP ends the run as SIGHUP does; a signal that
// came first keeps its own number.
TEST_F(SignalHandlersTest, ALostTerminalStopsTheRunAsSighup) {
  ClearStopRequest();
  try {
    StopForLostTerminal();
  } catch (const StopSignal& stop) {
    EXPECT_EQ(stop.signal, SIGHUP);
  }
  RequestStopForTest(SIGTERM);
  try {
    StopForLostTerminal();
  } catch (const StopSignal& stop) {
    EXPECT_EQ(stop.signal, SIGTERM);
  }
}

// A crash signal sets the terminal's saved modes back and leaves the
// full-screen view, then ends the process with that signal.
TEST_F(SignalHandlersTest, ACrashRestoresTheTerminalThenEndsWithItsSignal) {
  for (int s : kCrashSignals) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios saved{};
    ASSERT_EQ(tcgetattr(slave, &saved), 0);
    ASSERT_TRUE(saved.c_lflag & ECHO);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      InstallStopHandlers();
      RestoreTerminalOnCrash(slave, saved, "\033[?25h\033[?1049l");
      termios raw = saved;
      cfmakeraw(&raw);
      tcsetattr(slave, TCSANOW, &raw);
      raise(s);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s) << strsignal(s) << " status " << status;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE((after.c_lflag & ECHO) && (after.c_lflag & ICANON)) << strsignal(s);
    char written[64] = {};
    fcntl(master, F_SETFL, O_NONBLOCK);
    ssize_t n = read(master, written, sizeof written - 1);
    EXPECT_EQ(std::string(written, n > 0 ? static_cast<std::size_t>(n) : 0), "\033[?25h\033[?1049l") << strsignal(s);
    close(slave);
    close(master);
  }
}

}  // namespace
}  // namespace taglis
