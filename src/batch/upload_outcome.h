#ifndef TAGLIS_BATCH_UPLOAD_OUTCOME_H_
#define TAGLIS_BATCH_UPLOAD_OUTCOME_H_

#include <string>
#include <vector>

namespace taglis {

// What became of one file of a batch run: the steps decide it, and the text
// report, the JSON report and the log each render it in one place. Empty
// fields do not apply.
struct UploadOutcome {
  std::string file = {};         // the name as the report shows it
  std::string action = {};       // "added", "skipped" or "failed"
  std::string reason = {};       // why skipped or failed; for an added file why it got the batch description
  std::string description = {};  // added: the description as the record holds it, blanks cut
  std::string category = {};     // added: the record's code
  std::string record = {};       // added: the record line, without its CR LF
  std::string movedTo = {};      // --move: where the file now is (or would be, in a dry run)
  std::string sameAs = {};       // --same-content: the file whose bytes it repeats
  std::string warning = {};    // added: a record RBBS cannot read in step ("record of 84 characters, ...")
  std::string notTested = {};  // added with --test: why its archive could not be tested
  // Added with --same-content: the files of its size it was not compared
  // with, each "C:\DOWN\A.ZIP: Permission denied", and "read bound of 4 GiB
  // reached" when the run's read bound left some out.
  std::vector<std::string> notComparedWith = {};
  std::string readBoundReached = {};
  // --descriptions: the source that gave the description ("tic", "diz", ...,
  // "uploads listing").
  std::string descriptionSource = {};
  // Skipped because the master listing names it: the log only counts such
  // files, so that it does not name them again every night.
  bool listedAlready = false;
  // Left for the sysop to look at (damaged, refused, rejected, not moved, a
  // taken name, not scanned): the run's exit status says so to cron.
  bool needsSysop = false;
  // Goes to the folder of --reject when one is given: damaged, no archive
  // though named one, no 8.3 name, a new upload under a taken name, or
  // refused by a scanner (its step sets this with needsSysop).
  bool reject = false;
  // --move: what became of the move, once the block of its record is written.
  enum class Move { None, Moved, WouldMove, NotMovedTaken, NotMoved };
  Move move = Move::None;
  std::string diskName = {};     // the name on disk, where it differs from `file` (the record's)
  std::string movedToPath = {};  // --move: the Linux path of `movedTo`, absolute
  std::string sameAsPath = {};   // --same-content: the Linux path of `sameAs`, absolute
  // Its uploaded-files listing line does not stand in its columns, so the
  // description taken from it is not what the uploader wrote.
  std::string listingWarning = {};
  std::string notMoved = {};  // Move::NotMoved: why the file stays where it is
  // --reject: what became of it, once the block it waits with is written.
  enum class Reject { None, Rejected, WouldReject, NotRejected };
  Reject rejected = Reject::None;
  std::string rejectedTo = {};   // where the file now is (or would be, in a dry run), a Linux path
  std::string notRejected = {};  // Reject::NotRejected: why it stays where it is
};

using FileOutcome = UploadOutcome;

struct RunCounts {
  long added = 0;
  long skipped = 0;
  long failed = 0;
  long warnings = 0;  // records of another length than the listing's
  long needSysop = 0;  // outcomes left for the sysop
};

// A reason's control bytes (a library's message may quote the archive)
// become blanks.
std::string ControlBytesBlanked(std::string text);

// Counts a decided outcome.
void Count(RunCounts& counts, const UploadOutcome& outcome);
// An outcome counted already that turns out to need the sysop (a move or a
// reject that could not be made): marked, and counted once.
void MarkNeedsSysop(RunCounts& counts, UploadOutcome& outcome);

// The text report's lines of an outcome, as CP437 text: the file's line
// ("added NAME CODE DESCRIPTION", "skipped NAME REASON"), its move's line,
// in a dry run the record it would add, and its record's warning.
std::vector<std::string> ReportLinesOf(const UploadOutcome& outcome, bool dryRun);
// The log's line for the decision: "added RECORD ..." or the report's
// "skipped ..." line; "" for a file the log only counts (listed already).
std::string DecisionLogLine(const UploadOutcome& outcome);
// The log's line for a record's warning, or "".
std::string WarningLogLine(const UploadOutcome& outcome);
// "warning: NAME: ..." for its uploaded-files listing line, or "".
std::string ListingWarningLine(const UploadOutcome& outcome);
// The line of the move ("moved NAME to PATH"), or "" when there is none.
std::string MoveLine(const UploadOutcome& outcome);
// Whether the log names the move (a dry run moves nothing).
bool MoveIsLogged(const UploadOutcome& outcome);
// The line of the reject ("rejected NAME to PATH: REASON"), or "".
std::string RejectLine(const UploadOutcome& outcome);
// Whether the log names the reject (a dry run moves nothing).
bool RejectIsLogged(const UploadOutcome& outcome);

}  // namespace taglis

#endif  // TAGLIS_BATCH_UPLOAD_OUTCOME_H_
