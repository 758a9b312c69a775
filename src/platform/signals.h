#ifndef TAGLIS_PLATFORM_SIGNALS_H_
#define TAGLIS_PLATFORM_SIGNALS_H_

namespace taglis {

// SIGTERM, SIGHUP and SIGINT from outside only set a flag; the waits (key
// reads, sleeps) look at it and unwind the run with StopSignal.
void InstallStopHandlers();
// The signal that asked the run to stop, or 0.
int PendingStopSignal();
// Throws StopSignal when a stop signal is pending.
void ThrowIfStopRequested();
// For tests.
void RequestStopForTest(int signal);
void ClearStopRequest();

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_SIGNALS_H_
