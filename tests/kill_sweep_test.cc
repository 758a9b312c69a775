// A batch run killed (SIGKILL, no clean-up at all) while a block of records
// is on its way to the master listing, at every block and at several bytes
// inside it; then one more run. A forked child stands for the killed run: it
// writes part of the block and ends at once, as a kill part way through a
// write() leaves it.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "interactive/flow.h"
#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kMaxLength = 200;  // long records: 235 bytes each with the code UT
constexpr std::size_t kRecordLength = 33 + kMaxLength + 2;

// Passes every call on, except that the `dieAt`-th write writes only the
// first `keep(count)` bytes (at most the `count` it was given) and the
// process ends there.
class DyingFileSystem : public RealFileSystem {
 public:
  DyingFileSystem(int dieAt, std::size_t (*keep)(std::size_t)) : dieAt_(dieAt), keep_(keep) {}
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    if (++writes_ == dieAt_) {
      RealFileSystem::Write(fd, buffer, std::min(keep_(count), count));
      _exit(137);
    }
    return RealFileSystem::Write(fd, buffer, count);
  }

 private:
  int dieAt_;
  std::size_t (*keep_)(std::size_t);
  int writes_ = 0;
};

void WriteLongRecordSetup(const Board& board) {
  WriteFile(board.dir / "TAGLIS.CFG", std::to_string(kMaxLength) +
                                          "\r\nC:\\MASTER.LST\r\nC:\\UPLOAD.LST\r\n1\r\nC:\\DIR.CAT\r\nC:\\DOWN\\\r\n"
                                          "C:\\UP\\\r\nNo description\r\nUT\r\nZIP\r\n");
}

// The run a kill ends: 0 when it completed before the `dieAt`-th write, 137
// when it was killed there.
int KilledRun(const Board& board, int dieAt, std::size_t (*keep)(std::size_t), const Options& options) {
  pid_t child = fork();
  if (child == 0) {
    DyingFileSystem fs(dieAt, keep);
    TextFiles files;
    files.fs = &fs;
    files.env = board.Drive();
    std::ostringstream out, err;
    BatchEnvironment batch;
    batch.files = &files;
    batch.out = &out;
    batch.err = &err;
    batch.setupWords = {"C:\\TAGLIS.CFG"};
    batch.options = options;
    batch.options.batch = true;
    batch.recordBlockBytes = 4 * kRecordLength + 100;  // four records a block
    _exit(RunBatch(batch) == kExitCompleted ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every upload named by exactly one whole record behind the listing's old
// lines; "" when that holds, else what is wrong.
std::string WhatIsWrong(const std::string& master, const std::string& before,
                        const std::vector<std::string>& uploads) {
  if (master.compare(0, before.size(), before) != 0) return "the old lines changed";
  std::map<std::string, int> records;
  for (std::size_t at = before.size(); at < master.size();) {
    std::size_t end = master.find("\r\n", at);
    if (end == std::string::npos || end - at != kRecordLength) return "not a whole record at byte " + std::to_string(at);
    ++records[master.substr(at, 12)];
    at = end + 2;
  }
  for (const std::string& name : uploads) {
    std::string key = name;
    key.resize(12, ' ');
    if (records[key] != 1) return name + " has " + std::to_string(records[key]) + " records";
  }
  return "";
}

// What the log must hold after any run: whole lines only, and an "added"
// line only for a record the listing holds; "" when it does.
std::string WhatIsWrongWithTheLog(const std::string& log, const std::string& master) {
  if (!log.empty() && log.back() != '\n') return "a half last line";
  for (std::size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.size() < 26 || line[4] != '-' || line[10] != 'T') return "not a whole line: " + line;
    const std::size_t added = line.find(" added ");
    if (added != std::string::npos && added == 25) {
      const std::string record = line.substr(added + 7, kRecordLength);
      if (master.find("\n" + record + "\r\n") == std::string::npos) return "claims a record the listing lacks: " + line;
    }
  }
  return "";
}

TEST(KillSweepTest, AfterAKillDuringAWriteAndOneMoreRunEveryFileHasOneWholeRecord) {
  std::size_t (*const cuts[])(std::size_t) = {
      [](std::size_t) -> std::size_t { return 1; },                 // a byte of the first name
      [](std::size_t) -> std::size_t { return 12; },                // the whole name key
      [](std::size_t) -> std::size_t { return kRecordLength - 2; },  // a record without its CR LF
      [](std::size_t) -> std::size_t { return kRecordLength - 1; },  // a record and its CR
      [](std::size_t n) -> std::size_t { return n / 2; },           // inside the block
      [](std::size_t n) -> std::size_t { return n - 1; },           // all but the last LF
  };
  const std::vector<std::string> uploads = {"A1.ZIP", "A2.ZIP", "A3.ZIP", "A4.ZIP", "A5.ZIP",
                                            "A6.ZIP", "A7.ZIP", "A8.ZIP", "A9.ZIP"};
  int kills = 0;
  for (const char* end : {"", "\x1A", "log"}) {
    const bool logged = std::string(end) == "log";
    if (logged) end = "";
    for (std::size_t c = 0; c < std::size(cuts); ++c) {
      for (int dieAt = 1;; ++dieAt) {
        SCOPED_TRACE(std::string(logged ? "with a log" : "") + "end mark " + std::string(*end ? "yes" : "no") + ", cut " + std::to_string(c) + ", write " +
                     std::to_string(dieAt));
        Board board(Board::kBlank);
        board.master = Board::Line("OLD.ZIP", "     10  01-01-90  an old file") + end;
        board.WriteListings();
        WriteLongRecordSetup(board);
        for (const std::string& name : uploads) WriteFile(board.dir / ("up/" + name), "x");
        Options options;
        if (logged) options.logFile = board.dir / "taglis.log";
        const int killed = KilledRun(board, dieAt, cuts[c], options);
        ASSERT_TRUE(killed == 0 || killed == 137) << killed;
        if (killed == 0) break;  // no write left to kill
        ++kills;
        BatchBoardRun again(board, options);
        ASSERT_EQ(again.Go(), kExitCompleted) << again.err.str();
        const std::string before = board.master.substr(0, board.master.find('\x1A'));
        EXPECT_EQ(WhatIsWrong(board.MasterBytes(), before, uploads), "") << board.MasterBytes();
        if (logged) {
          EXPECT_EQ(WhatIsWrongWithTheLog(ReadFile(*options.logFile), board.MasterBytes()), "");
        }
      }
    }
  }
  EXPECT_GE(kills, 3 * 6 * 3);  // three blocks a run, and the log's lines
}

// A kill during a write, then a line typed by hand appended by another
// program (without its CR LF, as an editor saves it), then one more run: the
// hand-typed line stays whole, once, a line of its own, and every upload has
// one whole record; the part of a record the kill left is gone.
TEST(KillSweepTest, AKillThenAHandTypedLineAppendedByAnotherProgram) {
  std::size_t (*const cuts[])(std::size_t) = {
      [](std::size_t) -> std::size_t { return 1; },
      [](std::size_t) -> std::size_t { return kRecordLength - 2; },
      [](std::size_t n) -> std::size_t { return n / 2; },
  };
  const std::vector<std::string> uploads = {"A1.ZIP", "A2.ZIP", "A3.ZIP", "A4.ZIP", "A5.ZIP"};
  const std::string hand = "HAND.ZIP       5  01-01-90  typed by hand";
  int kills = 0;
  for (std::size_t c = 0; c < std::size(cuts); ++c) {
    for (int dieAt = 1;; ++dieAt) {
      SCOPED_TRACE("cut " + std::to_string(c) + ", write " + std::to_string(dieAt));
      Board board(Board::kBlank);
      board.master = Board::Line("OLD.ZIP", "     10  01-01-90  an old file");
      board.WriteListings();
      WriteLongRecordSetup(board);
      for (const std::string& name : uploads) WriteFile(board.dir / ("up/" + name), "x");
      const int killed = KilledRun(board, dieAt, cuts[c], Options{});
      ASSERT_TRUE(killed == 0 || killed == 137) << killed;
      if (killed == 0) break;
      ++kills;
      {
        std::ofstream appender(board.dir / "master.lst", std::ios::binary | std::ios::app);
        appender << hand;
      }
      BatchBoardRun again(board);
      ASSERT_EQ(again.Go(), kExitCompleted) << again.err.str();
      std::string master = board.MasterBytes();
      const std::size_t at = master.find(hand);
      ASSERT_NE(at, std::string::npos) << master;
      EXPECT_EQ(master.find(hand, at + 1), std::string::npos) << master;
      EXPECT_TRUE(master[at - 1] == '\n' && master.compare(at + hand.size(), 2, "\r\n") == 0)
          << "a line of its own: " << master;
      master.erase(at, hand.size() + 2);
      EXPECT_EQ(WhatIsWrong(master, board.master, uploads), "") << master;
    }
  }
  EXPECT_GE(kills, 3 * 2);
}

// The interactive run killed at each of its writes (every record goes out
// in one write of its own), at several bytes inside it, then one more run
// (the batch run, which passes over what the master listing names; the
// interactive run asks about UPL.ZIP from the uploaded-files listing alone):
// every file named by one whole record, the old lines as
// they were, and the hidden line behind the Ctrl-Z back in the listing,
// hidden still, though the kill left it in the note and the backup alone.
int KilledInteractiveRun(const Board& board, int dieAt, std::size_t (*keep)(std::size_t)) {
  pid_t child = fork();
  if (child == 0) {
    DyingFileSystem fs(dieAt, keep);
    TextFiles files;
    files.fs = &fs;
    files.env = board.Drive();
    testing::FakeConsole fake;
    testing::BoardKeys keys(fake.console, "A\rU\r");
    fake.console.files = &files;
    fake.console.io.keys = &keys;
    RunEnvironment run;
    run.console = &fake.console;
    run.files = &files;
    run.arguments = {"C:\\TAGLIS.CFG"};
    _exit(RunProgram(run) == kExitCompleted ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KillSweepTest, AnInteractiveRunKilledDuringAWriteAndOneMoreRunLeaveOneWholeRecordEach) {
  constexpr std::size_t kInteractiveRecord = 33 + 40 + 2;  // the setup's length 40, a code of two
  std::size_t (*const cuts[])(std::size_t) = {
      [](std::size_t) -> std::size_t { return 1; },
      [](std::size_t) -> std::size_t { return 12; },
      [](std::size_t n) -> std::size_t { return n - 2; },
      [](std::size_t n) -> std::size_t { return n - 1; },
  };
  const std::string old = Board::Line("OLD.ZIP", "     10  01-01-90  an old file");
  const std::string hidden = "\x1A" "HIDDEN.ZIP   1\r\n";
  int kills = 0;
  for (bool endMark : {false, true}) {
    for (std::size_t c = 0; c < std::size(cuts); ++c) {
      for (int dieAt = 1;; ++dieAt) {
        SCOPED_TRACE(std::string(endMark ? "hidden lines, " : "") + "cut " + std::to_string(c) + ", write " +
                     std::to_string(dieAt));
        Board board;
        board.master = old + (endMark ? hidden : "");
        board.WriteListings();
        board.WriteSetup();
        const int killed = KilledInteractiveRun(board, dieAt, cuts[c]);
        ASSERT_TRUE(killed == 0 || killed == 137) << killed;
        if (killed == 0) break;
        ++kills;
        BatchBoardRun again(board);
        ASSERT_EQ(again.Go(), kExitCompleted) << again.err.str();
        std::string master = board.MasterBytes();
        if (endMark) {
          const std::size_t z = master.find('\x1A');
          EXPECT_TRUE(z != std::string::npos && master.substr(z) == hidden) << "the hidden line back: " << master;
          if (z != std::string::npos) master.erase(z);
        }
        ASSERT_EQ(master.compare(0, old.size(), old), 0) << "the old lines changed: " << master;
        std::map<std::string, int> records;
        for (std::size_t at = old.size(); at < master.size();) {
          const std::size_t end = master.find("\r\n", at);
          ASSERT_TRUE(end != std::string::npos && end - at == kInteractiveRecord) << "not a whole record: " << master;
          ++records[master.substr(at, 12)];
          at = end + 2;
        }
        for (const char* name : {"NEW1.ZIP    ", "NEW2.ZIP    ", "UPL.ZIP     "})
          EXPECT_EQ(records[name], 1) << name << " in " << master;
        EXPECT_EQ(records.size(), 3u) << master;
      }
    }
  }
  EXPECT_GE(kills, 2 * 4 * 3);
}

}  // namespace
}  // namespace taglis
