#ifndef TAGLIS_PLATFORM_SIGNALS_H_
#define TAGLIS_PLATFORM_SIGNALS_H_

#include <signal.h>
#include <termios.h>

#include <string>

namespace taglis {

// A stop signal from outside (SIGTERM, SIGHUP, SIGINT, ...; see
// kStopSignals below), or a lost terminal: the run unwinds, closes every file
// and restores the terminal, with no report and no key wait.
struct StopSignal {
  int signal;
};

// The signals that stop a run from outside: SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU and SIGVTALRM only set a flag; the waits
// (key reads, sleeps) look at it and unwind the run with StopSignal, so every
// file is closed and the terminal restored. SIGPIPE and SIGXFSZ are ignored:
// the write that would raise them fails with its error (EPIPE, EFBIG)
// instead, and the run ends through its fatal report. The crash signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) restore the terminal noted with
// RestoreTerminalOnCrash, then end the process as the signal would.
void InstallStopHandlers();
inline constexpr int kStopSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,  SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM};
inline constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The signal that asked the run to stop, or 0.
int PendingStopSignal();
// Throws StopSignal when a stop signal is pending.
void ThrowIfStopRequested();
// The terminal went away (an error or the end of file on its key read)
// without a SIGHUP reaching the program: the run ends as SIGHUP ends it.
[[noreturn]] void StopForLostTerminal();
// For tests.
void RequestStopForTest(int signal);
void ClearStopRequest();

// What the crash handler sets back on terminal `fd`: its modes from before
// the run, then `leaveText` (keypad numeric, show the cursor, leave the
// full-screen view) in one write. Noted when the full-screen view starts,
// forgotten when it ends normally.
void RestoreTerminalOnCrash(int fd, const termios& modes, const std::string& leaveText);
void ForgetTerminalOnCrash();

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_SIGNALS_H_
