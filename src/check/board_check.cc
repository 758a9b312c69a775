#include "check/board_check.h"

// Implementation details.
//
// The check reads the board the way a run reads it, with the run's own
// readers (the setup file's field reads, ReadLine for the listings, the
// category file's three fields to a record, the directory scan), so that it
// says what a run would really meet. Beside them it reads each text file's
// bytes once more for what the readers pass over without a word: lines that
// end in LF alone, NUL bytes, and text behind a Ctrl-Z.
//
// No file is ever held whole: a listing may be gigabytes (a sparse file of
// NULs, a runaway log), so the bytes are scanned chunk by chunk and each
// listing is read line by line twice, once to find its usual record and
// once for the lines that differ from it. What is kept is what the findings
// need: counts, the first lines of each kind, and the names.
//
// Nothing is ever written: files are opened through OpenForReading (O_RDONLY,
// no lock) or with O_RDONLY directly, and the scan only lists and stats. A
// missing file is a finding, never a reason to create one.
//
// A listing of 20,000 lines may hold thousands of lines of one fault; each
// file names the first few lines of each kind and sums up the rest in one
// more line, so the report stays readable.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "catalog/category_chooser.h"
#include "catalog/directory_scan.h"
#include "catalog/same_content.h"
#include "runtime/errors.h"
#include "board/failure_text.h"
#include "platform/cp437.h"
#include "platform/plain_text.h"
#include "board/setup_file.h"
#include "runtime/text_file.h"
#include "listings/listing_record.h"
#include "listings/listing_store.h"
#include "listings/record_shape.h"

namespace taglis {

namespace {

constexpr std::size_t kLinesNamed = 5;  // lines of one kind named in one file before the rest is summed up
constexpr std::size_t kSetupValues = 10;  // the values of a setup file
constexpr char kCR = kTextCR;
constexpr char kLF = kTextLF;
constexpr char kNUL = kTextNUL;
constexpr char kCtrlZ = kTextCtrlZ;
const char kPastEnd[] = "Input past end of file";

enum class FileKind { Setup, UploadedListing, MasterListing, CategoryFile };

bool IsListing(FileKind kind) { return kind == FileKind::UploadedListing || kind == FileKind::MasterListing; }

// A text of the board's files (CP437) in double quotes, as UTF-8 with its
// control bytes visible; a long one (garbage, most likely) is cut so that
// its finding stays one line.
std::string Quoted(const std::string& text) {
  constexpr std::size_t kShown = 40;
  if (text.size() > kShown) return "\"" + Cp437ToVisibleUtf8(text.substr(0, kShown)) + "\"...";
  return "\"" + Cp437ToVisibleUtf8(text) + "\"";
}

std::string Plural(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct Checker {
  FileSystem& fs;
  const EnvironmentLookup& env;
  TextFiles files;
  std::vector<Finding> findings;

  void Add(FindingLevel level, const std::string& file, long line, std::string text) {
    findings.push_back({level, Cp437ToVisibleUtf8(file), line, std::move(text)});
  }
  void Error(const std::string& file, long line, std::string text) {
    Add(FindingLevel::Error, file, line, std::move(text));
  }
  void Note(const std::string& file, long line, std::string text) {
    Add(FindingLevel::Note, file, line, std::move(text));
  }

  // Where a DOS path was looked for, and why a drive letter went missing.
  std::string LookedFor(const std::string& dosPath, const std::string& systemPath) const {
    std::string text = "looked for at " + WithControlBytesVisible(systemPath);
    if (dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
      std::string variable = DriveVariable(dosPath[0]);
      if (!env(variable)) text += "; " + variable + " is not set, so the drive letter was dropped";
    }
    return text;
  }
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

// ---- bytes -----------------------------------------------------------------

// What the bytes of a text file hold that its readers pass over. Lines count
// from 1, one more after every LF, as an editor counts them.
struct ByteFacts {
  std::uint64_t contentEnd = 0;  // the first Ctrl-Z, or the file's size
  std::size_t loneLineFeeds = 0;
  long firstLoneLineFeedLine = 0;
  std::size_t crLineFeeds = 0;
  // Only LF ends lines: to a run the whole file is one line.
  bool OneLongLine() const { return loneLineFeeds > 0 && crLineFeeds == 0; }
  std::size_t nuls = 0;
  long firstNulLine = 0;
  long ctrlZLine = 0;
  std::size_t hiddenBytes = 0;  // bytes of text behind the first Ctrl-Z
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
// the memory of one chunk.
struct ByteScan {
  ByteFacts facts;
  std::uint64_t position = 0;
  long line = 1;
  bool pastCtrlZ = false;
  char previous = 0;  // the byte before the current chunk
  // Line shapes, up to `shapesWanted` of them (none for the listings).
  std::size_t shapesWanted = 0;
  std::vector<LineShape> shapes;
  LineShape current;
  bool lineStarted = false;
  bool pendingCR = false;
};

void AddToShape(ByteScan& scan, char c) {
  scan.lineStarted = true;
  LineShape& shape = scan.current;
  if (c != ' ' && c != '\t') shape.blank = false;
  if (c == '"') shape.quoteOpen = !shape.quoteOpen;
  else if (c == ',' && !shape.quoteOpen) ++shape.fields;
}

void EndShape(ByteScan& scan) {
  if (scan.shapes.size() < scan.shapesWanted) scan.shapes.push_back(scan.current);
  scan.current = LineShape{};
  scan.lineStarted = false;
}

void ShapeContent(ByteScan& scan, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size && scan.shapes.size() < scan.shapesWanted; ++i) {
    char c = data[i];
    if (scan.pendingCR) {
      scan.pendingCR = false;
      if (c == kLF) {
        EndShape(scan);
        continue;
      }
      AddToShape(scan, kCR);
    }
    if (c == kCR) {
      scan.lineStarted = true;
      scan.pendingCR = true;
    } else {
      AddToShape(scan, c);
    }
  }
}

// The text before the first Ctrl-Z: its line ends and NUL bytes, found with
// memchr and std::count, since a listing may be gigabytes.
void ScanContent(ByteScan& scan, const char* data, std::size_t size) {
  ByteFacts& facts = scan.facts;
  const char* end = data + size;
  for (const char* start = data; start < end;) {
    const char* lf = static_cast<const char*>(std::memchr(start, kLF, static_cast<std::size_t>(end - start)));
    const char* segmentEnd = lf ? lf : end;
    std::size_t length = static_cast<std::size_t>(segmentEnd - start);
    if (facts.nuls == 0 && std::memchr(start, kNUL, length) != nullptr) facts.firstNulLine = scan.line;
    facts.nuls += static_cast<std::size_t>(std::count(start, segmentEnd, kNUL));
    if (!lf) break;
    bool first = lf == data && scan.position == 0;
    char before = lf > data ? lf[-1] : scan.previous;
    if (!first && before == kCR) ++facts.crLineFeeds;
    else if (facts.loneLineFeeds++ == 0) facts.firstLoneLineFeedLine = scan.line;
    ++scan.line;
    start = lf + 1;
  }
  ShapeContent(scan, data, size);
}

void ScanChunk(ByteScan& scan, const char* data, std::size_t size) {
  if (size == 0) return;
  if (!scan.pastCtrlZ) {
    const char* ctrlZ = static_cast<const char*>(std::memchr(data, kCtrlZ, size));
    std::size_t content = ctrlZ ? static_cast<std::size_t>(ctrlZ - data) : size;
    ScanContent(scan, data, content);
    if (ctrlZ) {
      scan.pastCtrlZ = true;
      scan.facts.contentEnd = scan.position + content;
      scan.facts.ctrlZLine = scan.line;
    }
    data += content;
    size -= content;
    scan.position += content;
    if (content > 0) scan.previous = data[-1];
  }
  for (std::size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (c != kCtrlZ && c != kNUL && c != kCR && c != kLF && c != ' ') ++scan.facts.hiddenBytes;
  }
  scan.position += size;
  if (size > 0) scan.previous = data[size - 1];
}

void FinishScan(ByteScan& scan) {
  if (!scan.pastCtrlZ) scan.facts.contentEnd = scan.position;
  if (scan.pendingCR) AddToShape(scan, kCR);
  if (scan.lineStarted) EndShape(scan);
}

// The file read once more past the run's readers, chunk by chunk; an error
// number (negative) when that fails.
int ScanFileBytes(FileSystem& fs, const std::string& systemPath, ByteScan& scan) {
  int fd = fs.Open(systemPath, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return fd;
  std::vector<char> chunk(256 * 1024);
  for (;;) {
    ssize_t n = fs.Read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      fs.Close(fd);
      return static_cast<int>(n);
    }
    if (n == 0) break;
    ScanChunk(scan, chunk.data(), static_cast<std::size_t>(n));
  }
  fs.Close(fd);
  FinishScan(scan);
  return 0;
}

void ReportBytes(Checker& c, const std::string& file, FileKind kind, const ByteFacts& facts) {
  if (facts.loneLineFeeds > 0 && !facts.OneLongLine()) {
    c.Error(file, facts.firstLoneLineFeedLine,
            Plural(facts.loneLineFeeds, "line ends", "lines end") +
                " in LF alone, as a Linux editor saves them: a run ends a line only at CR LF, so it reads each "
                "such line together with the next one as one line");
  } else if (facts.loneLineFeeds > 0) {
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

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// ---- opening ---------------------------------------------------------------

// A file of the board opened as a run opens it, the facts of its bytes and
// the shapes of its first `shapesWanted` lines; nothing, and a finding that
// says what a run would do (`consequence` of the message), when it cannot be
// read.
struct OpenedFile {
  TextFile file;
  ByteFacts facts;
  std::vector<LineShape> shapes;
};

std::optional<OpenedFile> OpenAsRunDoes(Checker& c, const std::string& path, FileKind kind,
                                        const std::function<std::string(const std::string&)>& consequence,
                                        std::size_t shapesWanted = 0) {
  OpenedFile opened;
  try {
    opened.file = OpenForReading(c.files, path);
  } catch (const FatalError& e) {
    c.Error(path, 0, "cannot be read (" + e.message + ", " + c.LookedFor(path, e.systemPath) + "): " +
                         consequence(e.message));
    return std::nullopt;
  }
  std::string systemPath = SystemPathOf(c.files, opened.file);
  ByteScan scan;
  scan.shapesWanted = shapesWanted;
  if (int r = ScanFileBytes(c.fs, systemPath, scan); r < 0) {
    CloseFile(c.files, opened.file);
    std::string message = MessageForError(c.fs, r, systemPath);
    c.Error(path, 0, "cannot be read (" + message + "): " + consequence(message));
    return std::nullopt;
  }
  opened.facts = scan.facts;
  opened.shapes = std::move(scan.shapes);
  ReportBytes(c, path, kind, opened.facts);
  return opened;
}

std::string StopsBeforeFirstQuestion(const std::string& message) {
  return "a run would stop with \"" + message + "\" before its first question";
}

// ---- the setup file --------------------------------------------------------

// How many values a run's field reads find in the file (the first read as
// an integer, as ReadSetupFile reads it).
std::size_t CountSetupValues(TextFiles& files, const std::string& name) {
  std::size_t count = 0;
  TextFile file;
  try {
    file = OpenForReading(files, name);
    ReadIntegerField(files, file);
    ++count;
    while (!AtEnd(files, file)) {
      ReadTextField(files, file);
      ++count;
    }
  } catch (const FatalError&) {
  }
  CloseFile(files, file);
  return count;
}

std::optional<Setup> CheckSetupFile(Checker& c, const std::string& name) {
  if (!CanOpenForReading(c.files, name)) {
    std::string systemPath = MapDosPath(name, c.fs, c.env);
    struct stat facts {};
    int r = systemPath.empty() ? -ENOENT : c.fs.Stat(systemPath, &facts);
    if (r == -ENOENT || r == -ENOTDIR)
      c.Error(name, 0, "does not exist (" + c.LookedFor(name, systemPath) +
                           "): a run would ask the ten setup questions and create it; nothing else can be checked");
    else
      c.Error(name, 0, "cannot be read (" + (r < 0 ? MessageForError(c.fs, r, systemPath) : "not a regular file") +
                           ", " + c.LookedFor(name, systemPath) +
                           "): a run would take it for missing and ask the ten setup questions; nothing else "
                           "can be checked");
    return std::nullopt;
  }
  std::optional<OpenedFile> opened =
      OpenAsRunDoes(c, name, FileKind::Setup, [](const std::string& m) { return StopsBeforeFirstQuestion(m); },
                    kSetupValues);
  if (!opened) return std::nullopt;
  CloseFile(c.files, opened->file);

  Setup setup;
  try {
    setup = ReadSetupFile(c.files, name);
  } catch (const FatalError& e) {
    CloseAllFiles(c.files);
    if (e.message == "Overflow")
      c.Error(name, 1, "the maximum description length does not fit a 16-bit number (-32768 to 32767): a run "
                       "would stop with \"Overflow\"");
    else if (e.message == kPastEnd)
      c.Error(name, 0, "holds only " + std::to_string(CountSetupValues(c.files, name)) +
                           " of its ten values: a run would stop with \"Input past end of file\"");
    else
      c.Error(name, 0, "cannot be read (" + e.message + "): " + StopsBeforeFirstQuestion(e.message));
    return std::nullopt;
  }

  std::size_t values = CountSetupValues(c.files, name);
  if (values > kSetupValues) {
    const std::vector<LineShape>& lines = opened->shapes;
    for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), kSetupValues); ++i) {
      std::optional<std::size_t> fields = lines[i].Fields();
      if (fields && *fields > 1) {
        c.Error(name, static_cast<long>(i + 1),
                "a comma outside double quotes splits this value in two: a run takes every later value from "
                "the line above the one meant (write the value in double quotes)");
        return setup;
      }
    }
    c.Note(name, 11, "holds more than ten values; a run reads the first ten and ignores the rest");
  }
  return setup;
}

// Where the scan of a directory value would look, by the rule of the
// search: the pattern is cut at its last separator or drive colon.
std::string ScanPlace(const std::string& directory, const std::string& extension) {
  std::string pattern = ScanPattern(directory, extension);
  std::size_t cut = pattern.find_last_of("\\/:");
  if (cut == std::string::npos) return Quoted(pattern) + " in the current directory";
  return Quoted(pattern.substr(cut + 1)) + " in " + Quoted(pattern.substr(0, cut + 1));
}

bool EndsWithSeparator(const std::string& directory) {
  return !directory.empty() && (directory.back() == '\\' || directory.back() == '/' || directory.back() == ':');
}

void CheckSetupValues(Checker& c, const std::string& name, const Setup& setup) {
  int length = setup.maxDescriptionLength;
  if (length < 0)
    c.Error(name, 1, "the maximum description length is " + std::to_string(length) +
                         ": a run writes every record with an empty description field, and taking a description "
                         "over from the uploaded-files listing stops it with \"Illegal function call\"");
  else if (length < 40 || length > 46)
    c.Note(name, 1, "the maximum description length is " + std::to_string(length) +
                        ", outside 40 to 46: the description screen shows its ruler without the end mark");

  const struct {
    long line;
    const char* what;
    const std::string& value;
  } directories[] = {{6, "download directory", setup.downloadDirectory},
                     {7, "upload directory", setup.uploadDirectory}};
  for (const auto& d : directories) {
    if (d.value.empty())
      c.Error(name, d.line, std::string("the ") + d.what + " is empty: the scan would look for " +
                                ScanPlace(d.value, setup.defaultExtension));
    else if (!EndsWithSeparator(d.value))
      c.Error(name, d.line, std::string("the ") + d.what + " " + Quoted(d.value) +
                                " does not end with \\ or /: the scan would look for " +
                                ScanPlace(d.value, setup.defaultExtension));
  }
  if (setup.defaultExtension.find('.') != std::string::npos)
    c.Error(name, 10, "the extension " + Quoted(setup.defaultExtension) +
                          " holds a dot: the scan pattern *." + Cp437ToVisibleUtf8(setup.defaultExtension) +
                          " finds no file");
}

// ---- the listings ----------------------------------------------------------

constexpr std::size_t kDescriptionAt = kRecordDescriptionColumn - 1;  // an offset into a line

// The width of the description field a record line was written with: the
// category code follows the description directly, so it starts after the
// line's last blank. Nothing when the line shows no such shape.
std::optional<std::size_t> DescriptionWidth(const std::string& line) {
  if (line.size() <= kRecordDescriptionColumn || HasPercentSize(line)) return std::nullopt;
  std::size_t lastBlank = line.find_last_of(' ');
  if (lastBlank == std::string::npos || lastBlank < kDescriptionAt || lastBlank + 1 == line.size())
    return std::nullopt;
  return lastBlank + 1 - kDescriptionAt;
}

// The listing's usual record: its most common line length, and its most
// common description width.
struct UsualRecord {
  std::size_t length = 0;
  std::optional<std::size_t> width;
};

// The lengths and widths of a listing's lines, counted as they are read.
struct RecordTally {
  Tally lengths, widths;
};

void CountRecord(RecordTally& tally, const std::string& line) {
  tally.lengths.Add(line.size());
  if (std::optional<std::size_t> width = DescriptionWidth(line)) tally.widths.Add(*width);
}

UsualRecord FindUsualRecord(const RecordTally& tally) {
  UsualRecord usual;
  usual.length = tally.lengths.MostCommon();
  if (!tally.widths.Empty()) usual.width = tally.widths.MostCommon();
  return usual;
}

// Why one line has another length than the listing's records, when its
// shape tells.
std::string LengthCause(const std::string& line, const UsualRecord& usual) {
  if (HasPercentSize(line)) return " (its size of 10,000,000 bytes or more is written \"%\" and all its digits, "
                                   "which moves the rest of the line right)";
  std::optional<std::size_t> width = DescriptionWidth(line);
  if (!width || !usual.width || usual.length < kDescriptionAt + *usual.width) return {};
  if (*width != *usual.width)
    return " (its description field is " + std::to_string(*width) + " characters wide, the others' " +
           std::to_string(*usual.width) + ")";
  std::string code = line.substr(kDescriptionAt + *width);
  std::size_t usualCode = usual.length - kDescriptionAt - *usual.width;
  return " (its category code " + Quoted(code) + " is " + Plural(code.size(), "character", "characters") +
         ", the others' " + std::to_string(usualCode) + ")";
}

// A name of the master listing and the line it is first listed on.
struct ListedName {
  long line = 0;
  std::string name;  // upper-cased, an 8.3 name
};

// A category code of the master listing's records: the line it first stands
// on, and how many records have it.
struct CodeUse {
  std::string code;
  long firstLine = 0;
  std::size_t records = 0;
};

// What the check keeps of the master listing for the checks that follow.
struct MasterFacts {
  std::vector<ListedName> names;
  std::vector<CodeUse> codes;  // in the order they first stand
};

// Counts the category code of a master record whose description field is
// `width` wide. A longer "code", or one holding a control byte, is the rest
// of a misshapen line, which its length finding names already.
void CountCode(std::vector<CodeUse>& codes, std::unordered_map<std::string, std::size_t>& codeAt, long number,
               const std::string& line, std::size_t width) {
  std::optional<std::string> code = CategoryCodeOfRecord(line, width);
  if (!code || code->empty() || code->size() > 3) return;
  if (std::any_of(code->begin(), code->end(), [](char b) { return static_cast<unsigned char>(b) < 0x20; })) return;
  auto [at, inserted] = codeAt.emplace(*code, codes.size());
  if (inserted) codes.push_back({*code, number, 0});
  ++codes[at->second].records;
}

std::string CannotBeRead(const std::string& message) {
  return "cannot be read (" + message + "): " + StopsBeforeFirstQuestion(message);
}

// The second reading of a listing, once its usual record is known: the
// lines that differ from it, and (in the master listing) names listed again.
// The master listing's category codes.
std::vector<CodeUse> CheckRecordShapes(Checker& c, const std::string& path, FileKind kind, const UsualRecord& usual,
                                       int maxDescriptionLength) {
  std::vector<CodeUse> codes;
  std::unordered_map<std::string, std::size_t> codeAt;
  const std::size_t codeWidth = usual.width ? *usual.width : static_cast<std::size_t>(std::max(maxDescriptionLength, 0));
  CappedFindings lengths(c, FindingLevel::Error, path);
  CappedFindings names(c, FindingLevel::Error, path);
  CappedFindings twice(c, FindingLevel::Note, path, CappedFindings::Timing::Held);
  std::unordered_map<std::string, long> firstLine;  // the master listing's keys
  const std::string misaligns = ": RBBS reads the listing as fixed-length records of " +
                                std::to_string(usual.length) + " characters, so every line after it is misaligned";
  long number = 0;
  try {
    TextFile file = OpenForReading(c.files, path);
    while (!AtEnd(c.files, file)) {
      const std::string line = ReadLine(c.files, file);
      ++number;
      if (IsBlankLine(line)) {
        lengths.Add(number, "is empty" + misaligns);
        continue;
      }
      if (line.size() != usual.length)
        lengths.Add(number, "is " + std::to_string(line.size()) + " characters long" + LengthCause(line, usual) +
                                misaligns);
      std::string name = WithoutTrailingBlanks(line.substr(0, kRecordNameWidth));
      if (!IsValidDosName(name))
        names.Add(number, "its name " + Quoted(name) +
                              " (columns 1-12) is not an 8.3 name: RBBS takes it for the file's name, and no file a "
                              "run scans can match it");
      if (kind != FileKind::MasterListing) continue;
      std::string key = MakeListingLine(line).Text().substr(0, kRecordNameWidth);
      auto [at, inserted] = firstLine.emplace(key, number);
      if (!inserted)
        twice.Add(number, Quoted(WithoutTrailingBlanks(key)) + " is listed again (first on line " +
                              std::to_string(at->second) + "): a run's duplicate check shows only the first");
      CountCode(codes, codeAt, number, line, codeWidth);
    }
    CloseFile(c.files, file);
  } catch (const FatalError& e) {
    CloseAllFiles(c.files);
    c.Error(path, number + 1, CannotBeRead(e.message));
    return {};
  }
  lengths.Finish("lines of another length");
  names.Finish("names that are not 8.3 names");

  if (usual.width && maxDescriptionLength >= 0 && *usual.width != static_cast<std::size_t>(maxDescriptionLength)) {
    std::string what = "its records hold descriptions " + std::to_string(*usual.width) +
                       " characters wide (the category code starts in column " +
                       std::to_string(kRecordDescriptionColumn + *usual.width) + "), but the setup's maximum length is " +
                       std::to_string(maxDescriptionLength) + ": ";
    if (kind == FileKind::MasterListing)
      what += "every record a run adds has a description field of another width than the listing's own, "
              "misaligning the listing";
    else
      what += "a description taken over from it (\"P\") would be cut at another column than its own";
    c.Error(path, 0, what);
  }
  twice.Finish("names listed again");
  return codes;
}

// A listing read line by line as a run reads it, twice: first for its usual
// record, then for the lines that differ from it. Only tallies are kept, so
// a listing of any size is checked in little memory. The master listing's
// names, each with its first line, and its category codes; nothing when it
// cannot be read.
std::optional<MasterFacts> CheckListing(Checker& c, const std::string& path, FileKind kind,
                                        int maxDescriptionLength) {
  std::optional<OpenedFile> opened =
      OpenAsRunDoes(c, path, kind, [](const std::string& m) { return StopsBeforeFirstQuestion(m); });
  if (!opened) return std::nullopt;
  RecordTally tally;
  MasterFacts facts;
  std::unordered_set<std::string> seen;
  long lines = 0;
  try {
    while (!AtEnd(c.files, opened->file)) {
      const std::string line = ReadLine(c.files, opened->file);
      ++lines;
      CountRecord(tally, line);
      if (kind != FileKind::MasterListing) continue;
      std::string name = UpperCase(WithoutTrailingBlanks(MakeListingLine(line).Text().substr(0, kRecordNameWidth)));
      if (IsValidDosName(name) && seen.insert(name).second) facts.names.push_back({lines, std::move(name)});
    }
    CloseFile(c.files, opened->file);
  } catch (const FatalError& e) {
    CloseAllFiles(c.files);
    c.Error(path, lines + 1, CannotBeRead(e.message));
    return std::nullopt;
  }
  if (lines > kMaxListingLines)
    c.Error(path, kMaxListingLines + 1,
            "the listing holds " + std::to_string(lines) + " lines, and a run takes " +
                std::to_string(kMaxListingLines) +
                " at most: the interactive run would stop with \"Subscript out of range\" here");
  // A file of lone LFs is one long line to a run; its lines say nothing more.
  if (!opened->facts.OneLongLine())
    facts.codes = CheckRecordShapes(c, path, kind, FindUsualRecord(tally), maxDescriptionLength);
  return facts;
}

// ---- the category file -----------------------------------------------------

// The lines of the category file that do not hold one record each.
// `*recordsOnePerLine` tells whether record N stands on line N.
// `*saidStops` tells whether a finding already says that a run stops.
void CheckCategoryLines(Checker& c, const std::string& path, const OpenedFile& opened, bool runStopsAtEnd,
                        bool* recordsOnePerLine, bool* saidStops) {
  *recordsOnePerLine = false;
  *saidStops = false;
  if (opened.facts.OneLongLine()) return;
  const std::vector<LineShape>& lines = opened.shapes;
  std::size_t lastFilled = lines.size();
  while (lastFilled > 0 && lines[lastFilled - 1].blank) --lastFilled;
  CappedFindings shapes(c, FindingLevel::Error, path);
  bool clean = true;
  for (std::size_t i = 0; i < lastFilled; ++i) {
    long number = static_cast<long>(i + 1);
    if (lines[i].blank) {
      shapes.Add(number, "is empty: a run reads it as a field of its own, so every later record is shifted "
                         "by one field and the codes shown are the wrong fields");
      clean = false;
      continue;
    }
    std::optional<std::size_t> fields = lines[i].Fields();
    if (!fields) return;  // a quoted field goes on over lines; the run's reading below tells the rest
    if (*fields == 3) continue;
    clean = false;
    std::string what = "has " + Plural(*fields, "field", "fields") + ", and a record has three (number, code, "
                       "description): ";
    if (i + 1 == lastFilled && *fields < 3 && runStopsAtEnd && lastFilled == lines.size()) {
      what += "a run would stop with \"Input past end of file\" at the first category screen";
      *saidStops = true;
    } else {
      what += "every later record is shifted, and the codes shown are the wrong fields";
    }
    shapes.Add(number, what);
  }
  shapes.Finish("lines of another number of fields");
  // Empty lines at the end: each is one more (empty) field to a run.
  if (lastFilled < lines.size()) {
    if (runStopsAtEnd) {
      c.Error(path, static_cast<long>(lastFilled + 1),
              "an empty line at its end: a run reads it as one more record and stops with \"Input past end of "
              "file\" at the first category screen");
      *saidStops = true;
    } else if (clean) {
      c.Error(path, static_cast<long>(lastFilled + 1),
              "empty lines at its end: a run reads them as a record of empty fields and shows an empty code");
    }
    clean = false;
  }
  *recordsOnePerLine = clean;
}

// The category codes as a run reads them; nothing when the file cannot be
// read.
std::optional<std::vector<std::string>> CheckCategoryFile(Checker& c, const std::string& path) {
  std::optional<OpenedFile> opened = OpenAsRunDoes(
      c, path, FileKind::CategoryFile,
      [](const std::string& m) { return "a run would stop with \"" + m + "\" at the first category screen"; },
      std::numeric_limits<std::size_t>::max());
  if (!opened) return std::nullopt;
  std::vector<std::string> codes;
  bool runStopsAtEnd = false;
  try {
    while (!AtEnd(c.files, opened->file)) {
      ReadTextField(c.files, opened->file);
      std::string code = ReadTextField(c.files, opened->file);
      ReadTextField(c.files, opened->file);
      codes.push_back(code);
    }
    CloseFile(c.files, opened->file);
  } catch (const FatalError& e) {
    CloseAllFiles(c.files);
    if (e.message != kPastEnd) {
      c.Error(path, 0, "cannot be read (" + e.message + "): a run would stop with \"" + e.message +
                           "\" at the first category screen");
      return std::nullopt;
    }
    runStopsAtEnd = true;
  }

  bool onePerLine = false, saidStops = false;
  CheckCategoryLines(c, path, *opened, runStopsAtEnd, &onePerLine, &saidStops);
  if (runStopsAtEnd && !saidStops)
    c.Error(path, 0, "the file ends within a record: a run would stop with \"Input past end of file\" at the "
                     "first category screen");

  if (codes.size() > static_cast<std::size_t>(kMaxCategoryCodes))
    c.Error(path, onePerLine ? kMaxCategoryCodes + 1 : 0,
            "holds " + std::to_string(codes.size()) + " codes, and the screen has room for " +
                std::to_string(kMaxCategoryCodes) +
                ": a run stops at the first category screen with \"Cannot handle so many category codes. "
                "Exiting program.\"");
  auto where = [&](std::size_t index) { return onePerLine ? static_cast<long>(index + 1) : 0L; };
  auto record = [&](std::size_t index) {
    return onePerLine ? std::string() : " (record " + std::to_string(index + 1) + ")";
  };
  CappedFindings longCodes(c, FindingLevel::Error, path);
  CappedFindings twice(c, FindingLevel::Note, path);
  std::unordered_map<std::string, std::size_t> first;
  // A quoted field may stand for several codes ("GA, GB"); each is a code
  // a record can be given, as the batch run's check of its code takes them.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (const std::string& code : CodesOfCategoryField(codes[i])) {
      if (code.size() > 3)
        longCodes.Add(where(i), "the code " + Quoted(code) + record(i) + " is " + std::to_string(code.size()) +
                                    " characters, and RBBS's code column is three wide: records given it are "
                                    "longer than the listing's others and misalign it");
      auto [at, inserted] = first.emplace(code, i);
      if (!inserted)
        twice.Add(where(i), "the code " + Quoted(code) + record(i) + " is given again (first in record " +
                                std::to_string(at->second + 1) + ")");
    }
  }
  longCodes.Finish("codes longer than three characters");
  twice.Finish("codes given again");
  return codes;
}

void CheckDefaultCategory(Checker& c, const std::string& name, const Setup& setup,
                          const std::vector<std::string>& codes) {
  const std::string& code = setup.defaultCategory;
  std::vector<std::string> each;
  for (const std::string& field : codes)
    for (const std::string& one : CodesOfCategoryField(field)) each.push_back(one);
  if (std::find(each.begin(), each.end(), code) != each.end()) return;
  if (code.empty()) {
    c.Error(name, 9, "the default category is empty: a record whose code is left empty gets no code at all");
    return;
  }
  std::string what = "the default category " + Quoted(code) + " is no code of " + Quoted(setup.categoryFilePath);
  for (const std::string& other : each)
    if (UpperCase(other) == UpperCase(code)) {
      what += " (" + Quoted(other) + " is; the letter case differs)";
      break;
    }
  c.Error(name, 9, what + ": a run writes it, as it stands, into every record whose code is left empty");
}

// ---- the scan directories --------------------------------------------------

// The upper-cased names the directory holds; nothing when it cannot be
// listed.
std::optional<std::unordered_set<std::string>> CheckScanDirectory(Checker& c, const std::string& directory,
                                                                  const std::string& extension) {
  if (directory.empty()) return std::nullopt;  // the current directory: the setup's finding says it
  std::string meant = EndsWithSeparator(directory) ? directory : directory + "\\";
  int lookupError = 0;
  std::string systemPath = MapDosPath(meant, c.fs, c.env, &lookupError);
  const std::string scanStops = ": a run that scans it would stop with \"";
  if (lookupError < 0) {
    std::string message = MessageForError(c.fs, lookupError, systemPath);
    c.Error(directory, 0, "cannot be looked up (" + message + ")" + scanStops + message + "\"");
    return std::nullopt;
  }
  struct stat facts {};
  int r = c.fs.Stat(systemPath, &facts);
  if (r == -ENOENT || r == -ENOTDIR || (r == 0 && !S_ISDIR(facts.st_mode))) {
    c.Error(directory, 0, std::string(r == 0 ? "is not a directory" : "does not exist") + " (" +
                              c.LookedFor(directory, systemPath) +
                              "): an interactive run that scans it finds no file, a batch run stops");
    return std::nullopt;
  }
  std::vector<std::string> names;
  if (r == 0) r = c.fs.ListDirectory(systemPath, &names);
  if (r < 0) {
    std::string message = MessageForError(c.fs, r, systemPath);
    c.Error(directory, 0, "cannot be listed (" + message + ")" + scanStops + message + "\"");
    return std::nullopt;
  }

  DirectoryScan scan;
  CappedFindings passedOver(c, FindingLevel::Note, directory);
  try {
    for (std::int16_t found = FindFirst(scan, c.fs, c.env, ScanPattern(meant, extension), 0); found == 0;
         found = FindNext(scan)) {
    }
  } catch (const FatalError& e) {
    c.Error(directory, 0, "a file in it cannot be looked at (" + e.message + ")" + scanStops + e.message + "\"");
  }
  for (const PassedOverEntry& entry : scan.passedOver) {
    if (entry.reason == PassedOverEntry::Reason::NotDosName)
      passedOver.Add(0, Quoted(entry.name) + " is not an 8.3 name: a run passes over it");
    else
      passedOver.Add(0, Quoted(entry.name) + " differs from another file's name only in letter case: a run "
                                             "visits only one of them, " + Quoted(UpperCase(entry.name)));
  }
  passedOver.Finish("files a run passes over");

  std::unordered_set<std::string> upperNames;
  for (const std::string& name : names) upperNames.insert(UpperCase(name));
  return upperNames;
}

// The master listing's records whose category code the category file does
// not hold: RBBS files them under no category it knows. One note per code,
// at its first line, with the count of its records.
void CheckMasterCodes(Checker& c, const std::string& masterPath, const MasterFacts& master,
                      const std::vector<std::string>& categoryFields, const std::string& categoryPath) {
  std::unordered_set<std::string> known;
  for (const std::string& field : categoryFields)
    for (const std::string& code : CodesOfCategoryField(field)) known.insert(code);
  CappedFindings notes(c, FindingLevel::Note, masterPath);
  for (const CodeUse& use : master.codes) {
    if (known.count(use.code)) continue;
    notes.Add(use.firstLine, "the category code " + Quoted(use.code) + " (" +
                                 Plural(use.records, "record", "records") + ") is no code of " +
                                 Quoted(categoryPath) + ": RBBS files them under no category");
  }
  notes.Finish("category codes not in the category file");
}

void CheckListedFilesPresent(Checker& c, const std::string& masterPath, const std::vector<ListedName>& listed,
                             const std::string& downloadDirectory, const std::unordered_set<std::string>& present) {
  CappedFindings missing(c, FindingLevel::Note, masterPath);
  for (const ListedName& entry : listed) {
    if (present.count(entry.name)) continue;
    missing.Add(entry.line, Quoted(entry.name) + " is listed but no longer in the download directory " +
                                Quoted(downloadDirectory));
  }
  missing.Finish("listed files no longer in the download directory");
}

// A note for each group of files of the download directory that hold the
// same bytes (an upload that came twice under two names): sizes first, so
// only files of one size are read.
void CheckIdenticalDownloads(Checker& c, const std::string& directory) {
  if (directory.empty()) return;
  std::string systemPath = MapDosPath(EndsWithSeparator(directory) ? directory : directory + "\\", c.fs, c.env);
  ContentIndex contents;
  std::vector<std::vector<std::string>> groups;
  int r = AddDirectoryFiles(contents, c.fs, systemPath, "");
  if (r == 0) r = IdenticalGroups(contents, c.fs, &groups);
  if (r < 0) {
    c.Note(directory, 0, "its files could not be compared (" + MessageForError(c.fs, r, systemPath) + ")");
    return;
  }
  CappedFindings identical(c, FindingLevel::Note, directory);
  for (const std::vector<std::string>& group : groups) {
    std::string names;
    for (const std::string& name : group) names += (names.empty() ? "" : ", ") + Quoted(name);
    identical.Add(0, names + " hold the same bytes: one upload kept under " + std::to_string(group.size()) + " names");
  }
  identical.Finish("groups of files that hold the same bytes");
}

}  // namespace

std::vector<Finding> CheckBoard(FileSystem& fs, const EnvironmentLookup& env, const std::string& setupFileName) {
  Checker c{fs, env, {}, {}};
  c.files.fs = &fs;
  c.files.env = env;
  std::optional<Setup> setup = CheckSetupFile(c, setupFileName);
  if (!setup) return c.findings;
  CheckSetupValues(c, setupFileName, *setup);
  int length = setup->maxDescriptionLength;
  CheckListing(c, setup->uploadedListingPath, FileKind::UploadedListing, length);
  std::optional<MasterFacts> master = CheckListing(c, setup->masterListingPath, FileKind::MasterListing, length);
  const std::size_t findingsBeforeCategories = c.findings.size();
  if (std::optional<std::vector<std::string>> codes = CheckCategoryFile(c, setup->categoryFilePath)) {
    const bool categoriesRead = c.findings.size() == findingsBeforeCategories;  // else the codes may be wrong fields
    CheckDefaultCategory(c, setupFileName, *setup, *codes);
    if (master && categoriesRead) CheckMasterCodes(c, setup->masterListingPath, *master, *codes, setup->categoryFilePath);
  }
  std::optional<std::unordered_set<std::string>> downloads =
      CheckScanDirectory(c, setup->downloadDirectory, setup->defaultExtension);
  CheckScanDirectory(c, setup->uploadDirectory, setup->defaultExtension);
  if (master && downloads)
    CheckListedFilesPresent(c, setup->masterListingPath, master->names, setup->downloadDirectory, *downloads);
  if (downloads) CheckIdenticalDownloads(c, setup->downloadDirectory);
  CloseAllFiles(c.files);
  return c.findings;
}

std::string FormatFindings(const std::vector<Finding>& findings) {
  std::string report;
  std::size_t counts[2] = {0, 0};
  for (FindingLevel level : {FindingLevel::Error, FindingLevel::Note}) {
    for (const Finding& f : findings) {
      if (f.level != level) continue;
      ++counts[level == FindingLevel::Error ? 0 : 1];
      report += f.file + ": ";
      if (f.line > 0) report += "line " + std::to_string(f.line) + ": ";
      report += level == FindingLevel::Error ? "error: " : "note: ";
      // The texts of the board were made UTF-8 as they went in; this catches
      // what came in otherwise (a system's message, a Linux path).
      report += WithControlBytesVisible(f.text) + "\n";
    }
  }
  auto count = [](std::size_t n, const char* one, const char* many) {
    return n == 0 ? std::string("no ") + many : Plural(n, one, many);
  };
  report += count(counts[0], "error", "errors") + ", " + count(counts[1], "note", "notes") + "\n";
  return report;
}

int CheckExitStatus(const std::vector<Finding>& findings) {
  for (const Finding& f : findings)
    if (f.level == FindingLevel::Error) return 1;
  return 0;
}

}  // namespace taglis
