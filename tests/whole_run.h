#ifndef TAGLIS_TESTS_WHOLE_RUN_H_
#define TAGLIS_TESTS_WHOLE_RUN_H_

// A representative whole run for the reliability tests: a board in a
// temporary directory that has no setup file yet (the ten questions create
// it), both listings, a category file and an upload directory of several
// files; keys that answer each screen by what it shows; and a file system
// that keeps a log of every call, so a test can tell which call failed.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "runtime/console.h"
#include "runtime/pending_block.h"
#include "runtime/errors.h"
#include "interactive/flow.h"
#include "runtime/text_file.h"
#include "platform/file_system.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "test_support.h"
#include "support/fault_injecting_file_system.h"
#include "support/forwarding_file_system.h"

namespace taglis::testing {

enum class Call { Open, Read, Write, Seek, Truncate, Sync, Close, Lock, Stat, Lstat, Fstat, Unlink, List, SyncDir, Rename, SetTimes, ReadLink };

inline const char* CallName(Call call) {
  static const char* const names[] = {"Open", "Read", "Write", "Seek", "Truncate", "Sync", "Close",
                                      "Lock", "Stat", "Lstat", "Fstat", "Unlink", "ListDirectory",
                                      "SyncDirectory", "Rename", "SetTimes", "ReadLink"};
  return names[static_cast<int>(call)];
}

struct LoggedCall {
  Call call;
  std::string path;       // the path given, or the path the descriptor was opened with
  bool readOnly = false;  // a descriptor opened for reading only
};

// Logs every call on its way to `inner`, one entry per call, so entry k-1
// is the k-th call a FaultInjectingFileSystem below it counts. Directory
// listings come sorted, so that every run over the same board meets its
// files in one order whatever the file system's own order is.
class LoggingFileSystem : public ForwardingFileSystem {
 public:
  explicit LoggingFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}
  std::vector<LoggedCall> log;
  // When the call numbered tornWriteAt (from 1) is a write, half of its
  // bytes go straight to `tornWrites` before the call goes on below.
  FileSystem* tornWrites = nullptr;
  long tornWriteAt = 0;
  // A stop signal (signalNumber) arrives while the call numbered signalAtCall
  // runs; the next wait of the run sees it.
  long signalAtCall = 0;
  int signalNumber = 0;
  // Every write from the call numbered failWritesFrom on fails with
  // failWritesWith after taking half of its bytes (a disk that stays full).
  long failWritesFrom = 0;
  int failWritesWith = 0;
  // Called before each call goes below: the state a kill at that moment leaves.
  std::function<void()> beforeEachCall;
  // Listing this directory fails with failListingWith (a directory that
  // cannot be read, even by root).
  std::string failListingOf;
  int failListingWith = 0;

  int Open(const std::string& path, int flags, mode_t mode) override {
    int fd = ForwardingFileSystem::Open(path, flags, mode);
    if (fd >= 0) open_[fd] = log.back();
    return fd;
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    BeforeCall({FileCall::Kind::Write, nullptr, fd});
    // A disk that fills up mid-write takes part of the bytes before it fails.
    if (tornWrites != nullptr && static_cast<long>(log.size()) == tornWriteAt)
      tornWrites->Write(fd, buffer, count / 2);
    if (failWritesFrom > 0 && static_cast<long>(log.size()) >= failWritesFrom) {
      inner().Write(fd, buffer, count / 2);
      return -failWritesWith;
    }
    return inner().Write(fd, buffer, count);
  }
  int Close(int fd) override {
    const int result = ForwardingFileSystem::Close(fd);
    open_.erase(fd);
    return result;
  }
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    int r = ForwardingFileSystem::ListDirectory(path, names);
    std::sort(names->begin(), names->end());
    return r;
  }

 protected:
  // Each call is logged before it goes below, by its path or by the path its
  // descriptor was opened with.
  int BeforeCall(const FileCall& call) override {
    using Kind = FileCall::Kind;
    switch (call.kind) {
      case Kind::Open: Push({Call::Open, *call.path, (call.flags & O_ACCMODE) == O_RDONLY}); return 0;
      case Kind::Read: Note(Call::Read, call.fd); return 0;
      case Kind::Write: Note(Call::Write, call.fd); return 0;
      case Kind::Seek: Note(Call::Seek, call.fd); return 0;
      case Kind::Truncate: Note(Call::Truncate, call.fd); return 0;
      case Kind::Sync: Note(Call::Sync, call.fd); return 0;
      case Kind::Close: Note(Call::Close, call.fd); return 0;
      case Kind::Lock: Note(Call::Lock, call.fd); return 0;
      case Kind::Fstat: Note(Call::Fstat, call.fd); return 0;
      case Kind::SetTimes: Note(Call::SetTimes, call.fd); return 0;
      case Kind::Stat: Push({Call::Stat, *call.path}); return 0;
      case Kind::Lstat: Push({Call::Lstat, *call.path}); return 0;
      case Kind::ReadLink: Push({Call::ReadLink, *call.path}); return 0;
      case Kind::Unlink: Push({Call::Unlink, *call.path}); return 0;
      case Kind::Rename:
      case Kind::RenameNoReplace: Push({Call::Rename, *call.path}); return 0;
      case Kind::SyncDirectory: Push({Call::SyncDir, *call.path}); return 0;
      case Kind::ListDirectory:
        Push({Call::List, *call.path});
        if (!failListingOf.empty() && WithoutSlash(*call.path) == WithoutSlash(failListingOf)) return -failListingWith;
        return 0;
    }
    return 0;
  }

 private:
  void Push(LoggedCall call) {
    if (beforeEachCall) beforeEachCall();
    log.push_back(std::move(call));
    if (static_cast<long>(log.size()) == signalAtCall) RequestStopForTest(signalNumber);
  }
  static std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  void Note(Call call, int fd) {
    auto it = open_.find(fd);
    Push(it == open_.end() ? LoggedCall{call, "?"} : LoggedCall{call, it->second.path, it->second.readOnly});
  }
  std::map<int, LoggedCall> open_;
};

// Answers each screen of the run by what it shows: first the queued keys
// (the ten setup answers, S or A, U), then per file: P for UPL.ZIP, N for
// OLD.ZIP, a description for the NEW files and a code.
class BoardKeys : public ScreenAnsweringKeys {
 public:
  using ScreenAnsweringKeys::ScreenAnsweringKeys;
  // A stop signal (stopSignal) arrives while the key numbered stopAtKey
  // (from 1) is awaited.
  long stopAtKey = 0;
  int stopSignal = 0;
  // Called when a file's description is about to be typed, with its name
  // ("NEW2.ZIP"): what another program does between two records.
  std::function<void(const std::string&)> beforeDescription;

  Key NextKey() override {
    // As the real key sources do: a pending stop signal ends the wait.
    ThrowIfStopRequested();
    if (taken_ + 1 == stopAtKey) throw StopSignal{stopSignal};
    Key k = ScreenAnsweringKeys::NextKey();
    if (k.kind != KeyKind::EndOfInput) ++taken_;
    return k;
  }
  long taken() const { return taken_; }
  // The name rows of the master-listing dialogs answered.
  std::vector<std::string> listedAskedAbout;

 private:
  void Plan() override {
    if (Row(12).find("UPL.ZIP") != std::string::npos && Row(14).find("(P,A)") != std::string::npos) {
      current_ = "UPL.ZIP";
      return Type("p\r");
    }
    // A file the master listing names is not listed again.
    if (Row(14).find("(Y,N)") != std::string::npos) {
      listedAskedAbout.push_back(Row(12));
      return Type("n\r");
    }
    if (Row(13).rfind("    :", 0) == 0) {
      current_ = Row(2).substr(4, 12);
      if (beforeDescription) beforeDescription(current_.substr(0, current_.find(' ')));
      return Type("About " + current_.substr(0, current_.find(' ')) + "\r");
    }
    if (Row(25).find("What is the code for this file?") != std::string::npos)
      return Type(current_.rfind("NEW2", 0) == 0 ? "ga\r" : "ut\r");
  }
  std::string current_;
  long taken_ = 0;
};

// The one board of the whole-run tests, in a temporary directory: the
// setup's files master.lst, upload.lst and dir.cat, the directories up/ and
// down/. The sample board (the default) holds listings, uploads and a
// subdirectory that every run meets; a blank one only the directories and
// the category file, for a test to fill in and Write(). Files are named in
// small letters and setups in capitals, so every name is found through the
// letter-case lookup.
struct Board {
  enum Kind { kSample, kBlank };

  TempDir dir;
  std::string master;  // the master listing's bytes before the run
  std::string uploaded;
  std::string categories = "1,UT,Utilities\r\n2,GA,Games\r\n";

  static std::string Line(const std::string& name, const std::string& rest) {
    std::string line = name;
    line.resize(14, ' ');
    return line + rest + "\r\n";
  }

  explicit Board(Kind kind = kSample) {
    std::filesystem::create_directory(dir / "up");
    std::filesystem::create_directory(dir / "down");
    if (kind == kBlank) return;
    std::filesystem::create_directory(dir / "up/sub.zip");  // a directory is never a file to list
    master = Line("OLD.ZIP", "     10  01-01-90  an old file") + Line("KEPT.ARC", "    200  02-02-91  kept") +
             "\x1A";
    uploaded = Line("UPL.ZIP", "    100  01-01-90  Listed description here") +
               Line("OTHER.ZIP", "      1  01-01-90  other");
    WriteListings();
    WriteFile(dir / "up/new1.zip", std::string(1234, 'a'));
    WriteFile(dir / "up/upl.zip", std::string(100, 'b'));
    WriteFile(dir / "up/old.zip", std::string(10, 'c'));
    // The file of the master listing's OLD.ZIP record, its size and date: a
    // --move run finishes its move as one an earlier run left undone.
    SetModified(dir / "up/old.zip", LocalNoon(1990, 1, 1));
    WriteFile(dir / "up/new2.zip", std::string(77, 'd'));
    WriteFile(dir / "up/readme.txt", "not listed");
  }

  // The answers up to the scan: the ten setup questions, S or A, U.
  static std::string Answers(char listingChoice, const std::string& master = "C:\\MASTER.LST",
                             const std::string& uploaded = "C:\\UPLOAD.LST",
                             const std::string& maxDescriptionLength = "40") {
    return maxDescriptionLength + "\r" + master + "\r" + uploaded + "\r1\rC:\\DIR.CAT\rC:\\DOWN\\\rC:\\UP\\\r" +
           "No description\rMI\rZIP\r" + listingChoice + "\rU\r";
  }

  // The setup file the ten answers make, written beforehand, for the runs
  // that never ask (a batch run), with its default category code.
  void WriteSetup(const std::string& defaultCategory = "UT") const {
    WriteFile(dir / "TAGLIS.CFG", "40\r\nC:\\MASTER.LST\r\nC:\\UPLOAD.LST\r\n1\r\nC:\\DIR.CAT\r\nC:\\DOWN\\\r\n"
                                  "C:\\UP\\\r\nNo description\r\n" + defaultCategory + "\r\nZIP\r\n");
  }

  // A setup of absolute paths into the board (no drive letter), as the
  // file taglis.cfg that Write() makes holds it.
  std::string SetupText(int maxLength = 40, const std::string& mode = "1") const {
    return " " + std::to_string(maxLength) + " \r\n" + dir.path() + "/MASTER.LST\r\n" + dir.path() +
           "/UPLOAD.LST\r\n" + mode + "\r\n" + dir.path() + "/DIR.CAT\r\n" + dir.path() + "/DOWN/\r\n" +
           dir.path() + "/UP/\r\n" + "No description\r\n" + "MI\r\n" + "ZIP\r\n";
  }

  // Writes taglis.cfg and the listings and category file as the fields hold them.
  void Write(int maxLength = 40, const std::string& mode = "1") const {
    WriteFile(dir / "taglis.cfg", SetupText(maxLength, mode));
    WriteListings();
  }

  void WriteListings() const {
    WriteFile(dir / "master.lst", master);
    WriteFile(dir / "upload.lst", uploaded);
    WriteFile(dir / "dir.cat", categories);
  }

  // An upload of `size` bytes dated at local noon of the day given.
  void AddUpload(const std::string& name, std::size_t size, int year, int month, int day) const {
    std::string path = dir / ("up/" + name);
    WriteFile(path, std::string(size, 'x'));
    ASSERT_TRUE(SetModified(path, LocalNoon(year, month, day))) << path;
  }

  std::string MasterBytes() const { return ReadFile(dir / "master.lst"); }

  EnvironmentLookup Drive() const {
    std::string root = dir.path();
    return [root](const std::string& name) {
      return name == "TAGLIS_DRIVE_C" ? std::optional<std::string>(root) : std::nullopt;
    };
  }

  // Every path under the board with its bytes ("/" for a directory).
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      std::string name = entry.path().string().substr(dir.path().size() + 1);
      contents[name] = entry.is_directory() ? "/" : ReadFile(entry.path().string());
    }
    return contents;
  }
};

// Takes the backup that "S" makes of the master listing out of a board's
// contents; false when one is there that does not hold `formerMaster`
// exactly, or a temporary backup was left behind.
inline bool TakeOutBackup(std::map<std::string, std::string>& contents, const std::string& formerMaster) {
  bool whole = !contents.count("master.bak") || contents["master.bak"] == formerMaster;
  bool noTemporary = !contents.count("master.bak.tmp");
  contents.erase("master.bak");
  return whole && noTemporary;
}

// Whether the call numbered k (from 1) of `log` is one on the note of a block
// beside a listing or the log (pending_block.h), its directory's fsync
// included: a run goes on when one fails, the block written without it.
inline bool IsNoteCall(const std::vector<LoggedCall>& log, long k) {
  auto onNote = [](const std::string& path) {
    for (const std::string suffix : {".taglis-pending", ".taglis-pending.tmp"})
      if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    return false;
  };
  if (k < 1 || k > static_cast<long>(log.size())) return false;
  if (onNote(log[k - 1].path)) return true;
  return log[k - 1].call == Call::SyncDir && k >= 2 && onNote(log[k - 2].path);
}

// Takes the notes of blocks beside the board's files out of its contents (a
// run that failed may leave one behind); false when one is left that names
// bytes of its file as a block of ours left unfinished, which only a run
// killed part way through a block may leave.
inline bool TakeOutSpentNotes(std::map<std::string, std::string>& contents, const std::string& boardDir) {
  bool spent = true;
  RealFileSystem fs;
  for (auto it = contents.begin(); it != contents.end();) {
    const std::string& name = it->first;
    const std::string suffix = ".taglis-pending";
    const std::size_t slash = name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1;
    const bool isNote = name.size() > slash + suffix.size() + 1 && name[slash] == '.' &&
                        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!isNote) {
      ++it;
      continue;
    }
    const std::string file = boardDir + "/" + name.substr(0, slash) +
                             name.substr(slash + 1, name.size() - suffix.size() - slash - 1);
    int fd = fs.Open(file, O_RDONLY, 0);
    if (fd >= 0) {
      if (FindUnfinishedBytes(fs, fd, file).length != 0) spent = false;
      fs.Close(fd);
    }
    it = contents.erase(it);
  }
  return spent;
}

// With --move across file systems: the board's down/ becomes a link to a
// directory on a tmpfs (/dev/shm) when that is another file system than the
// board's; `placed` says whether it could be. The directory goes with this.
struct DownloadElsewhere {
  std::string directory;
  bool placed = false;
  explicit DownloadElsewhere(const Board& board) {
    struct stat here {}, shm {};
    if (stat(board.dir.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
      return;
    directory = "/dev/shm/taglis-down-XXXXXX";
    if (mkdtemp(directory.data()) == nullptr) return;
    std::filesystem::remove_all(board.dir / "down");
    std::filesystem::create_directory_symlink(directory, board.dir / "down");
    placed = true;
  }
  ~DownloadElsewhere() {
    std::error_code ignored;
    if (placed) std::filesystem::remove_all(directory, ignored);
  }
};

// After a --move run that was stopped or failed: each upload of the board
// (whose bytes `before` holds) whole in the upload or the download
// directory, never part of it under its name in the download directory, on
// one file system in exactly one of them; no record twice in the master
// listing. "" when all holds, else what does not.
inline std::string MovedUploadsViolation(const Board& board, const std::map<std::string, std::string>& before,
                                         bool acrossFileSystems) {
  for (const char* file : {"new1.zip", "new2.zip", "old.zip", "upl.zip"}) {
    const std::string bytes = before.at(std::string("up/") + file);
    const std::string up = board.dir / (std::string("up/") + file), down = board.dir / (std::string("down/") + file);
    const bool inUp = std::filesystem::exists(up), inDown = std::filesystem::exists(down);
    if (inUp && ReadFile(up) != bytes) return std::string(file) + " changed in the upload directory";
    if (inDown && ReadFile(down) != bytes) return std::string(file) + " not whole in the download directory";
    if (!inUp && !inDown) return std::string(file) + " in neither directory";
    if (inUp && inDown && !acrossFileSystems) return std::string(file) + " in both directories";
  }
  const std::string master = board.MasterBytes();
  for (const char* name : {"NEW1.ZIP ", "NEW2.ZIP ", "UPL.ZIP ", "OLD.ZIP "})
    if (master.find(std::string("\n") + name) != master.rfind(std::string("\n") + name))
      return std::string(name) + "listed twice";
  return {};
}

// One run over a board, through a logging and fault-injecting file system.
struct BoardRun {
  BoardRun(const Board& board, char listingChoice) : BoardRun(board, Board::Answers(listingChoice)) {}
  BoardRun(const Board& board, const std::string& answers)
      : faults(real), logged(faults), keys(fake.console, answers) {
    files.fs = &logged;
    files.env = board.Drive();
    fake.console.files = &files;
    fake.console.io.keys = &keys;
  }
  int Go() {
    RunEnvironment run;
    run.console = &fake.console;
    run.files = &files;
    run.arguments = {"C:\\TAGLIS.CFG"};
    run.options = options;
    int status = RunProgram(run);
    failureLine = run.failureLine;
    return status;
  }

  RealFileSystem real;
  FaultInjectingFileSystem faults;
  LoggingFileSystem logged;
  TextFiles files;
  FakeConsole fake;
  BoardKeys keys;
  Options options;          // none: the run exactly as without options
  std::string failureLine;  // the run's line for stderr, if it ended through the fatal report
};

// One batch run over a board (whose setup file is written), through the
// same logging and fault-injecting file system, with a fixed wall clock.
struct BatchBoardRun {
  explicit BatchBoardRun(const Board& board, Options options = {}) : faults(real), logged(faults) {
    files.fs = &logged;
    files.env = board.Drive();
    batch.files = &files;
    batch.out = &out;
    batch.err = &err;
    batch.now = [] { return static_cast<std::time_t>(1700000000); };
    batch.setupWords = {"C:\\TAGLIS.CFG"};
    batch.options = std::move(options);
    batch.options.batch = true;
  }
  int Go() { return RunBatch(batch); }
  // How many records the report says were added.
  std::size_t AddedInReport() const {
    std::size_t added = 0;
    const std::string text = "\n" + out.str();
    for (std::size_t at = text.find("\nadded "); at != std::string::npos; at = text.find("\nadded ", at + 1)) ++added;
    return added;
  }

  RealFileSystem real;
  FaultInjectingFileSystem faults;
  LoggingFileSystem logged;
  TextFiles files;
  std::ostringstream out;
  std::ostringstream err;
  BatchEnvironment batch;
};

// The calls of a clean --move run over the sample board, on one file system
// or across two; 0 when the download directory cannot be put on another,
// -1 when the run fails.
inline long CallsOfACleanMoveRun(bool acrossFileSystems) {
  Board board;
  board.WriteSetup();
  std::optional<DownloadElsewhere> elsewhere;
  if (acrossFileSystems) {
    elsewhere.emplace(board);
    if (!elsewhere->placed) return 0;
  }
  Options move;
  move.move = true;
  BatchBoardRun run(board, move);
  if (run.Go() != kExitCompleted) return -1;
  return static_cast<long>(run.logged.log.size());
}

// What a --move run without faults leaves undone after a stopped or failed
// one: every upload in the download directory, each listed exactly once, no
// copy left behind. The things wrong, none when all holds.
inline std::vector<std::string> WhatTheNextMoveRunLeavesUndone(const Board& board) {
  std::vector<std::string> undone;
  Options move;
  move.move = true;
  BatchBoardRun next(board, move);
  if (next.Go() != kExitCompleted) undone.push_back("the next run failed: " + next.err.str());
  for (const char* file : {"new1.zip", "new2.zip", "old.zip", "upl.zip"}) {
    if (std::filesystem::exists(board.dir / (std::string("up/") + file)))
      undone.push_back(std::string(file) + " left in the upload directory by the next run");
    if (!std::filesystem::exists(board.dir / (std::string("down/") + file)))
      undone.push_back(std::string(file) + " not moved by the next run");
  }
  const std::string master = board.MasterBytes();
  for (const char* name : {"\nNEW1.ZIP ", "\nNEW2.ZIP ", "\nUPL.ZIP "})
    if (master.find(name) == std::string::npos || master.find(name) != master.rfind(name))
      undone.push_back(std::string(name + 1) + "not listed exactly once");
  for (const auto& entry : std::filesystem::directory_iterator(board.dir / "down"))
    if (entry.path().filename().string()[0] == '.') undone.push_back("a copy left: " + entry.path().string());
  return undone;
}

// The sweep of --move runs that the fault and the stop-signal tests share,
// on one file system or across two: a clean run's file calls counted, then
// one run for each call `at` of them, with `inject(run, at)` done on it
// first; `afterRun(run, status)` says what is wrong with the run itself.
// After each: every upload whole in one place or the other, no record
// twice (MovedUploadsViolation), and the next run, without faults, leaves
// nothing undone. What is wrong goes to `wrong`, each with `label(at)` in
// front. The clean run's calls, 0 when the download directory cannot be put
// on another file system (nothing is run then).
inline long SweepMoveRuns(bool acrossFileSystems, const std::function<void(BatchBoardRun&, long)>& inject,
                          const std::function<std::vector<std::string>(BatchBoardRun&, int)>& afterRun,
                          const std::function<std::string(long)>& label, std::vector<std::string>& wrong) {
  const long calls = CallsOfACleanMoveRun(acrossFileSystems);
  EXPECT_NE(calls, -1) << "the clean run failed";
  Options move;
  move.move = true;
  for (long at = 1; at <= calls; ++at) {
    Board board;
    board.WriteSetup();
    std::optional<DownloadElsewhere> elsewhere;
    if (acrossFileSystems) elsewhere.emplace(board);
    std::map<std::string, std::string> before = board.Contents();
    std::vector<std::string> found;
    {
      BatchBoardRun run(board, move);
      inject(run, at);
      const int status = run.Go();
      found = afterRun(run, status);
    }
    if (std::string v = MovedUploadsViolation(board, before, acrossFileSystems); !v.empty()) found.push_back(v);
    std::vector<std::string> undone = WhatTheNextMoveRunLeavesUndone(board);
    found.insert(found.end(), undone.begin(), undone.end());
    for (std::string& w : found) w = label(at) + ": " + w;
    wrong.insert(wrong.end(), found.begin(), found.end());
  }
  return calls < 0 ? 0 : calls;
}

}  // namespace taglis::testing

#endif  // TAGLIS_TESTS_WHOLE_RUN_H_
