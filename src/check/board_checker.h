#ifndef TAGLIS_CHECK_BOARD_CHECKER_H_
#define TAGLIS_CHECK_BOARD_CHECKER_H_

// What the parts of the board check share: the findings being gathered,
// the cap on findings of one kind, and a board file opened as a run opens it
// with the facts of its bytes. Each part checks one of the board's files
// (setup_check, listing_check, category_check, directory_check); CheckBoard
// calls them in the order a run reads the files.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/board_check.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "runtime/text_bytes.h"
#include "runtime/text_file.h"

namespace taglis {

inline constexpr std::size_t kLinesNamed = 5;  // lines of one kind named in one file before the rest is summed up
inline constexpr char kPastEnd[] = "Input past end of file";

enum class FileKind { Setup, UploadedListing, MasterListing, CategoryFile };

inline bool IsListing(FileKind kind) { return kind == FileKind::UploadedListing || kind == FileKind::MasterListing; }

// A text of the board's files (CP437) in double quotes, as UTF-8 with its
// control bytes visible; a long one (garbage, most likely) is cut so that
// its finding stays one line.
std::string Quoted(const std::string& text);

std::string Plural(std::size_t count, const std::string& one, const std::string& many);

bool IsBlankLine(const std::string& line);

bool EndsWithSeparator(const std::string& directory);

std::string StopsBeforeFirstQuestion(const std::string& message);

std::string CannotBeRead(const std::string& message);

struct Checker {
  FileSystem& fs;
  const EnvironmentLookup& env;
  TextFiles files;
  std::vector<Finding> findings;

  void Add(FindingLevel level, const std::string& file, long line, std::string text);
  void Error(const std::string& file, long line, std::string text) {
    Add(FindingLevel::Error, file, line, std::move(text));
  }
  void Note(const std::string& file, long line, std::string text) {
    Add(FindingLevel::Note, file, line, std::move(text));
  }

  // Where a DOS path was looked for, and why a drive letter went missing.
  std::string LookedFor(const std::string& dosPath, const std::string& systemPath) const;
};

// The first few findings of one kind in one file, and one line for the rest.
// Held ones wait for Finish, so that a check made in the same reading as
// another still reports after it.
class CappedFindings {
 public:
  enum class Timing { AtOnce, Held };
  CappedFindings(Checker& checker, FindingLevel level, std::string file, Timing timing = Timing::AtOnce)
      : checker_(checker), level_(level), file_(std::move(file)), timing_(timing) {}
  void Add(long line, const std::string& text) {
    if (++count_ > kLinesNamed) return;
    if (timing_ == Timing::Held) held_.push_back({line, text});
    else checker_.Add(level_, file_, line, text);
  }
  // `what` names the kind in the plural ("lines of another length").
  void Finish(const std::string& what) {
    for (const auto& [line, text] : held_) checker_.Add(level_, file_, line, text);
    held_.clear();
    if (count_ > kLinesNamed) checker_.Add(level_, file_, 0, "and " + std::to_string(count_ - kLinesNamed) + " more " + what);
  }

 private:
  Checker& checker_;
  FindingLevel level_;
  std::string file_;
  Timing timing_;
  std::vector<std::pair<long, std::string>> held_;
  std::size_t count_ = 0;
};

// The shape of one line of the text before the first Ctrl-Z, split at CR LF
// as the setup and category files are written (a last line without one
// counts): all that their checks need of a line.
struct LineShape {
  bool blank = true;  // only blanks and tabs
  std::size_t fields = 1;  // comma-separated, commas within double quotes not counting
  bool quoteOpen = false;  // a double quote left open: the field goes on in the next line
  // The fields, or nothing when a double quote is left open.
  std::optional<std::size_t> Fields() const {
    if (quoteOpen) return std::nullopt;
    return fields;
  }
};

// The bytes taken chunk by chunk, so that a file of any size is scanned in

// A file of the board opened as a run opens it, the facts of its bytes and
// the shapes of its first `shapesWanted` lines.
struct OpenedBoardFile {
  TextFile file;
  TextBytes facts;
  std::vector<LineShape> shapes;
};

// Nothing, and a finding that says what a run would do (`consequence` of the
// message), when the file cannot be read. The findings of its bytes are
// made here.
std::optional<OpenedBoardFile> OpenAsRunDoes(Checker& c, const std::string& path, FileKind kind,
                                        const std::function<std::string(const std::string&)>& consequence,
                                        std::size_t shapesWanted = 0);

}  // namespace taglis

#endif  // TAGLIS_CHECK_BOARD_CHECKER_H_
