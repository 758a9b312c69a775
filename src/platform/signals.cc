#include "platform/signals.h"

// Implementation details: the crash handler may only make async-signal-safe
// calls (tcsetattr, write, raise), so everything it needs is copied into
// fixed storage beforehand; it runs once (SA_RESETHAND) and re-raises the
// signal with its default action, so the process still ends as crashed
// (status and core dump as without the handler).

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace taglis {

namespace {

volatile sig_atomic_t pendingSignal = 0;

struct CrashRestore {
  volatile sig_atomic_t fd = -1;
  termios modes{};
  char leaveText[256] = {};
  std::size_t leaveLength = 0;
};
CrashRestore crashRestore;

void OnStopSignal(int signal) { pendingSignal = signal; }

void OnCrashSignal(int signal) {
  int fd = crashRestore.fd;
  if (fd >= 0) {
    tcsetattr(fd, TCSANOW, &crashRestore.modes);
    [[maybe_unused]] ssize_t ignored = write(fd, crashRestore.leaveText, crashRestore.leaveLength);
  }
  raise(signal);  // the default action now (SA_RESETHAND)
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallStopHandlers() {
  // No SA_RESTART: a blocked read or sleep returns EINTR, and the wait then
  // sees the flag.
  for (int s : kStopSignals) Install(s, OnStopSignal, 0);
  for (int s : kIgnoredSignals) Install(s, SIG_IGN, 0);
  for (int s : kCrashSignals) Install(s, OnCrashSignal, SA_RESETHAND | SA_NODEFER);
}

int PendingStopSignal() { return pendingSignal; }

void ThrowIfStopRequested() {
  if (int s = pendingSignal) throw StopSignal{s};
}

void StopForLostTerminal() {
  if (pendingSignal == 0) pendingSignal = SIGHUP;
  throw StopSignal{pendingSignal};
}

void RequestStopForTest(int signal) { pendingSignal = signal; }
void ClearStopRequest() { pendingSignal = 0; }

void RestoreTerminalOnCrash(int fd, const termios& modes, const std::string& leaveText) {
  crashRestore.fd = -1;
  crashRestore.modes = modes;
  crashRestore.leaveLength = std::min(leaveText.size(), sizeof crashRestore.leaveText);
  std::memcpy(crashRestore.leaveText, leaveText.data(), crashRestore.leaveLength);
  crashRestore.fd = fd;
}

void ForgetTerminalOnCrash() { crashRestore.fd = -1; }

}  // namespace taglis
