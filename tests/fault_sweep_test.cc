// Every file operation of a representative run fails in turn, with each
// error that matters. Whatever fails, the run ends through the fatal report
// with the error's message, the master listing holds exactly the records
// written before the failure as whole lines, a setup file is whole or
// absent, and no other file of the board changes. The only failures a run
// may go on after are those of the directory scan that DOS gives as "no
// (further) file" (a missing directory, an entry gone since the listing),
// those of look-ups that change nothing (a name's letter case, the test
// whether a setup file exists, closing a file that was only read), and
// those of the note beside a listing or the log that says which block is on
// its way (the block is written without it). A note a failed run leaves
// behind never names bytes to cut.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "board/failure_text.h"
#include "board/options.h"
#include "platform/file_system.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::Board;
using testing::BoardRun;
using testing::Call;
using testing::CallName;
using testing::LoggedCall;
using testing::ReadFile;
using testing::TakeOutBackup;
using testing::TempDir;
using testing::WriteFile;

const char kMaster[] = "master.lst";
const char kBackup[] = "master.bak";
const char kSetup[] = "TAGLIS.CFG";

// The part a file of the board plays, by its path relative to the board,
// and its name as the setup gives it; no role for any other path.
FileRole RoleOf(const std::string& where) {
  if (where == "/TAGLIS.CFG") return {"setup file", "C:\\TAGLIS.CFG"};
  if (where == "/master.lst") return {"master listing", "C:\\MASTER.LST"};
  if (where == "/upload.lst") return {"uploaded-files listing", "C:\\UPLOAD.LST"};
  if (where == "/dir.cat") return {"category file", "C:\\DIR.CAT"};
  if (where.rfind("/up/", 0) == 0) return {"scan directory", "C:\\UP\\"};
  if (where.rfind("/master.bak", 0) == 0) return {"backup of the master listing", "C:\\MASTER.BAK"};
  return {};
}

// What the fatal report must say for each injected error. Every path of the
// board has an existing parent directory, so ENOENT is "File not found".
std::string MessageFor(int error) {
  switch (error) {
    case ENOSPC: return "Disk full";
    case EIO: return "Device I/O error";
    case EACCES: return "Path/File access error";
    case EMFILE: return "Too many files";
    case ENOENT: return "File not found";
  }
  return "?";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));  // not a whole line: the check below fails on it
      break;
    }
    lines.push_back(text.substr(start, end + 2 - start));
    start = end + 2;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i];
  return text;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A path of the log relative to the board ("/up/new1.zip").
std::string Relative(const Board& board, const std::string& path) {
  return path.rfind(board.dir.path(), 0) == 0 ? path.substr(board.dir.path().size()) : path;
}

struct CleanRun {
  std::string listing;               // the master listing after the run
  std::string setup;                 // the setup file it created
  std::vector<std::string> records;  // the lines the run added
  std::vector<LoggedCall> log;       // with paths relative to the board
};

// The answers of a run: "A" or "S", and the maximum description length (a
// length of 500 makes every record longer than the 512-byte write buffer).
std::string AnswersFor(char choice, const std::string& length) {
  return Board::Answers(choice, "C:\\MASTER.LST", "C:\\UPLOAD.LST", length);
}

CleanRun RunClean(char choice, const std::string& length) {
  Board board;
  BoardRun run(board, AnswersFor(choice, length));
  CleanRun clean;
  EXPECT_EQ(run.Go(), kExitCompleted) << run.fake.report.str();
  clean.listing = ReadFile(board.dir / kMaster);
  clean.setup = ReadFile(board.dir / kSetup);
  // "S" kept the former listing as its backup; "A" makes none.
  if (choice == 'S') EXPECT_EQ(ReadFile(board.dir / kBackup), board.master);
  else EXPECT_FALSE(std::filesystem::exists(board.dir / kBackup));
  std::string base = choice == 'A' ? board.master.substr(0, board.master.size() - 1) : "";
  EXPECT_EQ(clean.listing.substr(0, base.size()), base);
  clean.records = SplitLines(clean.listing.substr(base.size()));
  for (LoggedCall call : run.logged.log) {
    call.path = Relative(board, call.path);
    clean.log.push_back(call);
  }
  return clean;
}

// Whether a stderr line names a failure of `failing` with its reason: the
// system's words, except for a file being written that its name no longer
// finds, which was removed from under the run and is said to be.
bool GivesTheReason(const std::string& line, const LoggedCall& failing, int error) {
  if (line.rfind("taglis: ", 0) != 0) return false;
  if (line.find(strerror(error)) != std::string::npos) return true;
  return failing.call == Call::Stat && error == ENOENT &&
         line.find("removed or replaced while the run was on") != std::string::npos;
}

// One faulty run and every check on its outcome; the violations found.
std::vector<std::string> RunWithFault(char choice, const std::string& length, const CleanRun& clean, long k,
                                      int error, std::map<std::string, int>& rolesNamed) {
  std::vector<std::string> wrong;
  Board board;
  std::map<std::string, std::string> before = board.Contents();
  BoardRun run(board, AnswersFor(choice, length));
  run.faults.FailAt(k, error);
  run.logged.tornWrites = &run.real;
  run.logged.tornWriteAt = k;
  int status = run.Go();
  if (!run.faults.fired()) return {"the fault never fired"};

  const LoggedCall& failing = run.logged.log[k - 1];
  std::string where = Relative(board, failing.path);
  const std::string masterPath = board.dir / kMaster;
  bool cutBefore = false;  // the master listing was emptied or cut before the failure
  std::size_t recordsBefore = 0;
  for (long i = 0; i + 1 < k; ++i) {
    const LoggedCall& c = run.logged.log[i];
    if (c.path != masterPath) continue;
    if (c.call == Call::Truncate) cutBefore = true;
    if (c.call == Call::Write) ++recordsBefore;  // every record goes out in one write of its own
  }

  const std::string base = choice == 'A' ? board.master.substr(0, board.master.size() - 1) : "";
  std::string expectedMaster;
  std::string report = run.fake.report.str();
  bool setupMayBeAbsent = false;
  if (status == kExitFatal) {
    std::string expected = "\r\n" + MessageFor(error) + " in module TAGLIS2C at address ";
    if (report.rfind(expected, 0) != 0) wrong.push_back("report " + report);
    // The line for stderr names the failing file by its part in the run, as
    // the setup names it, and gives the system's reason.
    FileRole role = RoleOf(where);
    std::string line = run.failureLine;
    if (!role.role.empty() && line.rfind("taglis: " + role.role + " " + role.path, 0) != 0)
      wrong.push_back("stderr line \"" + line + "\", expected the " + role.role);
    if (!GivesTheReason(line, failing, error)) wrong.push_back("stderr line \"" + line + "\" without the reason");
    ++rolesNamed[role.role.empty() ? "(none)" : role.role];
    expectedMaster = cutBefore ? base + Joined(clean.records, recordsBefore) : board.master;
    setupMayBeAbsent = true;
  } else if (status == kExitCompleted) {
    if (!report.empty()) wrong.push_back("report " + report);
    // The scan's own directory, or the listing that finds it by letter case.
    bool scanDirectory = failing.call == Call::List &&
                         (where == "/up/" || (k < static_cast<long>(clean.log.size()) &&
                                              clean.log[k].call == Call::List && clean.log[k].path == "/up/"));
    bool scanEntry = failing.call == Call::Stat && where.rfind("/up/", 0) == 0;
    bool lookUp = failing.call == Call::Lstat || failing.call == Call::Stat || failing.call == Call::List ||
                  (failing.readOnly && (failing.call == Call::Open || failing.call == Call::Fstat ||
                                        failing.call == Call::Close));
    if (testing::IsNoteCall(run.logged.log, k)) {
      expectedMaster = clean.listing;
    } else if (error == ENOENT && (scanDirectory || scanEntry)) {
      std::string skipped = scanEntry ? UpperCase(where.substr(4)) : "";
      std::vector<std::string> kept;
      for (const std::string& record : clean.records)
        if (scanEntry && Trimmed(record.substr(0, 12)) != skipped) kept.push_back(record);
      expectedMaster = kept.empty() ? (choice == 'A' ? board.master : "") : base + Joined(kept, kept.size());
    } else if (lookUp) {
      expectedMaster = clean.listing;
    } else {
      wrong.push_back("the run went on after the failure");
    }
  } else {
    wrong.push_back("exit status " + std::to_string(status));
  }

  std::map<std::string, std::string> after = board.Contents();
  if (after[kMaster] != expectedMaster)
    wrong.push_back("master listing\n" + after[kMaster] + "\nexpected\n" + expectedMaster);
  if (after.count(kSetup) == 0) {
    if (!setupMayBeAbsent) wrong.push_back("no setup file");
  } else if (after[kSetup] != clean.setup) {
    wrong.push_back("setup file " + after[kSetup]);
  }
  // "S" keeps the former master listing as its backup before emptying it:
  // whole whenever the master listing was emptied, never in part.
  if (choice == 'S' && cutBefore && !after.count(kBackup)) wrong.push_back("no backup");
  if (!TakeOutBackup(after, board.master)) wrong.push_back("backup not whole");
  if (!testing::TakeOutSpentNotes(after, board.dir.path())) wrong.push_back("a note left that names bytes to cut");
  after.erase(kMaster);
  after.erase(kSetup);
  before.erase(kMaster);
  if (after != before) wrong.push_back("another file of the board changed");

  for (std::string& w : wrong)
    w = std::string("after ") + choice + " (length " + length + "), call " + std::to_string(k) + " (" + CallName(failing.call) + " " +
        where + ") failing with " + strerror(error) + ": " + w;
  return wrong;
}

TEST(FaultSweepTest, EveryFailingFileOperationKeepsWholeRecordsAndEndsWithItsMessage) {
  const int errors[] = {ENOSPC, EIO, EACCES, EMFILE, ENOENT};
  long cases = 0;
  std::map<std::string, int> rolesNamed;  // fatal runs whose stderr line names each role
  std::vector<std::string> wrong;
  const std::pair<char, std::string> runs[] = {{'A', "40"}, {'S', "40"}, {'A', "500"}};
  for (const auto& [choice, length] : runs) {
    CleanRun clean = RunClean(choice, length);
    ASSERT_EQ(clean.records.size(), 3u) << clean.listing;
    EXPECT_EQ(clean.records[0].size(), 33 + std::stoul(length) + 2 + 2) << "33 columns, the description, a code, CR LF";
    EXPECT_EQ(clean.records[0].substr(0, 12), "NEW1.ZIP    ");
    EXPECT_EQ(clean.records[1].substr(0, 12), "NEW2.ZIP    ");
    EXPECT_EQ(clean.records[2].substr(0, 12), "UPL.ZIP     ");
    EXPECT_NE(clean.records[2].find("Listed description here"), std::string::npos);
    EXPECT_EQ(SplitLines(clean.setup).size(), 10u) << clean.setup;
    for (int error : errors) {
      for (long k = 1; k <= static_cast<long>(clean.log.size()); ++k) {
        ++cases;
        std::vector<std::string> found = RunWithFault(choice, length, clean, k, error, rolesNamed);
        wrong.insert(wrong.end(), found.begin(), found.end());
      }
    }
  }
  for (const char* role : {"setup file", "master listing", "uploaded-files listing", "category file",
                           "scan directory", "backup of the master listing"})
    EXPECT_GT(rolesNamed[role], 0) << "no failure on the " << role;
  for (std::size_t i = 0; i < wrong.size() && i < 20; ++i) ADD_FAILURE() << wrong[i];
  EXPECT_EQ(wrong.size(), 0u);
  std::cout << "fault sweep: " << cases << " faulty runs, " << wrong.size() << " wrong\n";
}

// The records of a batch run after a fault: whole lines, each a record of
// the clean run, in its order (a file whose entry vanished may be missing).
bool WholeRecordsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& clean) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    while (next < clean.size() && clean[next] != line) ++next;
    if (next == clean.size()) return false;
    ++next;
  }
  return true;
}

// The batch run, with a log, through every fault: it ends with status 1 and
// one stderr line with the system's reason, or (for the look-ups and the
// scan's "no file" above) completes; the master listing keeps whole records,
// and the report names as many as it holds. The records go out one by one
// and all in one block.
void SweepBatchRunFaults(std::size_t blockBytes) {
  const int errors[] = {ENOSPC, EIO, EACCES, EMFILE, ENOENT};
  auto withLog = [](const Board& board) {
    Options options;
    options.logFile = board.dir / "taglis.log";
    return options;
  };
  std::vector<std::string> cleanRecords;
  std::vector<LoggedCall> cleanLog;
  {
    Board board;
    board.WriteSetup();
    testing::BatchBoardRun run(board, withLog(board));
    run.batch.recordBlockBytes = blockBytes;
    ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
    cleanRecords = SplitLines(ReadFile(board.dir / kMaster).substr(board.master.size() - 1));
    ASSERT_EQ(cleanRecords.size(), 3u);
    for (LoggedCall call : run.logged.log) {
      call.path = Relative(board, call.path);
      cleanLog.push_back(call);
    }
  }
  long cases = 0;
  std::vector<std::string> wrong;
  for (int error : errors) {
    for (long k = 1; k <= static_cast<long>(cleanLog.size()); ++k) {
      ++cases;
      Board board;
      board.WriteSetup();
      std::map<std::string, std::string> before = board.Contents();
      testing::BatchBoardRun run(board, withLog(board));
      run.batch.recordBlockBytes = blockBytes;
      run.faults.FailAt(k, error);
      run.logged.tornWrites = &run.real;
      run.logged.tornWriteAt = k;
      int status = run.Go();
      const LoggedCall& failing = run.logged.log[k - 1];
      std::string where = Relative(board, failing.path);
      std::vector<std::string> found;
      std::string stderrText = run.err.str();
      if (status == kExitFatal) {
        if (!GivesTheReason(stderrText, failing, error) || stderrText.find('\n') != stderrText.size() - 1)
          found.push_back("stderr " + stderrText);
      } else if (status == kExitCompleted) {
        bool lookUp = failing.call == Call::Lstat || failing.call == Call::Stat || failing.call == Call::List ||
                      (failing.readOnly && (failing.call == Call::Open || failing.call == Call::Fstat ||
                                            failing.call == Call::Close));
        if (!lookUp && !testing::IsNoteCall(run.logged.log, k))
          found.push_back("the run went on after the failure");
        if (!stderrText.empty()) found.push_back("stderr " + stderrText);
      } else {
        found.push_back("exit status " + std::to_string(status));
      }
      std::map<std::string, std::string> after = board.Contents();
      const std::string& master = after[kMaster];
      const std::string base = board.master.substr(0, board.master.size() - 1);
      if (master != board.master &&
          (master.rfind(base, 0) != 0 || !WholeRecordsInOrder(SplitLines(master.substr(base.size())), cleanRecords)))
        found.push_back("master listing\n" + master);
      std::size_t written = master == board.master ? 0 : SplitLines(master.substr(base.size())).size();
      if (run.AddedInReport() != written)
        found.push_back(std::to_string(written) + " records written, the report says\n" + run.out.str());
      if (!testing::TakeOutSpentNotes(after, board.dir.path()))
        found.push_back("a note left that names bytes to cut");
      after.erase(kMaster);
      after.erase("taglis.log");
      before.erase(kMaster);
      if (after != before) found.push_back("another file of the board changed");
      for (int i = 0; i < kMaxOpenFiles; ++i)
        if (run.files.used[i]) found.push_back("a file left open");
      for (std::string& w : found)
        w = "batch run, call " + std::to_string(k) + " (" + CallName(failing.call) + " " + where +
            ") failing with " + strerror(error) + ": " + w;
      wrong.insert(wrong.end(), found.begin(), found.end());
    }
  }
  for (std::size_t i = 0; i < wrong.size() && i < 20; ++i) ADD_FAILURE() << wrong[i];
  EXPECT_EQ(wrong.size(), 0u);
  std::cout << "batch fault sweep: " << cases << " faulty runs, " << wrong.size() << " wrong\n";
}

TEST(FaultSweepTest, BatchRunEveryFailingFileOperationKeepsWholeRecordsAndSaysWhy) {
  for (std::size_t blockBytes : {std::size_t{1}, std::size_t{64 * 1024}}) {
    SCOPED_TRACE("blocks of " + std::to_string(blockBytes) + " bytes");
    SweepBatchRunFaults(blockBytes);
  }
}

// --move under every fault, on one file system and across two: each upload
// stays whole in one place or the other and no record is written twice;
// and the next run, without faults, finishes the job: every upload in the
// download directory, each listed once, no copy left behind.
TEST(FaultSweepTest, MoveKeepsEveryUploadWholeInOnePlaceAndTheNextRunFinishes) {
  bool skipped = false;
  for (bool across : {false, true}) {
    SCOPED_TRACE(across ? "across file systems" : "on one file system");
    long calls = 0, cases = 0;
    std::vector<std::string> wrong;
    for (int error : {ENOSPC, EIO}) {
      calls = testing::SweepMoveRuns(
          across,
          [error](testing::BatchBoardRun& run, long k) {
            run.faults.FailAt(k, error);
          },
          [](testing::BatchBoardRun& run, int status) {
            std::vector<std::string> found;
            // A file that cannot be looked at before its move stays, left for the sysop (4).
            if (status != kExitFatal && status != kExitCompleted && status != kExitUploadsWait)
              found.push_back("exit status " + std::to_string(status));
            for (int i = 0; i < kMaxOpenFiles; ++i)
              if (run.files.used[i]) found.push_back("a file left open");
            return found;
          },
          [error](long k) { return "call " + std::to_string(k) + " failing with " + strerror(error); }, wrong);
      cases += calls;
    }
    if (calls == 0) {
      skipped = true;
      continue;
    }
    for (std::size_t i = 0; i < wrong.size() && i < 20; ++i) ADD_FAILURE() << wrong[i];
    EXPECT_EQ(wrong.size(), 0u);
    std::cout << "--move fault sweep" << (across ? " across file systems: " : ": ") << calls << " calls, " << cases
              << " faulty runs, " << wrong.size() << " wrong\n";
  }
  if (skipped) GTEST_SKIP() << "--move across file systems: /dev/shm is on the board's file system";
}

// Faults the machine gives without injection.
TEST(FaultSweepTest, RealFaultsEndTheRunWithTheirMessageAndChangeNothing) {
  struct Case {
    const char* name;
    std::string master, uploaded;
    const char* message;
  };
  const Case cases[] = {
      {"a directory where the master listing should be", "C:\\MASTER.DIR", "C:\\UPLOAD.LST",
       "Path/File access error"},
      {"a missing directory in the uploaded listing's path", "C:\\MASTER.LST", "C:\\NODIR\\UPLOAD.LST",
       "Path not found"},
      {"a file as a directory in the master listing's path", "C:\\DIR.CAT\\MASTER.LST", "C:\\UPLOAD.LST",
       "Path not found"},
  };
  for (const Case& c : cases) {
    for (char choice : {'A', 'S'}) {
      Board board;
      std::filesystem::create_directory(board.dir / "master.dir");
      std::map<std::string, std::string> before = board.Contents();
      BoardRun run(board, Board::Answers(choice, c.master, c.uploaded));
      EXPECT_EQ(run.Go(), kExitFatal) << c.name;
      std::string expected = std::string("\r\n") + c.message + " in module TAGLIS2C at address ";
      EXPECT_EQ(run.fake.report.str().rfind(expected, 0), 0u) << c.name << ": " << run.fake.report.str();
      std::map<std::string, std::string> after = board.Contents();
      EXPECT_EQ(SplitLines(after[kSetup]).size(), 10u) << c.name;  // the setup was made before
      after.erase(kSetup);
      EXPECT_EQ(after, before) << c.name;
    }
  }
}

TEST(FaultSweepTest, ABackupThatCannotBeWrittenEndsTheStartOverWithTheListingUntouched) {
  Board board;
  std::filesystem::create_directory(board.dir / kBackup);
  BoardRun run(board, 'S');
  EXPECT_EQ(run.Go(), kExitFatal);
  EXPECT_EQ(run.fake.report.str().rfind("\r\nPath/File access error in module TAGLIS2C at address ", 0), 0u)
      << run.fake.report.str();
  EXPECT_EQ(run.failureLine, "taglis: backup of the master listing C:\\MASTER.BAK (" + board.dir / kBackup +
                                 "): Is a directory");
  EXPECT_EQ(ReadFile(board.dir / kMaster), board.master);
  EXPECT_TRUE(std::filesystem::is_directory(board.dir / kBackup));
}

}  // namespace
}  // namespace taglis
