#include "batch/batch_run.h"

// Implementation details: the batch run is a flow of its own beside the
// interactive one, made of the same parts: the setup reader, the directory
// scan, the record builder and the master listing's writer (so a record is
// byte for byte what the interactive run writes for the same answers), and
// the duplicate check's 12-column key. It shows no screen and reads no key;
// the listings are read into a hash index instead of the fixed tables, since
// no screen limits their length here, and the category file is read once to
// check the code before anything is written. Like the interactive flow, every
// way a run ends early is an exception that unwinds to RunBatch, which closes
// every file and turns it into the exit status.
//
// The records are collected and go out in blocks (64 KiB, or all of them),
// each in one write of the text file writer, with its checks and its cut
// back on a failure: a write per record was most of the run's cost. The
// report's lines are held with the block and shown once it is written, so
// the report never names a record the listing lacks. Every way out of the
// scan (the end, a stop signal, a failure elsewhere) writes the block
// collected so far first; a kill can lose only that block, whose files the
// next run adds again, since the master listing does not name them.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <unordered_map>

#include "catalog/archive_description.h"
#include "catalog/category_chooser.h"
#include "catalog/directory_scan.h"
#include "catalog/same_content.h"
#include "runtime/errors.h"
#include "runtime/text_bytes.h"
#include "board/failure_text.h"
#include "batch/json_lines.h"
#include "platform/plain_text.h"
#include "board/record_rules.h"
#include "board/run_log.h"
#include "listings/duplicate_check.h"
#include "listings/listing_index.h"
#include "listings/listing_record.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/file_move.h"
#include "platform/file_system.h"
#include "platform/signals.h"

namespace taglis {

namespace {


// The report on stdout and the progress display on stderr. Wherever the
// report goes (a terminal, a pipe, a file) every text is UTF-8, each byte as
// the CP437 glyph the DOS screen shows for it: a control byte as its picture
// (ESC as ←, a line feed as ◙), so no name can forge a line or reach a
// terminal as a control; 0x80-0x9F as the letters they are (Ç ü é). The
// listings keep their bytes. Lines are held until Show, which a written block
// of records calls.
struct Report {
  // A line of the report, or with --json an object; a file's outcome is
  // kept as a record until it is shown, since a move after the block's write
  // completes it.
  struct HeldLine {
    std::string text;
    std::optional<FileOutcome> outcome = std::nullopt;
    std::string movedText = {};  // --move: the line that follows the file's
    bool isJson = false;         // a JSON object already (the summary)
  };
  BatchEnvironment& batch;
  bool progressShown = false;
  std::vector<HeldLine> held;
  // The names of the files whose records a failure kept out of the listing.
  std::vector<std::string> notWritten = {};

  void Line(const std::string& text) { held.push_back({text}); }
  void JsonLine(const std::string& object) { held.push_back({object, std::nullopt, {}, true}); }
  // A file's line, or with --json its object; its place in `held`.
  std::size_t File(const FileOutcome& outcome, const std::string& text) {
    held.push_back({text, outcome});
    return held.size() - 1;
  }
  // A line as it goes out: JSON as it stands, text as glyphs wherever it goes.
  void Render(std::string& out, const std::string& text, bool isJson) const {
    out += isJson ? text : Cp437ToUtf8(text);
    if (!isJson) out += '\n';
  }
  void Show() {
    if (held.empty()) return;
    std::string shown;
    const bool json = batch.options.json;
    for (const HeldLine& line : held) {
      if (json && line.outcome) {
        Render(shown, FileOutcomeJsonLine(*line.outcome), true);
        continue;
      }
      Render(shown, line.text, line.isJson);
      if (!line.movedText.empty()) Render(shown, line.movedText, false);
    }
    ClearProgress();
    *batch.out << shown;
    if (batch.outIsTerminal) batch.out->flush();
    held.clear();
  }
  // "[ 420/1000] NAME": the entry reached of all the directory's entries.
  void Progress(std::size_t at, std::size_t total, const std::string& name) {
    if (!batch.errIsTerminal) return;
    std::string count = std::to_string(at);
    std::string of = std::to_string(total);
    if (count.size() < of.size()) count.insert(0, of.size() - count.size(), ' ');
    *batch.err << "\r[" << count << '/' << of << "] " << Cp437ToUtf8(name) << "\x1b[K" << std::flush;
    progressShown = true;
  }
  void ClearProgress() {
    if (!progressShown) return;
    *batch.err << "\r\x1b[K" << std::flush;
    progressShown = false;
  }
};

// Whether `code` is a code of the category file: its second field, or one
// of the comma-separated codes a quoted second field holds, exactly as it
// stands there (the letter case too).
void CheckCategoryCode(TextFiles& files, const std::string& path, const std::string& code) {
  TextFile file = OpenForReading(files, path);
  bool found = false;
  while (!found && !AtEnd(files, file)) {
    for (const std::string& listed : CodesOfCategoryField(ReadCategoryRecord(files, file)))
      if (!code.empty() && listed == code) found = true;
  }
  const std::string systemPath = SystemPathOf(files, file);
  CloseFile(files, file);
  if (found) return;
  FatalError error{"Bad file name", "CheckCategoryCode", path, systemPath, 0};
  error.reason = code.empty() ? "no category code given (--category=CODE) and no default category in the setup"
                              : "no category code " + code + " in it";
  throw error;
}

// With --move or --same-content: the download directory, listed once; with
// --move the names it holds by their upper-cased form (a name there in any
// letter case is taken).
struct DownloadDirectory {
  std::string dosPath;     // as the setup names it
  std::string systemPath;  // mapped
  std::vector<std::string> names;  // as listed, until the content index takes them
  std::unordered_map<std::string, std::string> namesByUpperCase = {};
};

DownloadDirectory ReadDownloadDirectory(TextFiles& files, const std::string& dosPath, bool move) {
  DownloadDirectory download;
  download.dosPath = dosPath;
  int lookupError = 0;
  download.systemPath = MapDosPath(dosPath, *files.fs, files.env, &lookupError);
  if (download.systemPath.empty()) download.systemPath = ".";
  int listed = lookupError < 0 ? lookupError : files.fs->ListDirectory(download.systemPath, &download.names);
  if (listed < 0) RaiseSystemFatal(*files.fs, -listed, dosPath, download.systemPath, "ReadDownloadDirectory");
  if (move) {
    download.namesByUpperCase.reserve(download.names.size());
    for (const std::string& name : download.names) download.namesByUpperCase.emplace(UpperCase(name), name);
  }
  return download;
}

// A file to move once the block that holds its record is written.
struct PendingMove {
  std::size_t heldLine;  // its line in the report
  std::string from;      // the mapped path it was found at
  std::string name;      // its name as the upload directory lists it
  // The download directory holds it whole under this name already (a move
  // across file systems stopped before the upload was removed).
  std::string alreadyCopiedAs = {};
  std::optional<std::size_t> knownPlace = std::nullopt;  // --same-content: its place in the content index
};

// The name at the end of a mapped path.
std::string LastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Everything one file of the scan needs.
struct BatchFile {
  TextFiles& files;
  const Setup& setup;
  const Options& options;
  const ListingIndex& index;
  const std::string& categoryCode;
  TextFile master;  // not open in a dry run
  RunLog& log;
  Report& report;
  RunCounts& counts;
  std::size_t blockBytes;
  DownloadDirectory* download = nullptr;  // with --move
  ContentIndex* contents = nullptr;       // with --same-content
  std::string scanDirectory = {};         // as the setup names it
  std::string block = {};  // whole record lines not yet written
  std::vector<PendingMove> moves = {};  // of the files of the block, and of listed ones left behind
  std::vector<HeldLogLine> heldLog = {};  // the log's lines that wait for the block
  // The length of the master listing's records: its record lines' usual
  // length, or for a listing of none that of a record with a 7-column size.
  std::size_t usualRecordLength = 0;
};

// The renames of the moves that a rename can make, all at once through the
// two directories (a whole path looked up per rename cost a tenth of it):
// for each move its rename's result, or none when it is left to
// MoveFileInto (a copy to finish, a rename not tried, another file system).
std::vector<std::optional<int>> RenameAtOnce(BatchFile& run, const std::vector<PendingMove>& moves) {
  std::vector<std::optional<int>> renamed(moves.size());
  std::vector<std::size_t> places;
  std::vector<std::string> names;
  std::string fromDirectory;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const PendingMove& move = moves[i];
    if (!move.alreadyCopiedAs.empty()) continue;
    const std::string directory = DirectoryOf(move.from);
    if (JoinPath(directory, move.name) != move.from) continue;
    if (places.empty()) fromDirectory = directory;
    if (directory != fromDirectory) continue;
    places.push_back(i);
    names.push_back(move.name);
  }
  std::vector<int> results;
  if (places.empty() || run.files.fs->RenameEachNoReplace(fromDirectory, run.download->systemPath, names, &results) < 0)
    return renamed;  // each move tries again, and a failure is its own
  for (std::size_t i = 0; i < results.size(); ++i) renamed[places[i]] = results[i];
  return renamed;
}

// Each file of the written block into the download directory, in order; the
// report's line of each says where it went. A failure ends the run, the
// report of the records written shown first.
void MoveFiles(BatchFile& run) {
  std::vector<PendingMove> moves;
  moves.swap(run.moves);
  DownloadDirectory& download = *run.download;
  const std::vector<std::optional<int>> renamed =
      run.options.dryRun ? std::vector<std::optional<int>>(moves.size()) : RenameAtOnce(run, moves);
  std::string renamedFrom;  // a path the last rename came from: the directories are synced once
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const PendingMove& move = moves[i];
    Report::HeldLine& line = run.report.held[move.heldLine];
    const std::string shownName = line.outcome->file;
    const std::string target = download.dosPath + move.name;
    if (run.options.dryRun) {
      line.outcome->movedTo = target;
      line.movedText = "would move " + shownName + " to " + target;
      continue;
    }
    int moved = 0;
    if (!move.alreadyCopiedAs.empty()) {
      bool removed = false;
      moved = FinishInterruptedMove(*run.files.fs, move.from, download.systemPath + "/" + move.alreadyCopiedAs, &removed);
      if (moved == 0 && !removed) continue;  // another file of that name: left as it is
    } else if (renamed[i] && *renamed[i] != -EXDEV) {
      moved = *renamed[i];
      if (moved == 0) renamedFrom = move.from;
    } else {
      bool renamedNow = false;
      moved = MoveFileInto(*run.files.fs, move.from, download.systemPath, move.name, &renamedNow);
      if (renamedNow) renamedFrom = move.from;
    }
    if (moved == -EEXIST) {
      line.movedText = "not moved " + shownName + ": already in the download directory";
      AppendToLog(run.log, line.movedText);
      continue;
    }
    if (moved < 0) {
      run.report.Show();
      RaiseSystemFatal(*run.files.fs, -moved, download.dosPath, download.systemPath, "MoveFiles");
    }
    download.namesByUpperCase.emplace(UpperCase(move.name), move.name);
    if (move.knownPlace) MoveKnownFile(*run.contents, *move.knownPlace, download.systemPath + "/" + move.name, download.dosPath);
    line.outcome->movedTo = target;
    line.movedText = "moved " + shownName + " to " + target;
    AppendToLog(run.log, line.movedText);
  }
  if (renamedFrom.empty()) return;
  if (int r = SyncMoveDirectories(*run.files.fs, renamedFrom, download.systemPath); r < 0) {
    run.report.Show();
    RaiseSystemFatal(*run.files.fs, -r, download.dosPath, download.systemPath, "MoveFiles");
  }
}

// The name (columns 1-12, blanks cut) of a record line.
std::string NameOfRecord(const std::string& record) { return WithoutTrailingBlanks(record.substr(0, kRecordNameWidth)); }

// The records collected so far go out, then the report's lines held with
// them, then the log's. When the write fails, the report's lines are dropped
// with the block, and the log says the records were not written.
void WriteBlock(BatchFile& run) {
  std::string lines;
  lines.swap(run.block);
  bool written = false;
  try {
    WriteThenLog(run.log, run.heldLog, [&] {
      if (!lines.empty() && !run.options.dryRun) WriteWholeLines(run.files, run.master, lines);
      written = true;
      // The report's lines show before the log's, which may fail; with
      // --move, once the files are moved.
      if (!run.download) run.report.Show();
    });
  } catch (const FatalError&) {
    if (!written) {
      run.report.held.clear();
      run.moves.clear();
      for (std::size_t at = 0; at < lines.size(); at = lines.find("\r\n", at) + 2)
        run.report.notWritten.push_back(NameOfRecord(lines.substr(at)));
    }
    throw;
  }
  if (run.download) MoveFiles(run);
  run.report.Show();
  lines.clear();
  run.block.swap(lines);  // its room serves the next block
}

void CollectRecord(BatchFile& run, const std::string& record) {
  if (!run.block.empty() && run.block.size() + record.size() + 2 > run.blockBytes) {
    try {
      WriteBlock(run);
    } catch (const FatalError&) {
      run.report.notWritten.push_back(NameOfRecord(record));  // counted as added, never collected
      LogRecordNotWritten(run.log, run.report.notWritten.back());
      throw;
    }
  }
  run.block += record;
  run.block += "\r\n";
}

// A line of the log that claims no record (a skipped file, a warning): behind
// records not yet written it waits with theirs, so the log keeps the scan's
// order.
void LogInScanOrder(BatchFile& run, const std::string& text) {
  if (run.heldLog.empty())
    AppendToLog(run.log, text);
  else
    run.heldLog.push_back({text, {}});
}

// "skipped NAME REASON" in the report, and in the log but for a file already
// in the master listing: that one is only counted in the log's summary, so
// the log does not name it again every night. Its line in the report.
std::size_t Skip(BatchFile& run, const std::string& name, const std::string& reason, bool logged = true) {
  const std::string text = "skipped " + name + " " + reason;
  if (logged) LogInScanOrder(run, text);
  ++run.counts.skipped;
  return run.report.File({name, "skipped", reason, {}, {}, {}, {}, {}}, text);
}

// The name a file has in the download directory in another or the same
// letter case, or "".
std::string NameInDownloadDirectory(const BatchFile& run, const std::string& systemPath) {
  if (!run.download) return {};
  auto found = run.download->namesByUpperCase.find(UpperCase(LastComponent(systemPath)));
  return found == run.download->namesByUpperCase.end() ? std::string() : found->second;
}

// A reason's control bytes (a library's message may quote the archive)
// become blanks.
std::string ControlBytesBlanked(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

// " (batch description: REASON)" after a line whose file got the batch
// description because its archive gave none.
std::string WhyBatchDescription(const std::string& whyNotFromArchive) {
  if (whyNotFromArchive.empty()) return {};
  return " (batch description: " + ControlBytesBlanked(whyNotFromArchive) + ")";
}

// With --test, the archive tested whole before the file is catalogued: a
// damaged one is skipped ("skipped NAME damaged archive: ..."); one that
// could not be tested is catalogued, its lines ending " (not tested: WHY)".
struct TestNote {
  bool skip = false;
  std::string text;
  std::string notTested = {};  // why it could not be tested, for --json
};

TestNote TestBeforeCatalogue(const BatchFile& run, const std::string& systemPath) {
  if (!run.options.test) return {};
  const ArchiveTest tested = TestArchiveWhole(*run.files.fs, systemPath);
  if (tested.verdict == ArchiveVerdict::Damaged)
    return {true, ControlBytesBlanked(tested.reason)};
  if (tested.verdict == ArchiveVerdict::NotTested) {
    const std::string why = ControlBytesBlanked(tested.reason);
    return {false, " (not tested: " + why + ")", why};
  }
  return {};
}

// RBBS reads the master listing as fixed-length records, so a record of
// another length (a size of 10,000,000 bytes or more in its "%" form, a
// category code of another length) misaligns every line after it. It is
// written all the same, as the interactive run writes it, and named: "" or
// "record of 84 characters, the listing's are 82".
std::string RecordLengthWarning(const BatchFile& run, const std::string& record) {
  if (record.size() == run.usualRecordLength) return {};
  return "record of " + std::to_string(record.size()) + " characters, the listing's are " +
         std::to_string(run.usualRecordLength);
}

void Warn(BatchFile& run, const std::string& name, const std::string& warning) {
  if (warning.empty()) return;
  const std::string text = "warning: " + name + ": " + warning;
  LogInScanOrder(run, text);
  if (!run.options.json) run.report.Line(text);  // the file's object holds it
  ++run.counts.warnings;
}

// With --same-content: the file (of `size` bytes at `systemPath`) whose
// bytes this one repeats, of the download directory or catalogued before,
// or why some of its size were not compared. A file that cannot be read
// itself ends the run; one it is compared with only leaves that pair out.
struct SameContentNote {
  SameContent found;
  std::string text = {};  // " (not compared with C:\\DOWN\\A.ZIP: Permission denied)" for each pair left out,
                          // " (not compared: read bound of 4 GiB reached)" past the bound
  std::string json = {};  // the same reasons, "; " between them
};

SameContentNote SameContentAs(BatchFile& run, const std::string& systemPath, std::uint64_t size) {
  if (!run.contents) return {};
  SameContentNote note{FindSameContent(*run.contents, *run.files.fs, systemPath, size)};
  const SameContent& found = note.found;
  if (found.error < 0)
    RaiseSystemFatal(*run.files.fs, -found.error, run.scanDirectory, systemPath, "SameContentAs");
  for (const SkippedPair& pair : found.skipped) {
    const std::string reason = pair.with + ": " + std::strerror(-pair.error);
    note.text += " (not compared with " + reason + ")";
    note.json += (note.json.empty() ? "" : "; ") + reason;
  }
  if (!found.notCompared.empty()) {
    note.text += " (not compared: " + found.notCompared + ")";
    note.json += (note.json.empty() ? "" : "; ") + found.notCompared;
  }
  return note;
}

void CatalogueFile(BatchFile& run, const FileFacts& facts, const std::string& systemPath, std::uint64_t size) {
  const std::string name = WithoutTrailingBlanks(facts.name);
  const std::string inDownload = NameInDownloadDirectory(run, systemPath);
  if (InMaster(run.index, facts.name)) {
    std::size_t line = Skip(run, name, "already in the master listing", false);
    // Listed by a run that did not get to move it (or, across file systems,
    // to remove it once copied): moved now.
    if (run.download) run.moves.push_back({line, systemPath, LastComponent(systemPath), inDownload});
    return;
  }
  if (!inDownload.empty()) {
    Skip(run, name, "already in the download directory as " + inDownload);
    return;
  }
  const SameContentNote same = SameContentAs(run, systemPath, size);
  if (const std::optional<std::string>& sameAs = same.found.sameAs) {
    const std::string text = "skipped " + name + ": same content as " + *sameAs;
    LogInScanOrder(run, text);
    ++run.counts.skipped;
    run.report.File({name, "skipped", "same content", {}, {}, {}, {}, *sameAs}, text);
    return;
  }
  const TestNote tested = TestBeforeCatalogue(run, systemPath);
  if (tested.skip) {
    Skip(run, name, tested.text);
    return;
  }
  const std::int16_t maxLength = run.setup.maxDescriptionLength;
  const ListingLine* listed = FindUploaded(run.index, facts.name);
  // The uploader's words come first: a listed file's archive is never opened.
  const UnlistedDescription chosen = listed ? UnlistedDescription{ListedDescription(*listed, maxLength), {}}
                                            : UnlistedFileDescription(*run.files.fs, run.setup, systemPath, run.options);
  const std::string& description = chosen.description;
  const std::string why = WhyBatchDescription(chosen.whyNotFromArchive) + tested.text + same.text;
  const std::string record = BuildListingRecord(facts, description, run.categoryCode, maxLength);
  CollectRecord(run, record);
  run.heldLog.push_back({"added " + record + why, name});  // logged once the block is written
  const std::string shown = WithoutTrailingBlanks(description.substr(0, maxLength > 0 ? maxLength : 0));
  const std::string warning = RecordLengthWarning(run, record);
  std::size_t line =
      run.report.File({name, "added", chosen.whyNotFromArchive, shown, run.categoryCode, record, {}, {}, warning,
                       tested.notTested, same.json},
                      WithoutTrailingBlanks("added " + name + " " + run.categoryCode + " " + shown) + why);
  std::optional<std::size_t> knownPlace;
  if (run.contents) {
    knownPlace = AddKnownFile(*run.contents, size, systemPath, run.scanDirectory, same.found.facts);
  }
  if (run.download) run.moves.push_back({line, systemPath, LastComponent(systemPath), {}, knownPlace});
  if (run.options.dryRun && !run.options.json) run.report.Line(record);
  ++run.counts.added;
  Warn(run, name, warning);
}

void ReportPassedOver(BatchFile& run, DirectoryScan& scan) {
  for (const PassedOverEntry& entry : scan.passedOver) Skip(run, entry.name, PassedOverReason(entry));
  scan.passedOver.clear();
}

// A word of a shell command line as it stands, or in single quotes.
std::string ShellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
                           std::string::npos)
    return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The run's readers, like RBBS, end a line only at CR LF: a file saved by a
// Linux editor reads as one long line, so its names are never found and each
// night lists the files again. Such a file ends the run before anything is
// written, with the way to convert it.
void RefuseLoneLineFeeds(TextFiles& files, const std::string& path) {
  TextFile file = OpenForReading(files, path);
  const std::string systemPath = SystemPathOf(files, file);
  TextBytes facts;
  const int scanned = ScanTextFile(*files.fs, systemPath, &facts);
  CloseFile(files, file);
  if (scanned < 0) RaiseSystemFatal(*files.fs, -scanned, path, systemPath, "RefuseLoneLineFeeds");
  if (facts.loneLineFeeds == 0) return;
  FatalError error{"Bad file mode", "RefuseLoneLineFeeds", path, systemPath, 0};
  const std::string word = ShellWord(systemPath);
  error.reason = "line " + std::to_string(facts.firstLoneLineFeedLine) +
                 " ends in LF alone, as a Linux editor saves it; RBBS needs CR LF at the end of every line: "
                 "convert the file with unix2dos " + word;
  // sed would give CR CR LF to the lines that already end in CR LF.
  if (facts.crLineFeeds == 0) error.reason += " or sed -i 's/$/\\r/' " + word;
  throw error;
}

// A scan directory that is missing, is no directory or cannot be listed ends
// the run: unattended, an empty report with status 0 would hide it. The scan
// starts here, before anything is written; its first match comes back.
int StartScan(DirectoryScan& scan, TextFiles& files, const std::string& directory,
              const std::vector<std::string>& patterns) {
  const int found = FindFirstOfAny(scan, *files.fs, files.env, patterns);
  if (found != kDosPathNotFound) return found;
  RaiseSystemFatal(*files.fs, scan.missingError, directory, scan.directory, "StartScan");
}

int BatchSteps(BatchEnvironment& batch, Report& report, RunCounts& counts, RunLog& log, std::vector<FileRole>& roles) {
  TextFiles& files = *batch.files;
  const Options& options = batch.options;
  RefuseLoneLineFeeds(files, roles.front().path);
  const Setup setup = ReadSetupFile(files, roles.front().path);
  const std::string scanDirectory = options.download ? setup.downloadDirectory : setup.uploadDirectory;
  AddBoardFileRoles(roles, setup);
  if (options.logFile) RefuseLogOnBoardFile(*files.fs, files.env, *options.logFile, roles);
  roles.push_back({options.download ? "download directory" : "upload directory", scanDirectory});
  for (const std::string& path : {setup.uploadedListingPath, setup.masterListingPath, setup.categoryFilePath})
    RefuseLoneLineFeeds(files, path);

  // A typed code is upper-cased as the category question upper-cases an
  // answer; the default category is taken as it stands, as an empty answer
  // takes it, so the records are those of the interactive run.
  const std::string categoryCode = options.category ? UpperCase(*options.category) : setup.defaultCategory;
  CheckCategoryCode(files, setup.categoryFilePath, categoryCode);
  DirectoryScan scan;
  const std::vector<std::string> patterns = ScanPatterns(options, scanDirectory, setup.defaultExtension);
  int found = StartScan(scan, files, scanDirectory, patterns);
  if (options.logFile) OpenRunLog(log, *files.fs, *options.logFile, batch.now);
  const ListingIndex index = LoadListingIndex(files, setup);
  TextFile master;
  if (!options.dryRun) {
    master = OpenForAppending(files, setup.masterListingPath);
    SyncOnClose(files, master);
  }

  std::optional<DownloadDirectory> download;
  if (options.move || options.sameContent) {
    roles.push_back({"download directory", setup.downloadDirectory});
    download = ReadDownloadDirectory(files, setup.downloadDirectory, options.move);
  }
  std::optional<ContentIndex> contents;
  if (options.sameContent) {
    contents.emplace();
    contents->allowance.bound = batch.sameContentReadBound;
    // Scanning the download directory itself (or an upload directory that
    // is it, under any spelling or link), its files are compared with those
    // catalogued before them in the run only.
    const bool scanningDownloads =
        options.download || LeadToOneFile(*files.fs, scan.directory, download->systemPath);
    if (int r = scanningDownloads ? 0
                                 : AddListedFiles(*contents, *files.fs, download->systemPath, download->dosPath,
                                                  std::move(download->names));
        r < 0)
      RaiseSystemFatal(*files.fs, -r, download->dosPath, download->systemPath, "AddDirectoryFiles");
  }
  BatchFile run{files,  setup,  options, index, categoryCode, master, log, report, counts, batch.recordBlockBytes,
                options.move ? &*download : nullptr, contents ? &*contents : nullptr, scanDirectory};
  run.usualRecordLength =
      index.usualMasterLength > 0 ? index.usualMasterLength
                                  : BuildListingRecord(FileFacts{}, "", categoryCode, setup.maxDescriptionLength).size();
  try {
    for (;; found = FindNext(scan)) {
      ReportPassedOver(run, scan);
      if (found != 0) break;
      StopBetweenFilesIfSignalled([&run] { WriteBlock(run); });
      FileFacts facts = ReadFileFacts(scan);
      report.Progress(scan.next, scan.names.size(), WithoutTrailingBlanks(facts.name));
      CatalogueFile(run, facts, scan.current.path, scan.current.size);
    }
  } catch (const StopSignal&) {
    WriteBlock(run);  // a stop that came while an archive was read
    throw;
  } catch (const FatalError&) {
    // The records collected before the failure are kept, as they would have
    // been one by one; the failure reported is the first one.
    try {
      WriteBlock(run);
    } catch (const FatalError&) {
    }
    throw;
  }
  WriteBlock(run);
  report.ClearProgress();
  CloseRunFiles(files, master, log, RunSummaryText(counts.added, counts.skipped, counts.warnings, options.dryRun));
  return kExitCompleted;
}

// With --json, after a failure: an object for each file whose record it
// kept out of the listing, and the summary, so a script sees the run's end.
void ReportFailedRecords(BatchEnvironment& batch, Report& report, RunCounts& counts, const std::string& failure) {
  for (const std::string& name : report.notWritten) {
    report.File({name, "failed", failure, {}, {}, {}, {}, {}}, {});
    --counts.added;
    ++counts.failed;
  }
  report.JsonLine(SummaryJsonLine(counts, batch.options.dryRun));
  report.Show();
  batch.out->flush();
}

}  // namespace

UnlistedDescription UnlistedFileDescription(FileSystem& fs, const Setup& setup, const std::string& systemPath,
                                            const Options& options) {
  if (!options.diz) return {setup.batchDescription, {}};
  ArchiveDescription found = ReadArchiveDescription(fs, systemPath, setup.maxDescriptionLength);
  if (found.description) return {*found.description, {}};
  return {setup.batchDescription, found.reason.empty() ? "no FILE_ID.DIZ" : found.reason};
}

int RunBatch(BatchEnvironment& batch) {
  Report report{batch, false, {}};
  RunCounts counts;
  RunLog log;
  std::vector<FileRole> roles = {{"setup file", CommandTail(batch.setupWords)}};
  if (batch.options.logFile) roles.push_back({"log file", *batch.options.logFile});
  int status = kExitFatal;
  std::string failure;
  try {
    status = BatchSteps(batch, report, counts, log, roles);
    // A stop signal that came while the last files were closed still ends
    // the run as stopped.
    ThrowIfStopRequested();
  } catch (const StopSignal& stop) {
    status = kExitSignalBase + stop.signal;
  } catch (const FatalError& error) {
    failure = DescribeFailure(error, roles);
  } catch (const std::bad_alloc&) {
    failure = "taglis: out of memory";
  } catch (const LogRefused& refused) {
    failure = refused.line;
    status = kExitUsage;
  }
  report.held.clear();  // lines of records that never reached the listing
  report.ClearProgress();
  CloseAllFiles(*batch.files);
  CloseRunLog(log);
  if (!failure.empty()) {
    *batch.err << failure << '\n' << std::flush;
    if (batch.options.json) ReportFailedRecords(batch, report, counts, failure);
    return status == kExitUsage ? kExitUsage : kExitFatal;
  }
  if (batch.options.json) report.JsonLine(SummaryJsonLine(counts, batch.options.dryRun));
  else report.Line(RunSummaryText(counts.added, counts.skipped, counts.warnings, batch.options.dryRun));
  report.Show();
  batch.out->flush();
  return status;
}

int RunBatchFromMain(const CommandLine& command) {
  InstallStopHandlers();
  RealFileSystem fs;
  TextFiles files;
  files.fs = &fs;
  files.env = ProcessEnvironment();
  BatchEnvironment batch;
  batch.files = &files;
  batch.out = &std::cout;
  batch.err = &std::cerr;
  batch.outIsTerminal = isatty(STDOUT_FILENO) == 1;
  batch.errIsTerminal = isatty(STDERR_FILENO) == 1;
  batch.setupWords = command.setupWords;
  batch.options = command.options;
  int status = RunBatch(batch);
  std::cout.flush();
  if (!std::cout && status == kExitCompleted) {
    std::cerr << "taglis: standard output: the report could not be written\n";
    return kExitFatal;
  }
  return status;
}

}  // namespace taglis
