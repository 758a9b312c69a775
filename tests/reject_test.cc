// --reject=DIR: the uploads that need the sysop (damaged, no 8.3 name, a new
// upload under a name the master listing or a download has taken) go into DIR, each with its reason in
// DIR/REJECTED.TXT; a name DIR holds is never overwritten; DIR is neither
// the upload nor the download directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "archive_builders.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::ReadFile;
using testing::WriteFile;

std::string Damaged() {
  const std::string good =
      testing::WriteArchive(testing::WrittenFormat::Zip, {{"README.TXT", std::string(4000, 'r')}});
  return good.substr(0, good.size() / 2);
}

bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(RejectTest, UploadsThatNeedTheSysopGoAsideWithTheirReasons) {
  struct Case {
    const char* name;
    std::string file;      // in up/
    std::string bytes;     // "" for none written here
    std::string reported;  // the start of its report line
    std::string reason;    // the start of its line in REJECTED.TXT, after the time
    bool move = false;
    std::string inDownload = {};  // a file of the download directory
  };
  const Case cases[] = {
      {"damaged", "bad.zip", Damaged(), "skipped BAD.ZIP damaged archive: ", "bad.zip: damaged archive: "},
      {"no 8.3 name", "longer-name.zip", "long", "skipped longer-name.zip not an 8.3 name",
       "longer-name.zip: not an 8.3 name"},
      {"a taken name", "old.zip", std::string(99999, 'c'),
       "skipped OLD.ZIP name taken: ", "old.zip: name taken: "},
      {"a taken name, with --move", "old.zip", std::string(99999, 'c'),
       "skipped OLD.ZIP name taken: ", "old.zip: name taken: ", true},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (json ? ", --json" : ""));
      Board board;
      board.WriteSetup();
      std::filesystem::create_directory(board.dir / "rejected");
      WriteFile(board.dir / ("up/" + c.file), c.bytes);
      if (!c.inDownload.empty()) WriteFile(board.dir / ("down/" + c.inDownload), "a download");
      Options options;
      options.test = true;
      options.move = c.move;
      options.json = json;
      options.reject = board.dir / "rejected";
      if (!json) options.logFile = board.dir / "taglis.log";
      BatchBoardRun run(board, options);
      run.Go();
      const std::string report = run.out.str();
      const std::string aside = board.dir / ("rejected/" + c.file);
      EXPECT_FALSE(std::filesystem::exists(board.dir / ("up/" + c.file))) << report << run.err.str();
      EXPECT_EQ(ReadFile(aside), c.bytes);
      const std::string reasons = ReadFile(board.dir / "rejected/REJECTED.TXT");
      EXPECT_NE(reasons.find(" " + c.reason), std::string::npos) << reasons;
      EXPECT_EQ(std::count(reasons.begin(), reasons.end(), '\n'), 1) << reasons;
      EXPECT_TRUE(HasLine(report, "added NEW1.ZIP UT No description") || json) << "the others go on";
      if (json) {
        bool named = false;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
          nlohmann::json object = nlohmann::json::parse(line);
          if (object.value("rejected_to", "") == aside) named = object.value("needs_sysop", false);
        }
        EXPECT_TRUE(named) << report;
        continue;
      }
      EXPECT_NE(("\n" + report).find("\n" + c.reported), std::string::npos) << report;
      const std::string line =
          "rejected " + report.substr(report.find(c.reported) + 8, c.file.size()) + " to " + aside;
      EXPECT_NE(report.find(line + ": "), std::string::npos) << report;
      EXPECT_NE(ReadFile(board.dir / "taglis.log").find(" " + line + ": "), std::string::npos);
    }
  }
}

// A name the reject folder holds already is never overwritten: the upload
// stays where it is and is named; a dry run says the same.
TEST(RejectTest, ANameTheFolderHoldsIsNeverOverwritten) {
  for (bool dry : {false, true}) {
    Board board;
    board.WriteSetup();
    std::filesystem::create_directory(board.dir / "rejected");
    WriteFile(board.dir / "rejected/bad.zip", "an earlier one");
    WriteFile(board.dir / "up/bad.zip", Damaged());
    Options options;
    options.test = true;
    options.dryRun = dry;
    options.reject = board.dir / "rejected";
    BatchBoardRun run(board, options);
    EXPECT_EQ(run.Go(), kExitCompleted) << run.err.str();
    EXPECT_TRUE(HasLine(run.out.str(), "not rejected BAD.ZIP: the reject folder holds a file of that name"))
        << run.out.str();
    EXPECT_EQ(ReadFile(board.dir / "rejected/bad.zip"), "an earlier one");
    EXPECT_EQ(ReadFile(board.dir / "up/bad.zip"), Damaged());
    EXPECT_FALSE(std::filesystem::exists(board.dir / "rejected/REJECTED.TXT"));
  }
}

// DIR may be neither the upload nor the download directory, by any spelling
// or link, and must be a folder: else nothing is written and the status is 64.
TEST(RejectTest, AFolderThatIsTheUploadOrTheDownloadDirectoryOrNoneIsRefused) {
  struct Case {
    const char* name;
    std::string reject;  // under the board
    std::string said;
  };
  const Case cases[] = {
      {"the upload directory by its DOS name in another case", "C:\\up\\", "is the upload directory"},
      {"the upload directory with a dot", "./up/.", "is the upload directory"},
      {"a link to the download directory", "linked", "is the download directory"},
      {"no folder", "missing", "no such folder"},
      {"a file", "master.lst", "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.WriteSetup();
    WriteFile(board.dir / "up/bad.zip", Damaged());
    std::filesystem::create_directory_symlink(board.dir / "down", board.dir / "linked");
    const std::map<std::string, std::string> before = board.Contents();
    Options options;
    options.test = true;
    options.reject = c.reject.find('\\') != std::string::npos ? c.reject : board.dir / c.reject;
    BatchBoardRun run(board, options);
    EXPECT_EQ(run.Go(), kExitUsage) << run.out.str();
    EXPECT_NE(run.err.str().find("--reject="), std::string::npos) << run.err.str();
    EXPECT_NE(run.err.str().find(c.said), std::string::npos) << run.err.str();
    EXPECT_TRUE(board.Contents() == before);
  }
}

}  // namespace
}  // namespace taglis
