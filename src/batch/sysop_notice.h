#ifndef TAGLIS_BATCH_SYSOP_NOTICE_H_
#define TAGLIS_BATCH_SYSOP_NOTICE_H_

#include <optional>
#include <string>

#include "batch/upload_outcome.h"

namespace taglis {

// Cron mails what a job writes to stderr, and a script reads the status:
// both say when a run that finished left uploads for the sysop, wherever
// the report went.

// kExitUploadsWait when an upload was left for the sysop, else kExitCompleted.
int FinishedRunStatus(const RunCounts& counts);

// "taglis: 2 uploads need the sysop, each named with why in the report and
// in the log FILE", or "" when none does.
std::string SysopNoticeLine(const RunCounts& counts, const std::optional<std::string>& logFile);

}  // namespace taglis

#endif  // TAGLIS_BATCH_SYSOP_NOTICE_H_
