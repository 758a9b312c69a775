#ifndef TAGLIS_BATCH_JSON_LINES_H_
#define TAGLIS_BATCH_JSON_LINES_H_

#include <string>

#include "batch/upload_outcome.h"

namespace taglis {

// The --json report of a file: one JSON object and a line end; empty fields
// are left out. Texts are the listing's CP437 bytes decoded to Unicode, so
// any JSON reader takes them; a control byte stays its own code point (JSON
// writes it as \u00XX).
std::string FileOutcomeJsonLine(const FileOutcome& outcome);
// The last object of a run: {"summary":true,"added":N,"skipped":N,"failed":N,"dry_run":B},
// with "warnings":N after "failed" when there were any, then "need_sysop":N
// when uploads were left for the sysop.
std::string SummaryJsonLine(const RunCounts& counts, bool dryRun);

}  // namespace taglis

#endif  // TAGLIS_BATCH_JSON_LINES_H_
