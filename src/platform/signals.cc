#include "platform/signals.h"

#include <signal.h>

#include "driver/errors.h"

namespace taglis {

namespace {

volatile sig_atomic_t pendingSignal = 0;

void OnStopSignal(int signal) { pendingSignal = signal; }

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocked read or sleep returns EINTR, and the wait then
  // sees the flag.
  action.sa_flags = 0;
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
}

int PendingStopSignal() { return pendingSignal; }

void ThrowIfStopRequested() {
  if (int s = pendingSignal) throw StopSignal{s};
}

void RequestStopForTest(int signal) { pendingSignal = signal; }
void ClearStopRequest() { pendingSignal = 0; }

}  // namespace taglis
