// Whole batch runs in-process over small boards: what each file of the scan
// becomes, the category code and its check, the report, the log, the dry
// run, and that a record is byte for byte the one the interactive run writes
// for the same answers.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive_builders.h"
#include "runtime/errors.h"
#include "interactive/flow.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::Board;
using testing::BatchBoardRun;
using testing::ReadFile;
using testing::WriteFile;

// The date text of a file the test wrote just now: the local date of today.
std::string TodayDateText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", &local);
  return text;
}

// A record of a file the test wrote just now, as the batch run lists it.
std::string Record(const std::string& name, const std::string& size, const std::string& description,
                   const std::string& code) {
  return testing::RecordLine(name, size, TodayDateText(), description, code);
}

TEST(BatchRunTest, EachFileIsSkippedOrListedByWhatTheListingsSay) {
  struct Case {
    const char* name;
    std::string defaultCategory;
    Options options;
    int status;
    std::string report;
    std::string added;  // the records after the master listing's lines
  };
  Options ga;
  ga.category = "ga";
  Options download;
  download.download = true;
  Options unknownCode;
  unknownCode.category = "zz";
  Options textAndZip;
  textAndZip.extensions = std::vector<std::string>{"TXT", "ZIP"};
  const std::string listed = "Listed description here";
  const Case cases[] = {
      {"default category", "UT", {}, kExitCompleted,
       "added NEW1.ZIP UT No description\n"
       "added NEW2.ZIP UT No description\n"
       "skipped OLD.ZIP already in the master listing\n"
       "added UPL.ZIP UT " + listed + "\n"
       "3 added, 1 skipped\n",
       Record("NEW1.ZIP", "   1234", "No description", "UT") + Record("NEW2.ZIP", "     77", "No description", "UT") +
           Record("UPL.ZIP", "    100", listed, "UT")},
      {"given category, upper-cased", "UT", ga, kExitCompleted,
       "added NEW1.ZIP GA No description\n"
       "added NEW2.ZIP GA No description\n"
       "skipped OLD.ZIP already in the master listing\n"
       "added UPL.ZIP GA " + listed + "\n"
       "3 added, 1 skipped\n",
       Record("NEW1.ZIP", "   1234", "No description", "GA") + Record("NEW2.ZIP", "     77", "No description", "GA") +
           Record("UPL.ZIP", "    100", listed, "GA")},
      {"two extensions, in one pass in directory order", "UT", textAndZip, kExitCompleted,
       "added NEW1.ZIP UT No description\n"
       "added NEW2.ZIP UT No description\n"
       "skipped OLD.ZIP already in the master listing\n"
       "added README.TXT UT No description\n"
       "added UPL.ZIP UT " + listed + "\n"
       "4 added, 1 skipped\n",
       Record("NEW1.ZIP", "   1234", "No description", "UT") + Record("NEW2.ZIP", "     77", "No description", "UT") +
           Record("README.TXT", "     10", "No description", "UT") + Record("UPL.ZIP", "    100", listed, "UT")},
      {"the download directory, empty", "UT", download, kExitCompleted, "0 added, 0 skipped\n", ""},
      {"a code not in the category file", "UT", unknownCode, kExitFatal, "", ""},
      {"a default code not in the category file", "MI", {}, kExitFatal, "", ""},
  };
  for (const Case& c : cases) {
    Board board;
    board.WriteSetup(c.defaultCategory);
    std::map<std::string, std::string> before = board.Contents();
    BatchBoardRun run(board, c.options);
    EXPECT_EQ(run.Go(), c.status) << c.name << ": " << run.err.str();
    EXPECT_EQ(run.out.str(), c.report) << c.name;
    std::map<std::string, std::string> after = board.Contents();
    if (c.status == kExitCompleted && !c.added.empty()) {
      // The Ctrl-Z that ended the listing is gone, and the records follow.
      EXPECT_EQ(after["master.lst"], board.master.substr(0, board.master.size() - 1) + c.added) << c.name;
      after["master.lst"] = before["master.lst"];
      EXPECT_EQ(run.err.str(), "") << c.name;
    }
    EXPECT_EQ(after, before) << c.name;
  }
}

// The index compares all 12 columns of a name: ABCDEFGH.ZIX beside
// ABCDEFGH.ZIP is another file, in either listing.
TEST(BatchRunTest, NamesOfTwelveCharactersDifferingOnlyInTheLastAreTwoFiles) {
  struct Case {
    const char* what;
    std::string uploaded, master;
    std::string report;
  };
  const Case cases[] = {
      {"the master listing names the other one", "", Board::Line("ABCDEFGH.ZIX", "   1  01-01-90  x"),
       "added ABCDEFGH.ZIP UT No description\n"},
      {"the master listing names it", "",
       Board::Line("ABCDEFGH.ZIX", "   1  01-01-90  x") + Board::Line("ABCDEFGH.ZIP", "   1  01-01-90  x"),
       "skipped ABCDEFGH.ZIP already in the master listing\n"},
      {"the uploaded-files listing names the other one",
       Board::Line("ABCDEFGH.ZIX", "      1  01-01-90  not this"), "", "added ABCDEFGH.ZIP UT No description\n"},
      {"the uploaded-files listing names it",
       Board::Line("ABCDEFGH.ZIX", "      1  01-01-90  not this") +
           Board::Line("ABCDEFGH.ZIP", "      1  01-01-90  this one"),
       "", "added ABCDEFGH.ZIP UT this one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(Board::kBlank);
    board.uploaded = c.uploaded;
    board.master = c.master;
    board.WriteListings();
    board.WriteSetup();
    WriteFile(board.dir / "up/abcdefgh.zip", "x");
    BatchBoardRun run(board);
    ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
    EXPECT_EQ(run.out.str().substr(0, c.report.size()), c.report);
  }
}

TEST(BatchRunTest, FailuresNameTheFileAsTheSetupNamesItAndAsItWasMapped) {
  Board board;
  board.WriteSetup("MI");
  BatchBoardRun run(board);
  EXPECT_EQ(run.Go(), kExitFatal);
  EXPECT_EQ(run.err.str(), "taglis: category file C:\\DIR.CAT (" + board.dir.path() +
                               "/dir.cat): no category code MI in it\n");

  Board noSetup;
  std::map<std::string, std::string> before = noSetup.Contents();
  BatchBoardRun absent(noSetup);
  EXPECT_EQ(absent.Go(), kExitFatal);
  EXPECT_EQ(absent.err.str(), "taglis: setup file C:\\TAGLIS.CFG (" + noSetup.dir.path() +
                                  "/TAGLIS.CFG): No such file or directory\n");
  EXPECT_EQ(noSetup.Contents(), before);  // never created, never asked for
}

TEST(BatchRunTest, CodesOfAQuotedFieldAndListingsBeyondTheScreensLimitsCount) {
  Board board;
  board.WriteSetup("GB");
  std::string categories;
  for (int i = 0; i < 300; ++i) categories += std::to_string(i) + ",C" + std::to_string(i) + ",Code\r\n";
  WriteFile(board.dir / "dir.cat", categories + "301,\"GA, GB\",Games\r\n");
  std::string master;
  for (int i = 0; i < 1500; ++i) master += Board::Line(std::string("M").append(std::to_string(i)).append(".ZIP"), "1  01-01-90  m");
  WriteFile(board.dir / "master.lst", master + Board::Line("NEW1.ZIP", "1  01-01-90  late") + board.master);
  // The first line with a key is the one whose description is taken.
  WriteFile(board.dir / "upload.lst", master + Board::Line("NEW2.ZIP", "     77  01-01-90  first") +
                                          Board::Line("NEW2.ZIP", "     77  01-01-90  second"));
  WriteFile(board.dir / "up/toolongname.zip", "x");
  WriteFile(board.dir / "up/New2.Zip", "y");
  BatchBoardRun run(board);
  // Two passed over: they wait for the sysop.
  EXPECT_EQ(run.Go(), kExitUploadsWait) << run.err.str();
  EXPECT_EQ(run.out.str(),
            "added NEW2.ZIP GB first\n"
            "skipped NEW1.ZIP already in the master listing\n"
            "skipped new2.zip same name as NEW2.ZIP in another letter case\n"
            "skipped OLD.ZIP already in the master listing\n"
            "skipped toolongname.zip not an 8.3 name\n"
            "added UPL.ZIP GB No description\n"
            "2 added, 4 skipped\n");
}

// A code given with --category is upper-cased, as the category question
// upper-cases an answer; the default category is taken as it stands, as an
// empty answer takes it, so it must stand in the category file as it is.
TEST(BatchRunTest, TheCodeGivenIsUpperCasedTheDefaultTakenAsItStands) {
  Board board;
  board.WriteSetup("gb");
  WriteFile(board.dir / "dir.cat", "1,\"GA, GB\",Games\r\n");
  std::map<std::string, std::string> before = board.Contents();
  BatchBoardRun byDefault(board);
  EXPECT_EQ(byDefault.Go(), kExitFatal);
  EXPECT_NE(byDefault.err.str().find("no category code gb in it"), std::string::npos) << byDefault.err.str();
  EXPECT_EQ(board.Contents(), before);

  Options given;
  given.category = "gb";
  BatchBoardRun typed(board, given);
  EXPECT_EQ(typed.Go(), kExitCompleted) << typed.err.str();
  EXPECT_NE(typed.out.str().find("added NEW1.ZIP GB No description\n"), std::string::npos) << typed.out.str();
}

TEST(BatchRunTest, ADryRunReportsTheRecordsAndLeavesEveryFileAsItWas) {
  Board board;
  board.WriteSetup();
  std::map<std::string, std::string> before = board.Contents();
  Options dry;
  dry.dryRun = true;
  BatchBoardRun run(board, dry);
  EXPECT_EQ(run.Go(), kExitCompleted) << run.err.str();
  std::string record = Record("NEW1.ZIP", "   1234", "No description", "UT");
  EXPECT_NE(run.out.str().find("added NEW1.ZIP UT No description\n" + record.substr(0, record.size() - 2) + "\n"),
            std::string::npos)
      << run.out.str();
  EXPECT_NE(run.out.str().find("3 added, 1 skipped (dry run: nothing written)\n"), std::string::npos);
  EXPECT_EQ(board.Contents(), before);
  for (const testing::LoggedCall& call : run.logged.log) {
    EXPECT_NE(call.call, testing::Call::Lock) << call.path;
    EXPECT_NE(call.call, testing::Call::Write) << call.path;
    if (call.call == testing::Call::Open) {
      EXPECT_TRUE(call.readOnly) << call.path;
    }
  }
}

// The records go out in blocks of whole records, one write each: all three
// in one, or two and one when a block holds two, with the same bytes.
TEST(BatchRunTest, RecordsGoOutInBlocksOfWholeRecordsOneWriteEach) {
  std::string expected;
  for (auto [blockBytes, writes] : {std::pair<std::size_t, int>{64 * 1024, 1}, {200, 2}, {1, 3}}) {
    Board board;
    board.WriteSetup();
    BatchBoardRun run(board);
    run.batch.recordBlockBytes = blockBytes;
    ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
    int masterWrites = 0;
    for (const testing::LoggedCall& call : run.logged.log)
      if (call.call == testing::Call::Write && call.path == board.dir / "master.lst") ++masterWrites;
    EXPECT_EQ(masterWrites, writes) << "blocks of " << blockBytes << " bytes";
    const std::string master = ReadFile(board.dir / "master.lst");
    if (expected.empty()) expected = master;
    EXPECT_EQ(master, expected) << "blocks of " << blockBytes << " bytes";
  }
}

// The call that is the `n`-th write of the master listing in `log`; 0 if none.
long NthMasterWrite(const std::vector<testing::LoggedCall>& log, const std::string& master, int n) {
  int writes = 0;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].call == testing::Call::Write && log[i].path == master && ++writes == n)
      return static_cast<long>(i + 1);
  return 0;
}

// A failing write of the master listing, in a batch run (whether the failing
// block was the last or one written as the next record came) and in the
// interactive run, which writes each record on its own: every file the log
// says was added is in the listing, and the log says of the others that
// their records were not written.
TEST(BatchRunTest, TheLogNeverClaimsARecordTheFailedRunDidNotWrite) {
  struct Case {
    const char* what;
    bool interactive;
    std::size_t blockBytes;  // a batch run's
    int failingWrite;        // the master listing's write that fails
    int added, notWritten;   // what the log says
    bool eachSaid;           // of every file, that it was added or that it was not written
  };
  const Case cases[] = {
      {"batch, one block of three", false, 64 * 1024, 1, 0, 3, true},
      {"batch, blocks of two, the first, written as the next record came", false, 200, 1, 0, 3, true},
      {"batch, blocks of two, the last block", false, 200, 2, 2, 1, true},
      {"interactive, the second record", true, 0, 2, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The run over a fresh board, with the call `failAt` failing (0: none);
    // its exit status and its log of calls.
    auto runOnce = [&c](const Board& board, long failAt, std::vector<testing::LoggedCall>* calls) {
      Options logged;
      logged.logFile = board.dir / "taglis.log";
      if (c.interactive) {
        testing::BoardRun run(board, 'A');
        run.options = logged;
        if (failAt > 0) run.faults.FailAt(failAt, ENOSPC);
        const int status = run.Go();
        *calls = run.logged.log;
        return status;
      }
      BatchBoardRun run(board, logged);
      run.batch.recordBlockBytes = c.blockBytes;
      if (failAt > 0) run.faults.FailAt(failAt, ENOSPC);
      const int status = run.Go();
      *calls = run.logged.log;
      return status;
    };
    long failAt = 0;
    {
      Board board;
      board.WriteSetup();
      std::vector<testing::LoggedCall> calls;
      ASSERT_EQ(runOnce(board, 0, &calls), kExitCompleted);
      failAt = NthMasterWrite(calls, board.dir / "master.lst", c.failingWrite);
    }
    ASSERT_GT(failAt, 0) << "the run makes no such write";
    Board board;
    board.WriteSetup();
    std::vector<testing::LoggedCall> calls;
    ASSERT_EQ(runOnce(board, failAt, &calls), kExitFatal);
    const std::string log = ReadFile(board.dir / "taglis.log");
    const std::string master = ReadFile(board.dir / "master.lst");
    int added = 0;
    int notWritten = 0;
    for (const char* name : {"NEW1.ZIP", "NEW2.ZIP", "UPL.ZIP"}) {
      const bool saidAdded = log.find(" added " + std::string(name)) != std::string::npos;
      const bool inListing = master.find(std::string("\n") + name + " ") != std::string::npos;
      const bool saidNot = log.find(" not written " + std::string(name) + ":") != std::string::npos;
      EXPECT_EQ(saidAdded, inListing) << name << "\n" << log;
      EXPECT_FALSE(saidAdded && saidNot) << name << "\n" << log;
      if (c.eachSaid) {
        EXPECT_NE(inListing, saidNot) << name << "\n" << log;
      }
      added += saidAdded;
      notWritten += saidNot;
    }
    EXPECT_EQ(added, c.added) << log;
    EXPECT_EQ(notWritten, c.notWritten) << log;
  }
}

// --move: each file catalogued goes into the download directory after its
// record; a name the download directory holds in any letter case is neither
// catalogued nor moved; a listed file an earlier run left behind is moved
// without a second record; a dry run only says what it would move.
TEST(BatchRunTest, MoveTakesEachCataloguedUploadIntoTheDownloadDirectory) {
  struct Case {
    const char* name;
    bool dryRun;
    bool newTwoInDownload;
    std::string report;
    int status;  // a name taken leaves the upload for the sysop
  };
  const std::string listed = "Listed description here";
  const Case cases[] = {
      {"a run", false, false,
       "added NEW1.ZIP UT No description\nmoved NEW1.ZIP to C:\\DOWN\\new1.zip\n"
       "added NEW2.ZIP UT No description\nmoved NEW2.ZIP to C:\\DOWN\\new2.zip\n"
       "skipped OLD.ZIP already in the master listing\nmoved OLD.ZIP to C:\\DOWN\\old.zip\n"
       "added UPL.ZIP UT " + listed + "\nmoved UPL.ZIP to C:\\DOWN\\upl.zip\n"
       "3 added, 1 skipped\n", kExitCompleted},
      {"a name taken in another letter case", false, true,
       "added NEW1.ZIP UT No description\nmoved NEW1.ZIP to C:\\DOWN\\new1.zip\n"
       "skipped NEW2.ZIP already in the download directory as NEW2.Zip\n"
       "skipped OLD.ZIP already in the master listing\nmoved OLD.ZIP to C:\\DOWN\\old.zip\n"
       "added UPL.ZIP UT " + listed + "\nmoved UPL.ZIP to C:\\DOWN\\upl.zip\n"
       "2 added, 2 skipped\n", kExitUploadsWait},
  };
  for (const Case& c : cases) {
    Board board;
    board.WriteSetup();
    if (c.newTwoInDownload) WriteFile(board.dir / "down/NEW2.Zip", "another file");
    std::map<std::string, std::string> before = board.Contents();
    Options options;
    options.move = true;
    BatchBoardRun run(board, options);
    EXPECT_EQ(run.Go(), c.status) << c.name << ": " << run.err.str();
    EXPECT_EQ(run.out.str(), c.report) << c.name;
    std::map<std::string, std::string> after = board.Contents();
    for (const char* file : {"new1.zip", "new2.zip", "old.zip", "upl.zip"}) {
      bool stays = c.newTwoInDownload && std::string(file) == "new2.zip";
      EXPECT_EQ(after.count(std::string("up/") + file), stays ? 1u : 0u) << c.name << " " << file;
      EXPECT_EQ(after[std::string(stays ? "up/" : "down/") + file], before[std::string("up/") + file]) << c.name;
    }
    EXPECT_EQ(after["up/readme.txt"], "not listed") << c.name;
    if (c.newTwoInDownload) {
      EXPECT_EQ(after["down/NEW2.Zip"], "another file");
    }
    EXPECT_EQ(after["master.lst"].find("NEW2.ZIP") == std::string::npos, c.newTwoInDownload) << c.name;
    EXPECT_EQ(after["master.lst"].find("OLD.ZIP"), after["master.lst"].rfind("OLD.ZIP")) << "listed once";

    // The next run finds nothing to do.
    BatchBoardRun again(board, options);
    EXPECT_EQ(again.Go(), c.status) << c.name;
    EXPECT_EQ(board.Contents(), after) << c.name;
  }

  Board board;
  board.WriteSetup();
  std::map<std::string, std::string> before = board.Contents();
  Options dry;
  dry.move = true;
  dry.dryRun = true;
  BatchBoardRun run(board, dry);
  EXPECT_EQ(run.Go(), kExitCompleted);
  EXPECT_NE(run.out.str().find("would move NEW1.ZIP to C:\\DOWN\\new1.zip\n"), std::string::npos) << run.out.str();
  EXPECT_EQ(board.Contents(), before);
}

// --same-content: a file whose bytes equal a download's, or those of one
// catalogued before it in the run, is skipped with the name it repeats;
// equal sizes with other bytes are no match; and a file of a size no other
// has is never opened.
TEST(BatchRunTest, SameContentSkipsAFileWhoseBytesAnotherHas) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> extra;  // more files of the board
    std::string report;
  };
  const std::string listed = "Listed description here";
  const std::string old = "skipped OLD.ZIP already in the master listing\n";
  const Case cases[] = {
      {"sizes of their own", {{"down/big.zip", std::string(5000, 'z')}},
       "added NEW1.ZIP UT No description\nadded NEW2.ZIP UT No description\n" + old + "added UPL.ZIP UT " + listed +
           "\n3 added, 1 skipped\n"},
      {"equal bytes under another name in the download directory", {{"down/keep.zip", std::string(1234, 'a')}},
       "skipped NEW1.ZIP: same content as C:\\DOWN\\keep.zip\nadded NEW2.ZIP UT No description\n" + old +
           "added UPL.ZIP UT " + listed + "\n2 added, 2 skipped\n"},
      {"an equal size with other bytes", {{"down/other.zip", std::string(1233, 'a') + "b"}},
       "added NEW1.ZIP UT No description\nadded NEW2.ZIP UT No description\n" + old + "added UPL.ZIP UT " + listed +
           "\n3 added, 1 skipped\n"},
      {"equal bytes catalogued before in the run", {{"up/new3.zip", std::string(77, 'd')}},
       "added NEW1.ZIP UT No description\nadded NEW2.ZIP UT No description\n"
       "skipped NEW3.ZIP: same content as C:\\UP\\new2.zip\n" + old + "added UPL.ZIP UT " + listed +
           "\n3 added, 2 skipped\n"},
  };
  for (const Case& c : cases) {
    Board board;
    board.WriteSetup();
    for (const auto& [path, bytes] : c.extra) WriteFile(board.dir / path, bytes);
    Options options;
    options.sameContent = true;
    BatchBoardRun run(board, options);
    EXPECT_EQ(run.Go(), kExitCompleted) << c.name << ": " << run.err.str();
    EXPECT_EQ(run.out.str(), c.report) << c.name;
    if (c.extra.count("down/big.zip")) {
      for (const testing::LoggedCall& call : run.logged.log)
        EXPECT_FALSE(call.call == testing::Call::Open && call.path.find(".zip") != std::string::npos)
            << "opened " << call.path;
    }
  }
}

// The dry run compares just the same, and writes nothing.
TEST(BatchRunTest, SameContentInADryRunReportsTheSameSkipsAndWritesNothing) {
  Board board;
  board.WriteSetup();
  WriteFile(board.dir / "down/keep.zip", std::string(1234, 'a'));  // NEW1.ZIP's bytes
  WriteFile(board.dir / "up/new3.zip", std::string(77, 'd'));      // NEW2.ZIP's bytes
  std::map<std::string, std::string> before = board.Contents();
  Options options;
  options.sameContent = true;
  options.dryRun = true;
  BatchBoardRun run(board, options);
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  for (const char* line : {"skipped NEW1.ZIP: same content as C:\\DOWN\\keep.zip\n",
                           "skipped NEW3.ZIP: same content as C:\\UP\\new2.zip\n",
                           "2 added, 3 skipped (dry run: nothing written)\n"})
    EXPECT_NE(run.out.str().find(line), std::string::npos) << line << run.out.str();
  EXPECT_EQ(board.Contents(), before);
}

// A file that --same-content cannot read is named: the upload itself ends
// the run, and the failure line names it and its directory; a download of
// the upload's size is left out of the comparison, named on the upload's
// line, and the run goes on.
TEST(BatchRunTest, SameContentNamesTheFileThatCannotBeRead) {
  struct Case {
    const char* failing;  // under the board
    const char* directory;  // in the failure line; none when the run goes on
  };
  for (const Case& c : {Case{"down/keep.zip", nullptr}, Case{"up/new1.zip", "upload directory C:\\UP\\"}}) {
    Options options;
    options.sameContent = true;
    long openAt = 0;
    {
      Board board;
      board.WriteSetup();
      WriteFile(board.dir / "down/keep.zip", std::string(1234, 'k'));
      BatchBoardRun probe(board, options);
      ASSERT_EQ(probe.Go(), kExitCompleted) << probe.err.str();
      for (std::size_t i = 0; i < probe.logged.log.size() && openAt == 0; ++i)
        if (probe.logged.log[i].call == testing::Call::Open && probe.logged.log[i].path == board.dir / c.failing)
          openAt = static_cast<long>(i + 1);
    }
    ASSERT_GT(openAt, 0) << c.failing;
    Board board;
    board.WriteSetup();
    WriteFile(board.dir / "down/keep.zip", std::string(1234, 'k'));
    BatchBoardRun run(board, options);
    run.faults.FailAt(openAt, EACCES);
    if (c.directory == nullptr) {
      EXPECT_EQ(run.Go(), kExitCompleted) << c.failing << ": " << run.err.str();
      EXPECT_NE(run.out.str().find("added NEW1.ZIP UT No description (not compared with C:\\DOWN\\keep.zip: "
                                   "Permission denied)\n"),
                std::string::npos)
          << run.out.str();
      continue;
    }
    EXPECT_EQ(run.Go(), kExitFatal) << c.failing;
    EXPECT_EQ(run.err.str(), "taglis: " + std::string(c.directory) + " (" + board.dir / c.failing +
                                 "): Permission denied\n");
  }
}

// Every line of a --json report, parsed back.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> objects;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

// --json: one object a file, in the report's order, with only the fields
// that apply, CP437 texts as Unicode, and a summary last; after a failure,
// the files whose records it kept out of the listing are "failed" and the
// summary still comes. The records are the text report's, checked above.
TEST(BatchRunTest, JsonGivesAnObjectPerFileAndASummaryThatAParserReadsBack) {
  using nlohmann::json;
  struct Case {
    const char* name;
    bool dryRun;
    bool failWrite;
  };
  for (const Case& c : {Case{"a run", false, false}, Case{"a dry run", true, false}, Case{"a failed write", false, true}}) {
    Board board;
    WriteFile(board.dir / "upload.lst", Board::Line("UPL.ZIP", "    100  01-01-90  Caf\x82 \x01 menu"));
    WriteFile(board.dir / "up/long name.zip", "x");
    board.WriteSetup();
    Options options;
    options.json = true;
    options.dryRun = c.dryRun;
    BatchBoardRun run(board, options);
    if (c.failWrite) run.logged.failWritesFrom = 1, run.logged.failWritesWith = ENOSPC;
    // "long name.zip", passed over, waits for the sysop.
    EXPECT_EQ(run.Go(), c.failWrite ? kExitFatal : kExitUploadsWait) << c.name;
    std::vector<json> objects = JsonLines(run.out.str());
    std::vector<json> expected = {
        {{"file", "long name.zip"}, {"action", "skipped"}, {"reason", "not an 8.3 name"}, {"needs_sysop", true}},
        {{"file", "NEW1.ZIP"}, {"disk_name", "new1.zip"}, {"action", "added"}, {"description", "No description"},
         {"category", "UT"}},
        {{"file", "NEW2.ZIP"}, {"disk_name", "new2.zip"}, {"action", "added"}, {"description", "No description"},
         {"category", "UT"}},
        {{"file", "OLD.ZIP"}, {"disk_name", "old.zip"}, {"action", "skipped"},
         {"reason", "already in the master listing"}},
        {{"file", "UPL.ZIP"}, {"disk_name", "upl.zip"}, {"action", "added"},
         {"description", "Caf\u00e9 \u0001 menu"}, {"category", "UT"}},
        {{"summary", true}, {"added", 3}, {"skipped", 2}, {"failed", 0}, {"need_sysop", 1}, {"dry_run", c.dryRun}},
    };
    if (c.failWrite) {
      // The added files never reached the listing; the summary still counts the skipped ones.
      const std::string why = run.err.str().substr(0, run.err.str().size() - 1);
      expected.clear();
      for (const char* file : {"NEW1.ZIP", "NEW2.ZIP", "UPL.ZIP"})
        expected.push_back({{"file", file}, {"action", "failed"}, {"reason", why}});
      expected.push_back(
          {{"summary", true}, {"added", 0}, {"skipped", 2}, {"failed", 3}, {"need_sysop", 1}, {"dry_run", false}});
    }
    for (json& object : objects) {
      // The record is that of the text report's files, checked elsewhere:
      // here that it is the record line of its file, without its line end.
      if (object.contains("record")) {
        const std::string record = object["record"];
        EXPECT_EQ(record.rfind(object["file"].get<std::string>(), 0), 0u) << record;
        EXPECT_EQ(record.find('\r'), std::string::npos) << record;
        object.erase("record");
      }
    }
    EXPECT_EQ(json(objects), json(expected)) << c.name << "\n" << run.out.str();
  }
}

TEST(BatchRunTest, ATerminalGetsGlyphsAndAProgressLineThatIsClearedAtTheEnd) {
  Board board;
  board.WriteSetup();
  WriteFile(board.dir / "upload.lst", Board::Line("UPL.ZIP", "    100  01-01-90  caf\x82 \x1B[2J\x07"));
  BatchBoardRun run(board);
  run.batch.outIsTerminal = true;
  run.batch.errIsTerminal = true;
  EXPECT_EQ(run.Go(), kExitCompleted) << run.err.str();
  EXPECT_NE(run.out.str().find("added UPL.ZIP UT café ←[2J•\n"), std::string::npos) << run.out.str();
  for (char c : run.out.str()) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  const std::string& progress = run.err.str();
  EXPECT_NE(progress.find("\r[1/6] NEW1.ZIP\x1b[K"), std::string::npos) << progress;
  EXPECT_NE(progress.find("\r[6/6] UPL.ZIP\x1b[K"), std::string::npos) << progress;
  EXPECT_EQ(progress.substr(progress.size() - 4), "\r\x1b[K");

  // Redirected, the texts are UTF-8 just the same, and no progress is shown.
  Board plain;
  plain.WriteSetup();
  WriteFile(plain.dir / "upload.lst", Board::Line("UPL.ZIP", "    100  01-01-90  caf\x82"));
  BatchBoardRun redirected(plain);
  EXPECT_EQ(redirected.Go(), kExitCompleted);
  EXPECT_NE(redirected.out.str().find("added UPL.ZIP UT café\n"), std::string::npos) << redirected.out.str();
  EXPECT_EQ(redirected.err.str(), "");
}

TEST(BatchRunTest, TheLogHasALinePerFileWrittenOrPassedOverASummaryAndAnUnopenableLogWritesNothing) {
  Board board;
  board.WriteSetup();
  WriteFile(board.dir / "up/toolongname.zip", "x");
  Options logged;
  logged.logFile = board.dir / "taglis.log";
  WriteFile(*logged.logFile, "an earlier line\n");
  BatchBoardRun run(board, logged);
  EXPECT_EQ(run.Go(), kExitUploadsWait) << run.err.str();  // toolongname.zip waits for the sysop
  std::string log = ReadFile(*logged.logFile);
  std::string record = Record("NEW1.ZIP", "   1234", "No description", "UT");
  const std::vector<std::string> expected = {
      // OLD.ZIP, already listed, is only counted in the summary.
      "added " + record.substr(0, record.size() - 2), "added NEW2.ZIP ", "skipped toolongname.zip not an 8.3 name",
      "added UPL.ZIP ", "3 added, 2 skipped"};
  ASSERT_EQ(log.rfind("an earlier line\n", 0), 0u) << log;
  std::size_t at = std::string("an earlier line\n").size();
  for (const std::string& text : expected) {
    std::size_t end = log.find('\n', at);
    ASSERT_NE(end, std::string::npos) << log;
    std::string line = log.substr(at, end - at);
    // 2023-11-14T22:13:20+00:00, then the text.
    const std::string shape = "dddd-dd-ddTdd:dd:dd+dd:dd ";
    ASSERT_GT(line.size(), shape.size()) << line;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      char c = line[i];
      bool fits = shape[i] == 'd' ? (c >= '0' && c <= '9') : shape[i] == '+' ? (c == '+' || c == '-') : c == shape[i];
      EXPECT_TRUE(fits) << line;
    }
    EXPECT_EQ(line.substr(shape.size(), text.size()), text) << line;
    at = end + 1;
  }
  EXPECT_EQ(at, log.size()) << log;

  Board blocked;
  blocked.WriteSetup();
  std::map<std::string, std::string> before = blocked.Contents();
  Options intoDirectory;
  intoDirectory.logFile = blocked.dir / "up";
  BatchBoardRun refused(blocked, intoDirectory);
  EXPECT_EQ(refused.Go(), kExitFatal);
  EXPECT_EQ(refused.err.str(), "taglis: log file " + blocked.dir.path() + "/up: Is a directory\n");
  EXPECT_EQ(refused.out.str(), "");
  EXPECT_EQ(blocked.Contents(), before);
}

// The archives of a --diz board: what each file of the upload directory
// holds, and the line the report then has for it.
struct DizFile {
  const char* name;
  std::string bytes;
  std::string reportLine;  // the whole line, or its start when it ends in "..."
};

std::vector<DizFile> DizFiles() {
  using testing::ArchiveMember;
  using testing::WriteArchive;
  using testing::WrittenFormat;
  const std::string diz = "\x1B[1;31m  Quick\x1B[0m text editor\x07 v2.0 - small and fast\r\nfor DOS\r\n\x1A";
  const std::string zipWithDiz = WriteArchive(WrittenFormat::Zip, {{"README.TXT", "read me"}, {"FILE_ID.DIZ", diz}});
  return {
      {"new1.zip", zipWithDiz, "added NEW1.ZIP UT Quick text editor v2.0"},
      {"new2.zip", WriteArchive(WrittenFormat::SevenZip, {{"GAME/desc.sdi", "Falling blocks game\r\n"}}),
       "added NEW2.ZIP UT Falling blocks game"},
      // The archive's own name in a frame is a label; the next line says what it is.
      {"vf1_3.zip", WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", "|****** VF1_3.ZIP ******|\r\n| Fractal viewer |\r\n"}}),
       "added VF1_3.ZIP UT Fractal viewer"},
      {"none.zip", WriteArchive(WrittenFormat::Zip, {{"README.TXT", "no description here"}}),
       "added NONE.ZIP UT No description (batch description: no FILE_ID.DIZ)"},
      {"plain.zip", "Just a text file\r\n",
       "added PLAIN.ZIP UT No description (batch description: archive not readable: ..."},
      {"damaged.zip", zipWithDiz.substr(0, zipWithDiz.size() / 2),
       "added DAMAGED.ZIP UT No description (batch description: archive not readable: ..."},
      // Listed: the uploader's words, the archive unopened; in the master
      // listing: skipped, the archive unopened.
      {"upl.zip", zipWithDiz, "added UPL.ZIP UT Listed description here"},
      {"old.zip", zipWithDiz, "skipped OLD.ZIP already in the master listing"},
  };
}

void WriteDizBoard(const Board& board) {
  board.WriteSetup();
  for (const DizFile& file : DizFiles()) WriteFile(board.dir / (std::string("up/") + file.name), file.bytes);
}

bool HasLine(const std::string& text, const std::string& line) {
  const bool prefix = line.size() > 3 && line.compare(line.size() - 3, 3, "...") == 0;
  const std::string wanted = prefix ? line.substr(0, line.size() - 3) : line;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view got(text.data() + at, end - at);
    if (prefix ? got.substr(0, wanted.size()) == wanted && got.back() == ')' : got == wanted) return true;
    at = end + 1;
  }
  return false;
}

TEST(BatchRunTest, WithDizAFileNamedInNeitherListingGetsItsArchivesDescriptionOrTheReasonWhyNot) {
  for (bool dry : {false, true}) {
    Board board;
    WriteDizBoard(board);
    std::map<std::string, std::string> before = board.Contents();
    Options options;
    options.diz = true;
    options.dryRun = dry;
    if (!dry) options.logFile = board.dir / "taglis.log";
    BatchBoardRun run(board, options);
    ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
    const std::string report = run.out.str();
    for (const DizFile& file : DizFiles()) EXPECT_TRUE(HasLine(report, file.reportLine)) << file.name << "\n" << report;
    EXPECT_NE(report.find(dry ? "7 added, 1 skipped (dry run: nothing written)\n" : "7 added, 1 skipped\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(run.err.str(), "");
    // The archives of the listed and the skipped file are never opened, and
    // every archive opened is opened for reading only.
    for (const testing::LoggedCall& call : run.logged.log) {
      if (call.call != testing::Call::Open) continue;
      EXPECT_EQ(call.path.find("/up/upl.zip"), std::string::npos);
      EXPECT_EQ(call.path.find("/up/old.zip"), std::string::npos);
      if (call.path.find("/up/") != std::string::npos) {
        EXPECT_TRUE(call.readOnly) << call.path;
      }
    }
    if (dry) {
      std::string size = std::to_string(DizFiles()[0].bytes.size());
      size.insert(0, 7 - size.size(), ' ');
      std::string record = Record("NEW1.ZIP", size, "Quick text editor v2.0", "UT");
      EXPECT_NE(report.find(record.substr(0, record.size() - 2) + "\n"), std::string::npos) << report;
      EXPECT_EQ(board.Contents(), before);
      continue;
    }
    const std::string master = ReadFile(board.dir / "master.lst");
    const std::string added = master.substr(board.master.size() - 1);
    EXPECT_NE(added.find("Quick text editor v2.0" + std::string(18, ' ') + "UT\r\n"), std::string::npos) << added;
    EXPECT_NE(added.find("Falling blocks game"), std::string::npos) << added;
    for (std::size_t i = 0; i < added.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(added[i]);
      EXPECT_TRUE(c >= 0x20 || (c == '\r' && added[i + 1] == '\n') || (c == '\n' && added[i - 1] == '\r')) << i;
    }
    // The log's line for a file says why the batch description was taken,
    // after the record.
    const std::string log = ReadFile(board.dir / "taglis.log");
    EXPECT_NE(log.find(" No description                          UT (batch description: no FILE_ID.DIZ)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Quick text editor v2.0" + std::string(18, ' ') + "UT\n"), std::string::npos) << log;
  }
}

// --test: each archive tested whole before it is catalogued; a damaged one
// is skipped with the reason, in the report and the log, and counted; one
// that cannot be tested is catalogued and said so; a file named as an
// archive that is none is skipped as damaged.
TEST(BatchRunTest, WithTestADamagedArchiveIsSkippedAndOneNotTestedIsSaidSo) {
  using testing::WriteArchive;
  using testing::WrittenFormat;
  for (bool dry : {false, true}) {
    Board board;
    board.WriteSetup();
    const std::string good = WriteArchive(WrittenFormat::Zip, {{"README.TXT", std::string(4000, 'r')}});
    WriteFile(board.dir / "up/good.zip", good);
    WriteFile(board.dir / "up/bad.zip", good.substr(0, good.size() / 2));
    WriteFile(board.dir / "up/locked.zip", WriteArchive(WrittenFormat::ZipEncrypted, {{"FILE_ID.DIZ", "x"}}));
    const std::string masterBefore = ReadFile(board.dir / "master.lst");
    Options options;
    options.test = true;
    options.dryRun = dry;
    if (!dry) options.logFile = board.dir / "taglis.log";
    BatchBoardRun run(board, options);
    ASSERT_EQ(run.Go(), kExitUploadsWait) << run.err.str();  // BAD.ZIP waits for the sysop
    const std::string report = run.out.str();
    EXPECT_NE(("\n" + report).find("\nskipped BAD.ZIP damaged archive: "), std::string::npos) << report;
    EXPECT_TRUE(HasLine(report, "added GOOD.ZIP UT No description")) << report;
    EXPECT_TRUE(HasLine(report, "added LOCKED.ZIP UT No description (not tested: encrypted)")) << report;
    EXPECT_TRUE(HasLine(report, "skipped NEW1.ZIP not a ZIP archive: no archive header")) << report;
    EXPECT_NE(report.find(dry ? "2 added, 5 skipped (dry run: nothing written)\n" : "2 added, 5 skipped\n"),
              std::string::npos)
        << report;
    const std::string master = ReadFile(board.dir / "master.lst");
    EXPECT_EQ(master.find("BAD.ZIP"), std::string::npos);
    if (dry) {
      EXPECT_EQ(master, masterBefore);
      continue;
    }
    EXPECT_NE(master.find("GOOD.ZIP"), std::string::npos);
    EXPECT_NE(ReadFile(board.dir / "taglis.log").find("skipped BAD.ZIP damaged archive: "), std::string::npos);
  }

  // With --json, the file that could not be tested says why in its object.
  Board board;
  board.WriteSetup();
  WriteFile(board.dir / "up/locked.zip", WriteArchive(WrittenFormat::ZipEncrypted, {{"FILE_ID.DIZ", "x"}}));
  Options options;
  options.test = true;
  options.json = true;
  BatchBoardRun run(board, options);
  // The sample board's text files named .zip are no archives: left for the sysop.
  ASSERT_EQ(run.Go(), kExitUploadsWait) << run.err.str();
  bool seen = false;
  for (const nlohmann::json& object : JsonLines(run.out.str())) {
    if (object.value("file", "") != "LOCKED.ZIP") continue;
    seen = true;
    EXPECT_EQ(object.value("not_tested", ""), "encrypted") << object.dump();
  }
  EXPECT_TRUE(seen) << run.out.str();
}

TEST(BatchRunTest, WithoutDizNoArchiveIsOpened) {
  Board board;
  WriteDizBoard(board);
  BatchBoardRun run(board);
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  EXPECT_TRUE(HasLine(run.out.str(), "added NEW1.ZIP UT No description")) << run.out.str();
  EXPECT_TRUE(HasLine(run.out.str(), "added PLAIN.ZIP UT No description")) << run.out.str();
  EXPECT_EQ(run.out.str().find("batch description:"), std::string::npos) << run.out.str();
  for (const testing::LoggedCall& call : run.logged.log) {
    if (call.call == testing::Call::Open) {
      EXPECT_EQ(call.path.find("/up/"), std::string::npos) << call.path;
    }
  }
}

// Answers as a sysop would to get what the batch run writes: the listed
// description, no second record, the batch description, the default code.
class SameAnswersKeys : public testing::ScreenAnsweringKeys {
 public:
  using testing::ScreenAnsweringKeys::ScreenAnsweringKeys;

 private:
  void Plan() override {
    if (Row(14).find("(P,A)") != std::string::npos) return Type("p\r");
    if (Row(14).find("(Y,N)") != std::string::npos) return Type("n\r");
    if (Row(13).rfind("    :", 0) == 0) return Type("No description\r");
    if (Row(25).find("What is the code for this file?") != std::string::npos) return Type("\r");
  }
};

TEST(BatchRunTest, RecordsAreByteForByteThoseOfTheInteractiveRunForTheSameAnswers) {
  Board batchBoard;
  batchBoard.WriteSetup();
  BatchBoardRun batch(batchBoard);
  ASSERT_EQ(batch.Go(), kExitCompleted) << batch.err.str();

  std::vector<Screen> framesWithoutLog;
  for (bool withLog : {false, true}) {
    Board board;
    board.WriteSetup();
    testing::BoardRun run(board, "A\rU\r");
    SameAnswersKeys keys(run.fake.console, "A\rU\r");
    run.fake.console.io.keys = &keys;
    RunEnvironment environment;
    environment.console = &run.fake.console;
    environment.files = &run.files;
    environment.arguments = {"C:\\TAGLIS.CFG"};
    if (withLog) environment.options.logFile = board.dir / "taglis.log";
    ASSERT_EQ(RunProgram(environment), kExitCompleted) << run.fake.report.str();
    EXPECT_EQ(ReadFile(board.dir / "master.lst"), ReadFile(batchBoard.dir / "master.lst")) << withLog;
    // The log changes no screen of the interactive run.
    if (!withLog) framesWithoutLog = run.fake.renderer.frames;
    if (withLog) {
      EXPECT_TRUE(run.fake.renderer.frames == framesWithoutLog);
      std::string log = ReadFile(board.dir / "taglis.log");
      // A file already listed is counted in the summary, not named.
      EXPECT_EQ(log.find("OLD.ZIP"), std::string::npos) << log;
      EXPECT_NE(log.find(" 3 added, 1 skipped\n"), std::string::npos) << log;
      EXPECT_NE(log.find(" added UPL.ZIP           100  "), std::string::npos) << log;
    }
  }

  // An interactive run whose log cannot be opened ends before any record,
  // and its stderr line names the log.
  Board blocked;
  blocked.WriteSetup();
  const std::string master = ReadFile(blocked.dir / "master.lst");
  testing::BoardRun run(blocked, "A\rU\r");
  RunEnvironment environment;
  environment.console = &run.fake.console;
  environment.files = &run.files;
  environment.arguments = {"C:\\TAGLIS.CFG"};
  environment.options.logFile = blocked.dir / "up";
  EXPECT_EQ(RunProgram(environment), kExitFatal);
  EXPECT_EQ(environment.failureLine, "taglis: log file " + blocked.dir.path() + "/up: Is a directory");
  EXPECT_EQ(ReadFile(blocked.dir / "master.lst"), master);
}

}  // namespace
}  // namespace taglis

namespace taglis {
namespace {

// A TMPDIR that cannot serve gives way to the system's folder: a run that
// may start outside tools says so once on stderr, and its archives are
// still read.
TEST(BatchRunTest, ATmpdirThatCannotServeIsSaidOnceAndTheToolsStillWork) {
  testing::Board board;
  board.WriteSetup();
  testing::WriteFile(board.dir / "up/new1.zip",
                     testing::WriteArchive(testing::WrittenFormat::Zip, {{"FILE_ID.DIZ", "A tool for the board\r\n"}}));
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", (board.dir / "no-such-folder").c_str(), 1);
  Options options;
  options.diz = true;
  testing::BatchBoardRun run(board, options);
  const int status = run.Go();
  if (before) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_EQ(status, kExitCompleted) << run.err.str();
  const std::string err = run.err.str();
  EXPECT_NE(err.find("taglis: TMPDIR " + std::string(board.dir / "no-such-folder") + " cannot be used"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(run.out.str().find("added NEW1.ZIP UT A tool for the board"), std::string::npos) << run.out.str();
}

}  // namespace
}  // namespace taglis
