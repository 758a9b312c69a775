/*
 * Opens a board file as a run would and turns what its bytes would do to that run into findings.
 * OpenAsRunDoes is the path through it: it opens the file, scans it by its system path, passes the
 * pieces to a LineShaper when line shapes are wanted, and lets ReportBytes judge the gathered
 * facts before the caller gets the open file. The small text helpers keep the wording alike across
 * the checks. Checker::Error and Checker::Note both end in Checker::Add, which fixes how a file
 * name is shown.
 */
#include "check/board_checker.h"

// Implementation details: the bytes of a board file are read once more past
// the run's readers, by the runtime's scanner (the rule the batch run holds
// the files to, too), piece by piece, so a file of any size is checked in the
// memory of one piece; the setup and category files' line shapes are taken
// from the same pieces.

#include <cctype>

#include "board/failure_text.h"
#include "platform/cp437.h"
#include "platform/plain_text.h"
#include "runtime/errors.h"

namespace taglis {

namespace {

constexpr char kCR = kTextCR;
constexpr char kLF = kTextLF;

// The shapes of the first lines of a text taken piece by piece.
class LineShaper {
 public:
  explicit LineShaper(std::size_t wanted) : wanted_(wanted) {}

  void Feed(std::string_view text) {
    // Once the wanted number of shapes is reached the rest of the text is skipped, so a caller
    // that wants a few lines pays nothing for a long tail.
    for (std::size_t i = 0; i < text.size() && shapes_.size() < wanted_; ++i) {
      char c = text[i];
      // A CR cannot be judged until the byte after it is known, and that byte may come in the next
      // piece. Kept in a member, the CR of "A\r" followed by a piece "\nB" still ends the line.
      if (pendingCR_) {
        pendingCR_ = false;
        if (c == kLF) {
          EndShape();
          continue;
        }
        // A CR with no LF behind it is content, so it makes its line non-blank. In CR CR LF the
        // first CR lands here and the second ends the line.
        AddToShape(kCR);
      }
      if (c == kCR) {
        lineStarted_ = true;
        pendingCR_ = true;
      } else {
        AddToShape(c);
      }
    }
  }

  // A CR still held belongs to the last line, and a last line without CR LF counts. A text that
  // ends in CR LF gets no extra empty line, since nothing has started after it. The shapes are
  // moved out, so call this once, after the last Feed.
  std::vector<LineShape> Finish() {
    if (pendingCR_) AddToShape(kCR);
    if (lineStarted_) EndShape();
    return std::move(shapes_);
  }

 private:
  void AddToShape(char c) {
    lineStarted_ = true;
    if (c != ' ' && c != '\t') current_.blank = false;
    // Commas count only outside quotes: 1,"GA, GB",x has three commas but gives three fields, as
    // the one after GA is skipped. A doubled quote flips the state twice and leaves it as it was.
    if (c == '"') current_.quoteOpen = !current_.quoteOpen;
    else if (c == ',' && !current_.quoteOpen) ++current_.fields;
  }

  void EndShape() {
    if (shapes_.size() < wanted_) shapes_.push_back(current_);
    // The quote state starts closed again on each line, so shapes after a line with an open quote
    // do not know that its field goes on.
    current_ = LineShape{};
    lineStarted_ = false;
  }

  std::size_t wanted_;
  std::vector<LineShape> shapes_;
  LineShape current_;
  bool lineStarted_ = false;
  bool pendingCR_ = false;
};

void ReportBytes(Checker& c, const std::string& file, FileKind kind, const TextBytes& facts) {
  if (!EndsEveryLineInCrLf(facts) && !facts.OneLongLine()) {
    c.Error(file, facts.firstLoneLineFeedLine,
            Plural(facts.loneLineFeeds, "line ends", "lines end") +
                " in LF alone, as a Linux editor saves them: a run ends a line only at CR LF, so it reads each "
                "such line together with the next one as one line");
  } else if (!EndsEveryLineInCrLf(facts)) {
    std::string what = Plural(facts.loneLineFeeds, "line ends", "lines end") +
                       " in LF alone, as a Linux editor saves them: a run ends a line only at CR LF and reads ";
    if (kind == FileKind::Setup)
      what += "the file as one long line, so it cannot find its ten values";
    else if (kind == FileKind::CategoryFile)
      what += "the file as one long line, so a field not in double quotes runs on into the next line's "
              "first field and later records are shifted";
    else
      what += "the listing as one long line: its duplicate check sees only the first name, the records it "
              "adds end in CR LF unlike the lines before them, and RBBS, reading fixed-length records, "
              "misreads every line";
    c.Error(file, facts.firstLoneLineFeedLine, what);
  }
  if (facts.nuls > 0) {
    std::string what = Plural(facts.nuls, "NUL byte", "NUL bytes") + " in the text: a run drops them";
    // The same byte weighs differently by kind: an error in a listing, where it shifts
    // fixed-length records, and a note elsewhere.
    if (IsListing(kind)) {
      what += ", but RBBS reads each as a character of its line, so the line is longer than its record "
              "and every line after it is misaligned";
      c.Error(file, facts.firstNulLine, what);
    } else {
      c.Note(file, facts.firstNulLine, what);
    }
  }
  if (facts.hiddenBytes > 0) {
    std::string what = "a Ctrl-Z ends the file here, and " + Plural(facts.hiddenBytes, "byte", "bytes") +
                       " of text stand behind it, which a run never reads";
    if (kind == FileKind::Setup) {
      c.Note(file, facts.ctrlZLine, what);
    } else {
      if (kind == FileKind::CategoryFile) what += ": the codes behind it are never shown";
      else what += ": the duplicate check never sees the names behind it";
      c.Error(file, facts.ctrlZLine, what);
    }
  }
}

}  // namespace

std::string Quoted(const std::string& text) {
  constexpr std::size_t kShown = 40;
  // The cut is made on the CP437 bytes, before the conversion, so it cannot split a UTF-8
  // sequence. A text of 40 bytes is shown whole; one of 41 loses its last byte to the dots.
  if (text.size() > kShown) return "\"" + Cp437ToVisibleUtf8(text.substr(0, kShown)) + "\"...";
  return "\"" + Cp437ToVisibleUtf8(text) + "\"";
}

// Callers put the verb into both forms, giving "1 line ends" but "2 lines end"; zero takes the
// plural.
std::string Plural(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

bool EndsWithSeparator(const std::string& directory) {
  // A colon counts, because adding a backslash to "C:" would turn the drive's current directory
  // into its root. Empty gives false, so a caller that appends a separator must deal with an empty
  // directory first.
  return !directory.empty() && (directory.back() == '\\' || directory.back() == '/' || directory.back() == ':');
}

std::string StopsBeforeFirstQuestion(const std::string& message) {
  return "a run would stop with \"" + message + "\" before its first question";
}

std::string CannotBeRead(const std::string& message) {
  return "cannot be read (" + message + "): " + StopsBeforeFirstQuestion(message);
}

void Checker::Add(FindingLevel level, const std::string& file, long line, std::string text) {
  // Only the file name is converted here. Pass it as raw CP437, and pass the text already fit to
  // show, for example through Quoted.
  findings.push_back({level, Cp437ToVisibleUtf8(file), line, std::move(text)});
}

std::string Checker::LookedFor(const std::string& dosPath, const std::string& systemPath) const {
  std::string text = "looked for at " + WithControlBytesVisible(systemPath);
  // The cast is needed because isalpha is undefined for negative values, which CP437 bytes above
  // 127 become where char is signed.
  if (dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    std::string variable = DriveVariable(dosPath[0]);
    if (!env(variable)) text += "; " + variable + " is not set, so the drive letter was dropped";
  }
  return text;
}

std::optional<OpenedBoardFile> OpenAsRunDoes(Checker& c, const std::string& path, FileKind kind,
                                        const std::function<std::string(const std::string&)>& consequence,
                                        std::size_t shapesWanted) {
  // On success the file stays open and the caller must close it; on either failure nothing is left
  // open for the caller.
  OpenedBoardFile opened;
  try {
    opened.file = OpenForReading(c.files, path);
  } catch (const FatalError& e) {
    c.Error(path, 0, "cannot be read (" + e.message + ", " + c.LookedFor(path, e.systemPath) + "): " +
                         consequence(e.message));
    return std::nullopt;
  }
  std::string systemPath = SystemPathOf(c.files, opened.file);
  LineShaper shaper(shapesWanted);
  TextPieceReader shapeEach;
  // Left empty when no shapes are wanted. The lambda holds the shaper by reference, so the shaper
  // must outlive the scan.
  if (shapesWanted > 0) shapeEach = [&shaper](std::string_view piece) { shaper.Feed(piece); };
  // Unlike the open above, which throws, the scan reports failure as a negative code, so its
  // message has to be built here.
  if (int r = ScanTextFile(c.fs, systemPath, &opened.facts, shapeEach); r < 0) {
    CloseFile(c.files, opened.file);
    std::string message = MessageForError(c.fs, r, systemPath);
    c.Error(path, 0, "cannot be read (" + message + "): " + consequence(message));
    return std::nullopt;
  }
  opened.shapes = shaper.Finish();
  ReportBytes(c, path, kind, opened.facts);
  return opened;
}

}  // namespace taglis
