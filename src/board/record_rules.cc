#include "board/record_rules.h"

// Implementation details: the log's "added" line follows the record, never
// goes before it: a log line written first could not be taken back when the
// listing's write then failed on a full disk or a file-size limit, since the
// "not written" line that should follow it may fail the same way.

#include "platform/signals.h"
#include "runtime/errors.h"

namespace taglis {

void WriteThenLog(RunLog& log, std::vector<HeldLogLine>& held, const std::function<void()>& write) {
  std::vector<HeldLogLine> lines;
  lines.swap(held);
  try {
    write();
  } catch (const FatalError&) {
    for (const HeldLogLine& line : lines) {
      if (!line.recordName.empty()) {
        LogRecordNotWritten(log, line.recordName);
        continue;
      }
      try {
        AppendToLog(log, line.text);
      } catch (const FatalError&) {
        // The failure being reported is the write's.
      }
    }
    throw;
  }
  for (const HeldLogLine& line : lines) AppendToLog(log, line.text);
}

void StopBetweenFilesIfSignalled(const std::function<void()>& writeHeld) {
  if (PendingStopSignal() == 0) return;
  writeHeld();
  ThrowIfStopRequested();
}

void LogStoppedRunSummary(RunLog& log, const std::string& summary, const std::string& stoppedBy) {
  try {
    AppendToLog(log, summary + " (stopped by " + stoppedBy + ")");
  } catch (const FatalError&) {
  }
  CloseRunLog(log);
}

void CloseRunFiles(TextFiles& files, TextFile& master, RunLog& log, const std::string& summary) {
  CloseFile(files, master);
  CloseAllFiles(files);
  AppendToLog(log, summary);
  FinishRunLog(log);
  ThrowIfStopRequested();
}

}  // namespace taglis
