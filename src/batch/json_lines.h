#ifndef TAGLIS_BATCH_JSON_LINES_H_
#define TAGLIS_BATCH_JSON_LINES_H_

#include <string>
#include <vector>


namespace taglis {

// What became of one file of a batch run, as --json reports it. Empty
// fields are left out of the object.
struct FileOutcome {
  std::string file;         // the name as the report shows it
  std::string action;       // "added", "skipped" or "failed"
  std::string reason;       // why skipped or failed; for an added file why it got the batch description
  std::string description;  // added: the description as the record holds it, blanks cut
  std::string category;     // added: the record's code
  std::string record;       // added: the record line, without its CR LF
  std::string movedTo;      // --move: where the file now is
  std::string sameAs;       // --same-content: the file whose bytes it repeats
  std::string warning = {};  // added: a record RBBS cannot read in step ("record of 84 characters, ...")
  std::string notTested = {};  // added with --test: why its archive could not be tested
  std::string notCompared = {};  // added with --same-content: why files of its size were not compared with it
};

struct RunCounts {
  long added = 0;
  long skipped = 0;
  long failed = 0;
  long warnings = 0;  // records of another length than the listing's
};

// One JSON object and a line end. Texts are the listing's CP437 bytes
// decoded to Unicode, so any JSON reader takes them; a control byte stays
// its own code point (JSON writes it as \u00XX).
std::string FileOutcomeJsonLine(const FileOutcome& outcome);
// The last object of a run: {"summary":true,"added":N,"skipped":N,"failed":N,"dry_run":B},
// with "warnings":N after "failed" when there were any.
std::string SummaryJsonLine(const RunCounts& counts, bool dryRun);

}  // namespace taglis

#endif  // TAGLIS_BATCH_JSON_LINES_H_
