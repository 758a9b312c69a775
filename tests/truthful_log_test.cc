// The log tells the truth under a full disk, a file-size limit and a kill: it
// claims no record the master listing lacks, and holds whole lines only.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "interactive/flow.h"
#include "runtime/errors.h"
#include "runtime/pending_block.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::BoardRun;
using testing::ReadFile;
using testing::WriteFile;

// "" when every line of the log is whole and every file it says was added
// has a record in the master listing; else what is wrong.
std::string WhatIsWrong(const std::string& log, const std::string& master) {
  if (!log.empty() && log.back() != '\n') return "a half last line";
  for (std::size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.rfind("OLD LINE", 0) == 0) continue;
    if (line.size() < 26 || line[4] != '-' || line[10] != 'T') return "not a whole line: " + line;
    if (line.compare(25, 7, " added ") != 0) continue;
    const std::string name = line.substr(32, line.find(' ', 32) - 32);
    if (master.find("\n" + name + " ") == std::string::npos) return "claims a record the listing lacks: " + line;
  }
  return "";
}

// One run of `board` (batch or interactive) with its log, writes failing
// from call `failFrom` on (0: none); how many calls it made.
long RunWithLog(bool batch, const Board& board, long failFrom) {
  Options options;
  options.logFile = board.dir / "taglis.log";
  auto go = [failFrom](auto& run) {
    run.logged.failWritesFrom = failFrom;
    run.logged.failWritesWith = ENOSPC;
    const int status = run.Go();
    EXPECT_TRUE(failFrom != 0 || status == kExitCompleted) << status;
    return static_cast<long>(run.logged.log.size());
  };
  if (batch) {
    BatchBoardRun run(board, options);
    return go(run);
  }
  BoardRun run(board, 'A');
  run.options = options;
  return go(run);
}

// A disk that stays full from any call on, under both runs.
TEST(TruthfulLogTest, UnderADiskThatFillsAtAnyMoment) {
  for (bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "batch run" : "interactive run");
    long calls = 0;
    {
      Board board;
      board.WriteSetup();
      calls = RunWithLog(batch, board, 0);
    }
    for (long k = 1; k <= calls; ++k) {
      SCOPED_TRACE("writes failing from call " + std::to_string(k));
      Board board;
      board.WriteSetup();
      RunWithLog(batch, board, k);
      const std::string path = board.dir / "taglis.log";
      const std::string log = std::filesystem::exists(path) ? ReadFile(path) : "";
      EXPECT_EQ(WhatIsWrong(log, board.MasterBytes()), "") << log;
    }
  }
}

// A file-size limit (RLIMIT_FSIZE, in a child; the run ignores SIGXFSZ) that
// both the master listing and the log reach: whole lines only, no claim.
TEST(TruthfulLogTest, UnderAFileSizeLimit) {
  for (std::size_t room : {std::size_t{10}, std::size_t{60}, std::size_t{100}, std::size_t{140}, std::size_t{200}}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    Board board;
    board.WriteSetup();
    const std::string log = board.dir / "taglis.log";
    const std::size_t limit = 64 * 1024;
    std::string oldLines;
    while (oldLines.size() + 40 <= limit - room) oldLines += "OLD LINE 1234567890\n";
    oldLines += "OLD LINE " + std::string(limit - room - oldLines.size() - 10, 'x') + "\n";
    WriteFile(log, oldLines);
    std::string master = board.master.substr(0, board.master.size() - 1);  // no Ctrl-Z
    master += std::string(limit - room - master.size() - 2, ' ') + "\r\n";
    WriteFile(board.dir / "master.lst", master);
    pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit cap = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &cap);
      Options options;
      options.logFile = log;
      BatchBoardRun run(board, options);
      _exit(run.Go());
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const std::string after = ReadFile(log);
    EXPECT_EQ(after.compare(0, oldLines.size(), oldLines), 0) << "the old lines stay";
    EXPECT_EQ(WhatIsWrong(after, board.MasterBytes()), "") << after;
  }
}

// A half line that a killed run of ours left at the log's end, as the note
// beside the log says, comes off before the next run's first line, which
// would otherwise be glued onto it; one that another program left stays,
// and the next line starts on a line of its own.
TEST(TruthfulLogTest, OnlyAHalfLastLineOurNoteNamesIsCutOff) {
  const std::string whole = "2024-01-01T00:00:00+00:00 skipped OLD.ZIP already in the master listing\n";
  const std::string ours = "2024-01-01T00:00:01+00:00 added NEW1.ZIP      12  01-01-90  About NEW1\n";
  for (bool noted : {true, false}) {
    SCOPED_TRACE(noted ? "noted" : "no note");
    Board board;
    board.WriteSetup();
    const std::string log = board.dir / "taglis.log";
    const std::string half = ours.substr(0, 45);
    WriteFile(log, whole + half);
    if (noted) {
      struct stat facts {};
      ASSERT_EQ(stat(log.c_str(), &facts), 0);
      RealFileSystem fs;
      ASSERT_TRUE(WritePendingNote(fs, log, {facts.st_dev, facts.st_ino, static_cast<off_t>(whole.size()), ours},
                                   false));
    }
    Options options;
    options.logFile = log;
    BatchBoardRun run(board, options);
    ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
    const std::string after = ReadFile(log);
    if (noted) {
      EXPECT_EQ(after.compare(0, whole.size(), whole), 0) << after;
      EXPECT_EQ(after.find("00:00:01"), std::string::npos) << after;
      EXPECT_EQ(WhatIsWrong(after, board.MasterBytes()), "") << after;
    } else {
      EXPECT_EQ(after.compare(0, whole.size() + half.size() + 1, whole + half + "\n"), 0) << after;
      EXPECT_EQ(WhatIsWrong(after.substr(whole.size() + half.size() + 1), board.MasterBytes()), "") << after;
    }
    EXPECT_FALSE(std::filesystem::exists(PendingNotePath(log)));
  }
}

}  // namespace
}  // namespace taglis
