#ifndef TAGLIS_BATCH_BATCH_REPORT_H_
#define TAGLIS_BATCH_BATCH_REPORT_H_

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/upload_outcome.h"

namespace taglis {

// Where the report goes, and how.
struct ReportStreams {
  std::ostream* out = nullptr;  // the report, one line per file, and the summary
  std::ostream* err = nullptr;  // the progress display
  bool outIsTerminal = false;
  bool errIsTerminal = false;   // the progress display is shown only then
  bool json = false;            // --json: an object per file
  bool dryRun = false;          // --dry-run: each added file's record follows its line
};

// The report on stdout and the progress display on stderr. Wherever the
// report goes (a terminal, a pipe, a file) every text is UTF-8, each byte as
// the CP437 glyph the DOS screen shows for it: a control byte as its picture
// (ESC as ←, a line feed as ◙), so no name can forge a line or reach a
// terminal as a control; 0x80-0x9F as the letters they are (Ç ü é). The
// listings keep their bytes. Lines are held until Show, which a written block
// of records calls, so the report never names a record the listing lacks.
struct Report {
  // A file's outcome (kept until shown, since a move after the block's write
  // completes it), or a line of its own: text, or with --json an object.
  struct Held {
    std::optional<UploadOutcome> outcome;
    std::string line = {};
    bool isJson = false;
  };
  ReportStreams streams;
  bool progressShown = false;
  std::vector<Held> held = {};
  // The names of the files whose records a failure kept out of the listing.
  std::vector<std::string> notWritten = {};
};

void ReportLine(Report& report, const std::string& text);
void ReportJsonLine(Report& report, const std::string& object);
// A file's outcome; its place in `held`, for the move that completes it.
std::size_t ReportFile(Report& report, UploadOutcome&& outcome);
// The held lines go out, each outcome rendered as text or JSON.
void ShowReport(Report& report);
// "[ 420/1000] NAME": the entry reached of all the directory's entries.
void ShowProgress(Report& report, std::size_t at, std::size_t total, const std::string& name);
void ClearProgress(Report& report);

}  // namespace taglis

#endif  // TAGLIS_BATCH_BATCH_REPORT_H_
