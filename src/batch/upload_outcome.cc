/*
 * Words an upload's outcome for the report and the log, and keeps the run's counts. ReportLinesOf
 * puts the report together from the one-line builders, which return "" when they have nothing to
 * say; DecisionLogLine shares their wording but gives an added file's whole record. MoveIsLogged
 * and RejectIsLogged pick the move and reject lines that belong in the log.
 */
#include "batch/upload_outcome.h"

#include "platform/plain_text.h"

namespace taglis {

namespace {

// What follows an added file's line: why it got the batch description, and
// with --test why its archive could not be tested.
std::string AddedNotes(const UploadOutcome& outcome) {
  std::string notes;
  if (!outcome.reason.empty()) notes += " (batch description: " + ControlBytesBlanked(outcome.reason) + ")";
  if (!outcome.notTested.empty()) notes += " (not tested: " + ControlBytesBlanked(outcome.notTested) + ")";
  for (const std::string& pair : outcome.notComparedWith) notes += " (not compared with " + pair + ")";
  if (!outcome.readBoundReached.empty()) notes += " (not compared: " + outcome.readBoundReached + ")";
  if (!outcome.descriptionSource.empty()) notes += " (description from " + outcome.descriptionSource + ")";
  return notes;
}

std::string FileLine(const UploadOutcome& outcome) {
  // Blanks are cut before the notes are added, so an empty description leaves no double space in
  // front of them.
  if (outcome.action == "added")
    return WithoutTrailingBlanks("added " + outcome.file + " " + outcome.category + " " + outcome.description) +
           AddedNotes(outcome);
  // The reason here is only "same content", so the general form below would not name the file it
  // matches.
  if (!outcome.sameAs.empty()) return "skipped " + outcome.file + ": same content as " + outcome.sameAs;
  return outcome.action + " " + outcome.file + " " + outcome.reason;
}

}  // namespace

std::string ControlBytesBlanked(std::string text) {
  // One blank for each byte keeps the length, and a line break cannot split a report line. Without
  // the cast, bytes from 0x80 on could compare as negative and be blanked too.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

void Count(RunCounts& counts, const UploadOutcome& outcome) {
  if (outcome.action == "added") ++counts.added;
  if (outcome.action == "skipped") ++counts.skipped;
  // An outcome with both warnings counts once, though ReportLinesOf shows two lines for it.
  if (!outcome.warning.empty() || !outcome.listingWarning.empty()) ++counts.warnings;
  if (outcome.needsSysop) ++counts.needSysop;
}

// For an outcome that Count has already seen: the flag keeps it from being counted twice. Called
// before Count, it would add one here and Count another.
void MarkNeedsSysop(RunCounts& counts, UploadOutcome& outcome) {
  if (outcome.needsSysop) return;
  outcome.needsSysop = true;
  ++counts.needSysop;
}

std::vector<std::string> ReportLinesOf(const UploadOutcome& outcome, bool dryRun) {
  std::vector<std::string> lines = {FileLine(outcome)};
  if (std::string moved = MoveLine(outcome); !moved.empty()) lines.push_back(moved);
  if (std::string rejected = RejectLine(outcome); !rejected.empty()) lines.push_back(rejected);
  // A dry run writes no record to the master listing, so the report shows it instead.
  if (dryRun && !outcome.record.empty()) lines.push_back(outcome.record);
  if (std::string warning = WarningLogLine(outcome); !warning.empty()) lines.push_back(warning);
  if (std::string warning = ListingWarningLine(outcome); !warning.empty()) lines.push_back(warning);
  return lines;
}

std::string DecisionLogLine(const UploadOutcome& outcome) {
  // An upload the master listing already names gets no decision line, so "" here means there is
  // nothing to log.
  if (outcome.listedAlready) return {};
  if (outcome.action == "added") return "added " + outcome.record + AddedNotes(outcome);
  return FileLine(outcome);
}

std::string WarningLogLine(const UploadOutcome& outcome) {
  return outcome.warning.empty() ? std::string() : "warning: " + outcome.file + ": " + outcome.warning;
}

std::string ListingWarningLine(const UploadOutcome& outcome) {
  if (outcome.listingWarning.empty()) return {};
  return "warning: " + outcome.file + ": " + outcome.listingWarning;
}

std::string MoveLine(const UploadOutcome& outcome) {
  switch (outcome.move) {
    case UploadOutcome::Move::None:
      return {};
    case UploadOutcome::Move::Moved:
      return "moved " + outcome.file + " to " + outcome.movedTo;
    case UploadOutcome::Move::WouldMove:
      return "would move " + outcome.file + " to " + outcome.movedTo;
    case UploadOutcome::Move::NotMovedTaken:
      return "not moved " + outcome.file + ": already in the download directory";
    case UploadOutcome::Move::NotMoved:
      return "not moved " + outcome.file + ": " + outcome.notMoved;
  }
  // With no default case above, a compiler can warn when a new Move value is left unhandled.
  return {};
}

// WouldMove is left out, as nothing happened to the file.
bool MoveIsLogged(const UploadOutcome& outcome) {
  return outcome.move == UploadOutcome::Move::Moved || outcome.move == UploadOutcome::Move::NotMovedTaken ||
         outcome.move == UploadOutcome::Move::NotMoved;
}

std::string RejectLine(const UploadOutcome& outcome) {
  switch (outcome.rejected) {
    case UploadOutcome::Reject::None:
      return {};
    case UploadOutcome::Reject::Rejected:
      return "rejected " + outcome.file + " to " + outcome.rejectedTo + ": " + outcome.reason;
    case UploadOutcome::Reject::WouldReject:
      return "would reject " + outcome.file + " to " + outcome.rejectedTo + ": " + outcome.reason;
    case UploadOutcome::Reject::NotRejected:
      // Gives why setting the file aside failed; why it was to be set aside stands in the file's
      // own line.
      return "not rejected " + outcome.file + ": " + outcome.notRejected;
  }
  return {};
}

bool RejectIsLogged(const UploadOutcome& outcome) {
  return outcome.rejected == UploadOutcome::Reject::Rejected ||
         outcome.rejected == UploadOutcome::Reject::NotRejected;
}

}  // namespace taglis
