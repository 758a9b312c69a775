/*
 * Tells the outcome of a finished run by exit status and by one line of text; both go by
 * needSysop, so the line is empty exactly when the status is kExitCompleted.
 */
#include "batch/sysop_notice.h"

#include "platform/plain_text.h"
#include "runtime/errors.h"

namespace taglis {

int FinishedRunStatus(const RunCounts& counts) { return counts.needSysop > 0 ? kExitUploadsWait : kExitCompleted; }

std::string SysopNoticeLine(const RunCounts& counts, const std::optional<std::string>& logFile) {
  if (counts.needSysop <= 0) return {};
  const bool one = counts.needSysop == 1;
  std::string line = "taglis: " + std::to_string(counts.needSysop) + (one ? " upload needs" : " uploads need") +
                     " the sysop, " + (one ? "named" : "each named") + " with why in the report";
  if (logFile) line += " and in the log " + *logFile;
  // The log's name may hold control bytes, which must not reach a terminal raw.
  return WithControlBytesVisible(line);
}

}  // namespace taglis
