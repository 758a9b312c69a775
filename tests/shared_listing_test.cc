// The master listing while the run has it open: lines hidden behind a
// Ctrl-Z survive any single failure and a kill at any moment (in the file,
// or in its backup MASTER.BAK written before the file is first changed),
// lines another program adds before or between records stay whole, and a listing
// removed or replaced during the run ends it before anything more is
// written.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::Board;
using testing::BoardRun;
using testing::ReadFile;
using testing::WriteFile;

const std::string kVisible = Board::Line("OLD.ZIP", "     10  01-01-90  an old file");
const std::string kHidden = "\x1A" + Board::Line("GONE.ZIP", "     20  01-01-89  hidden by an older tool") +
                            std::string(300, 'h') + "\r\n\x1A";

// Whether `text` is nothing but whole records of the board's run.
bool WholeRecords(const std::string& text) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos || end - start != 75) return false;
    start = end + 2;
  }
  return true;
}

// The state a kill or failure left: every byte the listing held is in it
// (the visible lines first, the hidden bytes behind the new records) or in
// the backup; a part of the hidden bytes may follow the records only when
// the backup holds them all.
std::string Violation(const std::map<std::string, std::string>& files, const std::string& original) {
  auto find = [&](const std::string& name) {
    auto it = files.find(name);
    return it == files.end() ? std::string("<none>") : it->second;
  };
  std::string master = find("master.lst");
  bool backedUp = find("master.bak") == original;
  if (master.compare(0, kVisible.size(), kVisible) != 0) return "visible lines damaged";
  std::size_t z = master.find('\x1A');
  std::string records = master.substr(kVisible.size(), z == std::string::npos ? std::string::npos : z - kVisible.size());
  if (!WholeRecords(records)) return "not whole records: " + records;
  std::string tail = z == std::string::npos ? "" : master.substr(z);
  if (tail == kHidden) return "";
  if (!backedUp) return "hidden bytes lost and no backup";
  if (kHidden.compare(0, tail.size(), tail) != 0) return "hidden bytes damaged";
  return "";
}

struct HiddenBoard : Board {
  HiddenBoard() {
    master = kVisible + kHidden;
    WriteFile(dir / "master.lst", master);
  }
};

// A kill at any moment of a run adding in front of hidden lines: the state
// before every file call; and the end state after the run.
TEST(HiddenLinesTest, AKillAtAnyMomentKeepsEveryByteInTheListingOrItsBackup) {
  HiddenBoard board;
  BoardRun run(board, 'A');
  long moments = 0;
  std::vector<std::string> wrong;
  run.logged.beforeEachCall = [&] {
    ++moments;
    std::string why = Violation(board.Contents(), board.master);
    if (!why.empty()) wrong.push_back("before call " + std::to_string(run.logged.log.size() + 1) + ": " + why);
  };
  ASSERT_EQ(run.Go(), kExitCompleted) << run.fake.report.str();
  run.logged.beforeEachCall = nullptr;
  for (std::size_t i = 0; i < wrong.size() && i < 10; ++i) ADD_FAILURE() << wrong[i];
  std::string master = ReadFile(board.dir / "master.lst");
  EXPECT_EQ(master.substr(master.size() - kHidden.size()), kHidden) << "put back once, at the end";
  EXPECT_EQ(master.size(), kVisible.size() + 3 * 77 + kHidden.size());
  EXPECT_EQ(ReadFile(board.dir / "master.bak"), board.master);
  // Not rewritten per record: the hidden bytes go out once.
  std::size_t writes = 0;
  for (const testing::LoggedCall& c : run.logged.log)
    if (c.call == testing::Call::Write && c.path == board.dir / "master.lst") ++writes;
  EXPECT_EQ(writes, 3u + 1u);
  std::cout << "hidden lines, kill moments: " << moments << "\n";
}

// Writes that keep failing from any moment on (a disk that stays full), and
// any single failing call: every byte stays in the listing or its backup.
TEST(HiddenLinesTest, PersistentWriteErrorsAndSingleFailuresLoseNoHiddenByte) {
  long calls = 0;
  {
    HiddenBoard board;
    BoardRun run(board, 'A');
    ASSERT_EQ(run.Go(), kExitCompleted);
    calls = static_cast<long>(run.logged.log.size());
  }
  long cases = 0;
  std::vector<std::string> wrong;
  for (bool persistent : {true, false}) {
    for (long k = 1; k <= calls; ++k) {
      ++cases;
      HiddenBoard board;
      std::map<std::string, std::string> before = board.Contents();
      BoardRun run(board, 'A');
      if (persistent) {
        run.logged.failWritesFrom = k;
        run.logged.failWritesWith = ENOSPC;
      } else {
        run.faults.FailAt(k, EIO);
      }
      int status = run.Go();
      std::map<std::string, std::string> after = board.Contents();
      std::string why = Violation(after, board.master);
      if (status != kExitFatal && status != kExitCompleted) why += " status " + std::to_string(status);
      for (const char* name : {"master.lst", "master.bak", "TAGLIS.CFG"}) {
        after.erase(name);
        before.erase(name);
      }
      if (!testing::TakeOutSpentNotes(after, board.dir.path())) why += " a note left that names bytes to cut";
      if (after != before) why += " another file changed (a temporary backup left?)";
      if (!why.empty())
        wrong.push_back((persistent ? "writes failing from call " : "call failing ") + std::to_string(k) + ": " + why);
    }
  }
  for (std::size_t i = 0; i < wrong.size() && i < 10; ++i) ADD_FAILURE() << wrong[i];
  EXPECT_EQ(wrong.size(), 0u);
  std::cout << "hidden lines, failing runs: " << cases << "\n";
}

// Another program appends a line, empties the listing, removes it or puts
// another file in its place between the first and the second record.
TEST(OtherWritersTest, OutsideChangesBetweenTwoRecords) {
  struct Case {
    const char* name;
    void (*change)(const std::string& path);
    int status;
    const char* report;  // the start of the fatal report, or ""
  };
  const Case cases[] = {
      {"a line appended", [](const std::string& p) { std::ofstream(p, std::ios::app) << "OUTSIDE LINE\r\n"; },
       kExitCompleted, ""},
      {"emptied", [](const std::string& p) { std::ofstream(p, std::ios::trunc); }, kExitCompleted, ""},
      {"removed", [](const std::string& p) { std::filesystem::rename(p, p + ".old"); }, kExitFatal,
       "\r\nFile not found in module"},
      {"replaced", [](const std::string& p) {
         WriteFile(p + ".new", "EDITED\r\n");
         std::filesystem::rename(p + ".new", p);
       },
       kExitFatal, "\r\nPath/File access error in module"},
  };
  for (const Case& c : cases) {
    for (char choice : {'A', 'S'}) {
      SCOPED_TRACE(std::string(c.name) + " after " + choice);
      Board board;
      BoardRun run(board, choice);
      const std::string path = board.dir / "master.lst";
      std::string afterFirst;
      run.keys.beforeDescription = [&](const std::string& file) {
        if (file != "NEW2.ZIP") return;
        afterFirst = ReadFile(path);
        c.change(path);
      };
      EXPECT_EQ(run.Go(), c.status);
      EXPECT_EQ(run.fake.report.str().rfind(c.report, 0), 0u) << run.fake.report.str();
      std::string master = ReadFile(path);
      std::size_t firstEnd = afterFirst.size();
      ASSERT_GE(firstEnd, 77u) << "the first record";
      std::string name(c.name);
      if (name == "a line appended") {
        EXPECT_EQ(master.substr(0, firstEnd + 14), afterFirst + "OUTSIDE LINE\r\n");
        EXPECT_TRUE(WholeRecords(master.substr(firstEnd + 14))) << master;
        EXPECT_EQ(master.size(), firstEnd + 14 + 2 * 77);
      } else if (name == "emptied") {
        EXPECT_EQ(master.find('\0'), std::string::npos);
        EXPECT_EQ(master.size(), 2 * 77u);
        EXPECT_TRUE(WholeRecords(master)) << master;
      } else if (name == "removed") {
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(ReadFile(path + ".old"), afterFirst) << "nothing more written";
      } else {
        EXPECT_EQ(master, "EDITED\r\n");
      }
    }
  }
}

// Another program appends a line after the run opened a listing that has no
// Ctrl-Z, before its first record: the line stays, a CR LF is put after it
// when it has none, and the records follow.
TEST(OtherWritersTest, AnOutsideAppendBeforeTheFirstRecordStays) {
  for (const std::string outside : {"OUTSIDE LINE\r\n", "OUTSIDE LINE"}) {
    SCOPED_TRACE(outside);
    Board board;
    const std::string path = board.dir / "master.lst";
    const std::string original = board.master.substr(0, board.master.size() - 1);  // without its Ctrl-Z
    WriteFile(path, original);
    BoardRun run(board, 'A');
    run.keys.beforeDescription = [&](const std::string& file) {
      if (file == "NEW1.ZIP") std::ofstream(path, std::ios::app) << outside;
    };
    EXPECT_EQ(run.Go(), kExitCompleted);
    const std::string master = ReadFile(path);
    const std::string kept = original + "OUTSIDE LINE\r\n";
    ASSERT_EQ(master.substr(0, kept.size()), kept) << master;
    EXPECT_GT(master.size(), kept.size());
    EXPECT_TRUE(WholeRecords(master.substr(kept.size()))) << master;
  }
}

// A line another program appends behind the Ctrl-Z end mark before the
// first record (as a DOS program appending to the file does) is not cut off
// with the mark: it stays behind the new records, hidden as it was, and the
// whole file is in the backup first.
TEST(OtherWritersTest, AnOutsideAppendBehindTheEndMarkBeforeTheFirstRecordIsKept) {
  Board board;
  const std::string path = board.dir / "master.lst";
  const std::string original = board.master;  // ends with its Ctrl-Z
  ASSERT_EQ(original.back(), '\x1A');
  const std::string outside = "OUTSIDE LINE\r\n";
  BoardRun run(board, 'A');
  run.keys.beforeDescription = [&](const std::string& file) {
    if (file == "NEW1.ZIP") std::ofstream(path, std::ios::app) << outside;
  };
  EXPECT_EQ(run.Go(), kExitCompleted);
  const std::string master = ReadFile(path);
  const std::string visible = original.substr(0, original.size() - 1);
  ASSERT_EQ(master.substr(0, visible.size()), visible) << master;
  const std::string hidden = "\x1A" + outside;
  ASSERT_GE(master.size(), visible.size() + hidden.size());
  EXPECT_EQ(master.substr(master.size() - hidden.size()), hidden) << master;
  EXPECT_TRUE(WholeRecords(master.substr(visible.size(), master.size() - hidden.size() - visible.size())))
      << master;
  EXPECT_EQ(ReadFile(board.dir / "master.bak"), original + outside);
}

// Another program appends a line (a shell's >>) right before each write of
// the batch run, after the run found the file's end: the line stays whole,
// and the block of records goes behind it, also whole.
class OutsideAppenderBeforeEachWrite : public RealFileSystem {
 public:
  explicit OutsideAppenderBeforeEachWrite(std::string path) : path_(std::move(path)) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    int fd = RealFileSystem::Open(path, flags, mode);
    if (path == path_) masterFd_ = fd;
    return fd;
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    if (fd == masterFd_) std::ofstream(path_, std::ios::app) << "OUTSIDE LINE " << ++appended << "\r\n";
    return RealFileSystem::Write(fd, buffer, count);
  }
  int appended = 0;

 private:
  std::string path_;
  int masterFd_ = -1;
};

TEST(OtherWritersTest, AnOutsideAppenderRacingABatchRunLosesNoLine) {
  Board board;
  board.WriteSetup();
  for (int i = 0; i < 12; ++i) WriteFile(board.dir / ("up/race" + std::to_string(i) + ".zip"), "x");
  const std::string path = board.dir / "master.lst";
  OutsideAppenderBeforeEachWrite racing(path);
  testing::BatchBoardRun run(board);
  run.files.fs = &racing;
  run.batch.recordBlockBytes = 200;  // a write every two records
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  ASSERT_GE(racing.appended, 5);
  const std::string master = ReadFile(path);
  const std::string kept = board.master.substr(0, board.master.size() - 1);  // without its Ctrl-Z
  ASSERT_EQ(master.substr(0, kept.size()), kept) << master;
  std::size_t records = 0;
  int outside = 0;
  for (std::size_t at = kept.size(); at < master.size();) {
    std::size_t end = master.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << master;
    const std::string line = master.substr(at, end - at);
    if (line.rfind("OUTSIDE LINE ", 0) == 0) {
      EXPECT_EQ(line, "OUTSIDE LINE " + std::to_string(++outside)) << master;
    } else {
      EXPECT_TRUE(WholeRecords(line + "\r\n")) << line;
      ++records;
    }
    at = end + 2;
  }
  EXPECT_EQ(outside, racing.appended) << master;
  EXPECT_EQ(records, run.AddedInReport()) << master;
}

}  // namespace
}  // namespace taglis
