#ifndef TAGLIS_RUNTIME_ERRORS_H_
#define TAGLIS_RUNTIME_ERRORS_H_

#include <string>

#include "platform/signals.h"  // StopSignal

namespace taglis {

// What a failure was, where plain words need more than its message and
// error number say.
enum class FailureKind {
  Plain,
  HeldByAnotherRun,  // the lock of a file another run holds
  ListingTooLong,    // a listing of more lines than the table has slots
};

// A failing operation ends the run: it throws FatalError, and the run unwinds
// to the top of the flow, which writes the fatal report. `site` names the
// failing step ("OpenForReading", "LoadListings.ReadLine", ...); the report's
// XXXX:XXXX location is derived from it, so it is stable from build to build.
struct FatalError {
  std::string message;  // a text of the standard message table, e.g. "File not found"
  std::string site;
  // The file or directory the failing operation was on, when there was one:
  // its name as the caller gave it (a DOS path from the setup) and as it was
  // mapped on Linux, and the system's error number (0 when no system call
  // failed, as for a line too many or a malformed number).
  std::string path = {};
  std::string systemPath = {};
  int error = 0;
  // Plain words for stderr when neither the error number nor the message
  // says it ("removed or replaced while the run was on"); usually empty.
  std::string reason = {};
  FailureKind kind = FailureKind::Plain;
};

// Ctrl-C or Ctrl-Break at a prompt.
struct BreakKeyPressed {};

// Exit statuses of a run.
enum ExitStatus : int {
  kExitCompleted = 0,          // the closing screen was reached normally
  kExitFatal = 1,              // the fatal report
  kExitBreak = 2,              // the break key at a prompt
  kExitTooManyCategories = 3,  // the category chooser stopped the run
  kExitUploadsWait = 4,        // a batch run that finished with uploads left for the sysop
  kExitUsage = 64,             // a command line that cannot be run (an unknown option, ...)
  kExitSignalBase = 128,       // 128 + the signal number
};

[[noreturn]] inline void RaiseFatal(std::string message, std::string site) {
  throw FatalError{std::move(message), std::move(site), {}, {}, 0};
}

// The same, for a failure on a named file.
[[noreturn]] inline void RaiseFileFatal(std::string message, std::string site, std::string path,
                                        std::string systemPath, int error) {
  throw FatalError{std::move(message), std::move(site), std::move(path), std::move(systemPath), error};
}

// The reason for a failure, in plain words: its own `reason` when it has
// one, then by its kind ("locked by another taglis run", "more than 1200
// lines"), strerror's text for any other system error, and the report's own
// message when no system call failed.
std::string FailureReason(const FatalError& error);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_ERRORS_H_
