// The batch report warns of records RBBS cannot read in step with the
// listing's others: RBBS reads the master listing as fixed-length records,
// and a size of 10,000,000 bytes or more ("%" form) or a category code of
// another length makes a line of another length. The record is written all
// the same; the warnings are counted in the summary and logged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::ReadFile;
using testing::RecordLine;
using testing::WriteFile;

// A master listing of whole records with three-letter codes (76
// characters), a big file and a category file that also holds a two-letter
// code.
void WriteRecordBoard(const Board& board) {
  board.WriteSetup("UTL");
  WriteFile(board.dir / "dir.cat", "1,UTL,Utilities\r\n2,UT,Two letters\r\n");
  WriteFile(board.dir / "master.lst", RecordLine("OLD.ZIP", "10", "01-01-90", "an old file", "UTL") +
                                          RecordLine("KEPT.ARC", "200", "02-02-91", "kept", "UTL"));
  std::filesystem::resize_file(board.dir / "up/new2.zip", 12345678);  // sparse
}

TEST(BatchWarningTest, ARecordOfAnotherLengthIsWrittenNamedAndCounted) {
  for (bool dry : {false, true}) {
    Board board;
    WriteRecordBoard(board);
    Options options;
    options.dryRun = dry;
    if (!dry) options.logFile = board.dir / "taglis.log";
    BatchBoardRun run(board, options);
    ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
    const std::string report = run.out.str();
    EXPECT_NE(report.find("added NEW2.ZIP UTL No description\n" + std::string(dry ? "NEW2.ZIP      %12345678" : "")),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\nwarning: NEW2.ZIP: record of 78 characters, the listing's are 76\n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("warning: NEW1.ZIP"), std::string::npos) << report;
    EXPECT_NE(report.find("\n3 added, 1 skipped, 1 warning" + std::string(dry ? " (dry run" : "\n")),
              std::string::npos)
        << report;
    if (dry) continue;
    const std::string master = ReadFile(board.dir / "master.lst");
    EXPECT_NE(master.find("NEW2.ZIP      %12345678  "), std::string::npos) << master;
    const std::string log = ReadFile(*options.logFile);
    EXPECT_NE(log.find(" warning: NEW2.ZIP: record of 78 characters, the listing's are 76\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" 3 added, 1 skipped, 1 warning\n"), std::string::npos) << log;
  }

  // A two-letter code given for a listing of three-letter ones: every record.
  Board board;
  WriteRecordBoard(board);
  Options two;
  two.category = "ut";
  BatchBoardRun run(board, two);
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  const std::string report = run.out.str();
  EXPECT_NE(report.find("warning: NEW1.ZIP: record of 75 characters, the listing's are 76\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("warning: NEW2.ZIP: record of 77 characters, the listing's are 76\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\n3 added, 1 skipped, 3 warnings\n"), std::string::npos) << report;
}

// A listing of no whole record yet: a record is measured against the one a
// file of under 10,000,000 bytes gets with the run's code.
TEST(BatchWarningTest, AnEmptyListingMeasuresByTheRunsOwnRecord) {
  Board board;
  WriteRecordBoard(board);
  WriteFile(board.dir / "master.lst", "");
  BatchBoardRun run(board);
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  const std::string report = run.out.str();
  EXPECT_NE(report.find("warning: NEW2.ZIP: record of 78 characters, the listing's are 76\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\n4 added, 0 skipped, 1 warning\n"), std::string::npos) << report;
}

// With --json the warning is a field of the file's object, and the summary counts it.
TEST(BatchWarningTest, AsJsonTheWarningIsPartOfTheFilesObject) {
  Board board;
  WriteRecordBoard(board);
  Options json;
  json.json = true;
  BatchBoardRun run(board, json);
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  const std::string report = run.out.str();
  EXPECT_NE(report.find("\"warning\":\"record of 78 characters, the listing's are 76\"}\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\"failed\":0,\"warnings\":1,"), std::string::npos) << report;
  EXPECT_EQ(report.find("\nwarning:"), std::string::npos) << report;
}

}  // namespace
}  // namespace taglis
