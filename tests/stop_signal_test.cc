// A stop signal (each of platform/signals.h's, from outside) at every moment of a
// representative run: during each file operation (so also while a record or
// the setup file is written), while each key is awaited, during the pauses.
// The run ends with 128 + the signal, writes no report, leaves the screen,
// and keeps every record written so far as a whole line; a setup file is
// whole or absent, and nothing else changes.

#include <signal.h>

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive_builders.h"
#include "runtime/errors.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "test_support.h"
#include "whole_run.h"
#include "support/fake_clock.h"

namespace taglis {
namespace {

using testing::Board;
using testing::BoardRun;
using testing::Call;
using testing::ReadFile;
using testing::TakeOutBackup;

// The fake clock, but the signal can arrive during the sleep numbered
// stopAtSleep (from 1), and a pending one ends any sleep, as on the real
// clock.
class StoppingClock : public FakeClock {
 public:
  long stopAtSleep = 0;
  int stopSignal = 0;
  long sleeps = 0;
  void Sleep(int milliseconds) override {
    ThrowIfStopRequested();
    if (++sleeps == stopAtSleep) throw StopSignal{stopSignal};
    FakeClock::Sleep(milliseconds);
  }
};

enum class Moment { FileCall, Key, Sleep };

struct Counts {
  long calls = 0, keys = 0, sleeps = 0;
  std::string setup;
  std::vector<std::string> records;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end + 2 - start));
  return lines;
}

// A run stopped at the given moment; the violations found.
std::vector<std::string> RunStopped(char choice, const Counts& clean, Moment moment, long at, int signal) {
  ClearStopRequest();
  Board board;
  std::map<std::string, std::string> before = board.Contents();
  BoardRun run(board, choice);
  StoppingClock clock;
  run.fake.console.io.clock = &clock;
  if (moment == Moment::FileCall) run.logged.signalAtCall = at, run.logged.signalNumber = signal;
  if (moment == Moment::Key) run.keys.stopAtKey = at, run.keys.stopSignal = signal;
  if (moment == Moment::Sleep) clock.stopAtSleep = at, clock.stopSignal = signal;
  int status = run.Go();
  ClearStopRequest();

  std::vector<std::string> wrong;
  if (status != kExitSignalBase + signal) wrong.push_back("exit status " + std::to_string(status));
  if (!run.fake.report.str().empty()) wrong.push_back("report " + run.fake.report.str());
  if (!run.fake.renderer.left) wrong.push_back("the screen was not left");
  for (int i = 0; i < kMaxOpenFiles; ++i)
    if (run.files.used[i]) wrong.push_back("a file left open");

  const std::string masterPath = board.dir / "master.lst";
  bool cut = false;
  std::size_t written = 0;
  for (const testing::LoggedCall& c : run.logged.log) {
    if (c.path != masterPath) continue;
    if (c.call == Call::Truncate) cut = true;
    if (c.call == Call::Write) ++written;
  }
  std::string expected = board.master;
  if (cut) {
    expected = choice == 'A' ? board.master.substr(0, board.master.size() - 1) : "";
    for (std::size_t i = 0; i < written && i < clean.records.size(); ++i) expected += clean.records[i];
  }
  std::map<std::string, std::string> after = board.Contents();
  if (after["master.lst"] != expected) wrong.push_back("master listing\n" + after["master.lst"]);
  if (after.count("TAGLIS.CFG") && after["TAGLIS.CFG"] != clean.setup) wrong.push_back("setup file");
  if (!TakeOutBackup(after, before["master.lst"])) wrong.push_back("backup not whole");
  after.erase("master.lst");
  after.erase("TAGLIS.CFG");
  before.erase("master.lst");
  if (after != before) wrong.push_back("another file of the board changed");

  static const char* const names[] = {"file call", "key", "sleep"};
  for (std::string& w : wrong)
    w = std::string("after ") + choice + ", signal " + std::to_string(signal) + " at " +
        names[static_cast<int>(moment)] + " " + std::to_string(at) + ": " + w;
  return wrong;
}

TEST(StopSignalSweepTest, AStopAtAnyMomentKeepsWholeRecordsAndWritesNoReport) {
  const auto& signals = kStopSignals;
  const long kinds = static_cast<long>(std::size(kStopSignals));
  long cases = 0;
  std::vector<std::string> wrong;
  for (char choice : {'A', 'S'}) {
    Counts clean;
    {
      ClearStopRequest();
      Board board;
      BoardRun run(board, choice);
      StoppingClock clock;
      run.fake.console.io.clock = &clock;
      ASSERT_EQ(run.Go(), kExitCompleted) << run.fake.report.str();
      clean.calls = static_cast<long>(run.logged.log.size());
      clean.keys = run.keys.taken();
      clean.sleeps = clock.sleeps;
      clean.setup = ReadFile(board.dir / "TAGLIS.CFG");
      std::string listing = ReadFile(board.dir / "master.lst");
      std::size_t base = choice == 'A' ? board.master.size() - 1 : 0;
      clean.records = Lines(listing.substr(base));
      ASSERT_EQ(clean.records.size(), 3u);
    }
    ASSERT_GT(clean.sleeps, 0);
    const std::pair<Moment, long> moments[] = {
        {Moment::FileCall, clean.calls}, {Moment::Key, clean.keys}, {Moment::Sleep, clean.sleeps}};
    for (const auto& [moment, count] : moments) {
      for (long at = 1; at <= count; ++at) {
        int signal = signals[(at + (choice == 'S')) % kinds];
        ++cases;
        std::vector<std::string> found = RunStopped(choice, clean, moment, at, signal);
        wrong.insert(wrong.end(), found.begin(), found.end());
      }
    }
  }
  for (std::size_t i = 0; i < wrong.size() && i < 20; ++i) ADD_FAILURE() << wrong[i];
  EXPECT_EQ(wrong.size(), 0u);
  std::cout << "stop signal sweep: " << cases << " stopped runs, " << wrong.size() << " wrong\n";
}

// Keys that run out while a stop signal arrives: the signal wins over the
// end of the input.
class KeysEndingWithASignal : public KeySource {
 public:
  Key NextKey() override {
    RequestStopForTest(SIGTERM);
    return Key::Of(KeyKind::EndOfInput);
  }
  void DiscardPending() override {}
};

TEST(StopSignalTest, ASignalWithTheEndOfTheInputEndsTheRunAsStopped) {
  ClearStopRequest();
  Board board;
  BoardRun run(board, 'A');
  KeysEndingWithASignal keys;
  run.fake.console.io.keys = &keys;
  EXPECT_EQ(run.Go(), kExitSignalBase + SIGTERM);
  EXPECT_EQ(run.fake.report.str(), "");
  ClearStopRequest();
}

// A batch run with a stop signal during each of its file operations: it
// stops before the next record with 128 + the signal, closes every file, the
// master listing holds the records collected so far as whole lines, and the
// report names just those. The records go out in blocks of one, of two and
// all three, so a stop comes both inside a block and between blocks.
TEST(StopSignalSweepTest, ABatchRunStopsBetweenRecordsAndKeepsThemWhole) {
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  for (std::size_t blockBytes : {std::size_t{1}, std::size_t{200}, std::size_t{64 * 1024}}) {
    SCOPED_TRACE("blocks of " + std::to_string(blockBytes) + " bytes");
    long calls = 0;
    std::vector<std::string> records;
    {
      ClearStopRequest();
      Board board;
      board.WriteSetup();
      testing::BatchBoardRun run(board);
      run.batch.recordBlockBytes = blockBytes;
      ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
      calls = static_cast<long>(run.logged.log.size());
      records = Lines(ReadFile(board.dir / "master.lst").substr(board.master.size() - 1));
      ASSERT_EQ(records.size(), 3u);
      ASSERT_EQ(run.AddedInReport(), 3u);
    }
    std::vector<std::string> wrong;
    for (long at = 1; at <= calls; ++at) {
      int signal = signals[at % 3];
      ClearStopRequest();
      Board board;
      board.WriteSetup();
      std::map<std::string, std::string> before = board.Contents();
      testing::BatchBoardRun run(board);
      run.batch.recordBlockBytes = blockBytes;
      run.logged.signalAtCall = at;
      run.logged.signalNumber = signal;
      int status = run.Go();
      ClearStopRequest();
      std::vector<std::string> found;
      if (status != kExitSignalBase + signal) found.push_back("exit status " + std::to_string(status));
      if (!run.err.str().empty()) found.push_back("stderr " + run.err.str());
      for (int i = 0; i < kMaxOpenFiles; ++i)
        if (run.files.used[i]) found.push_back("a file left open");
      std::map<std::string, std::string> after = board.Contents();
      bool whole = after["master.lst"] == board.master;
      std::size_t written = 0;
      std::string expected = board.master.substr(0, board.master.size() - 1);
      for (std::size_t n = 0; n < records.size() && !whole; ++n) {
        expected += records[n];
        whole = after["master.lst"] == expected;
        if (whole) written = n + 1;
      }
      if (!whole) found.push_back("master listing\n" + after["master.lst"]);
      if (run.AddedInReport() != written)
        found.push_back(std::to_string(written) + " records written, the report says\n" + run.out.str());
      after.erase("master.lst");
      before.erase("master.lst");
      if (after != before) found.push_back("another file of the board changed");
      for (std::string& w : found) w = "batch run, signal at file call " + std::to_string(at) + ": " + w;
      wrong.insert(wrong.end(), found.begin(), found.end());
    }
    for (std::size_t i = 0; i < wrong.size() && i < 20; ++i) ADD_FAILURE() << wrong[i];
    EXPECT_EQ(wrong.size(), 0u);
  }
}

// --move with a stop signal during each file operation, on one file system
// and across two: the run ends with 128 + the signal, every upload is whole
// in one place or the other, no record is written twice, and the next run
// moves what is left without listing anything again.
TEST(StopSignalSweepTest, MoveKeepsEveryUploadWholeInOnePlaceAndTheNextRunFinishes) {
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  bool skipped = false;
  for (bool across : {false, true}) {
    SCOPED_TRACE(across ? "across file systems" : "on one file system");
    ClearStopRequest();
    std::vector<std::string> wrong;
    const long calls = testing::SweepMoveRuns(
        across,
        [&signals](testing::BatchBoardRun& run, long at) {
          ClearStopRequest();
          run.logged.signalAtCall = at;
          run.logged.signalNumber = signals[at % 3];
        },
        [](testing::BatchBoardRun& run, int status) {
          ClearStopRequest();
          std::vector<std::string> found;
          if (status != kExitSignalBase + run.logged.signalNumber)
            found.push_back("exit status " + std::to_string(status));
          return found;
        },
        [](long at) { return "signal at file call " + std::to_string(at); }, wrong);
    if (calls == 0) {
      skipped = true;
      continue;
    }
    for (std::size_t i = 0; i < wrong.size() && i < 20; ++i) ADD_FAILURE() << wrong[i];
    EXPECT_EQ(wrong.size(), 0u);
  }
  if (skipped) GTEST_SKIP() << "--move across file systems: /dev/shm is on the board's file system";
}

// A stop signal while an archive is read in its child (any format but a
// small ZIP or LHA) ends the read at once; the records collected before it
// are still written, and the report names no other.
TEST(StopSignalTest, AStopWhileAnArchiveIsReadKeepsTheRecordsBeforeIt) {
  ClearStopRequest();
  Board board;
  board.WriteSetup();
  const std::string diz = testing::WriteArchive(testing::WrittenFormat::Zip, {{"FILE_ID.DIZ", "Small tool\r\n"}});
  for (int i = 0; i < 6; ++i) testing::WriteFile(board.dir / ("up/tool" + std::to_string(i) + ".zip"), diz);
  testing::WriteFile(board.dir / "up/stop.zip",
                     testing::WriteArchive(testing::WrittenFormat::SevenZip, {{"FILE_ID.DIZ", "Seven\r\n"}}));
  Options options;
  options.diz = true;
  options.dryRun = true;
  std::size_t before = 0;
  {
    testing::BatchBoardRun dry(board, options);
    ASSERT_EQ(dry.Go(), kExitCompleted) << dry.err.str();
    const std::string report = dry.out.str();
    const std::string head = report.substr(0, report.find("added STOP.ZIP"));
    for (std::size_t at = 0; (at = head.find("added ", at)) != std::string::npos; at += 6) ++before;
  }
  options.dryRun = false;
  testing::BatchBoardRun run(board, options);
  run.logged.beforeEachCall = [&run] {
    if (!run.logged.log.empty() && run.logged.log.back().path.find("/up/stop.zip") != std::string::npos)
      RequestStopForTest(SIGTERM);
  };
  EXPECT_EQ(run.Go(), kExitSignalBase + SIGTERM);
  ClearStopRequest();
  const std::vector<std::string> records = Lines(ReadFile(board.dir / "master.lst").substr(board.master.size() - 1));
  EXPECT_EQ(records.size(), before) << run.out.str();
  EXPECT_EQ(run.AddedInReport(), before);
}

}  // namespace
}  // namespace taglis
