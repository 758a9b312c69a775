#ifndef TAGLIS_BOARD_RECORD_RULES_H_
#define TAGLIS_BOARD_RECORD_RULES_H_

#include <functional>
#include <string>
#include <vector>

#include "board/run_log.h"
#include "runtime/text_file.h"

namespace taglis {

// The rules both runs follow around the records they add to the master
// listing, in one place: the listing first, then the log; what a stop signal
// between two files writes; the order in which a run's files are closed.

// A line of the log that waits for the records in front of it.
struct HeldLogLine {
  std::string text;        // what the log says once the records are written
  std::string recordName;  // the record's name when the line says it was added; "" otherwise
};

// Runs `write`, which puts records in the master listing; only once it has
// returned do the `held` lines go to the log, so the log never claims a
// record the listing lacks. When it fails, the log says of each record that
// it was not written (and still gets the other lines), as far as the log can
// be written, and the failure goes on. `held` is empty afterwards.
void WriteThenLog(RunLog& log, std::vector<HeldLogLine>& held, const std::function<void()>& write);

// Between two files of a scan: when a stop signal has come, the records held
// so far are written first (`writeHeld`), then the run stops (StopSignal).
void StopBetweenFilesIfSignalled(const std::function<void()>& writeHeld);

// A run ended by the break key or a stop signal: its summary as the log's
// last line, "1 added, 0 skipped (stopped by the break key)", as far as the
// log can be written; the log is closed. Never throws.
void LogStoppedRunSummary(RunLog& log, const std::string& summary, const std::string& stoppedBy);

// The end of a run that completed: the master listing is closed on its own
// first, so that a failure to complete it is reported rather than dropped;
// then every other file; then the log, its last line the run's `summary`
// ("3 added, 2 skipped"). A stop signal that came meanwhile, after the last
// wait, still ends the run as stopped.
void CloseRunFiles(TextFiles& files, TextFile& master, RunLog& log, const std::string& summary);

}  // namespace taglis

#endif  // TAGLIS_BOARD_RECORD_RULES_H_
