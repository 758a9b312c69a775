// --reject=DIR: the uploads that need the sysop (damaged, no 8.3 name, a new
// upload under a name the master listing or a download has taken) go into DIR, each with its reason in
// DIR/REJECTED.TXT; a name DIR holds is never overwritten; DIR is neither
// the upload nor the download directory.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The sample board's uploads as real archives, so that --test passes them
// and only the case's own upload is set aside.
void SampleUploadsAsArchives(const Board& board) {
  for (const std::string name : {"new1.zip", "new2.zip", "upl.zip"})
    WriteFile(board.dir / ("up/" + name), testing::WriteArchive(testing::WrittenFormat::Zip, {{"README.TXT", name}}));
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
      SampleUploadsAsArchives(board);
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
    SampleUploadsAsArchives(board);
    std::filesystem::create_directory(board.dir / "rejected");
    WriteFile(board.dir / "rejected/bad.zip", "an earlier one");
    WriteFile(board.dir / "up/bad.zip", Damaged());
    Options options;
    options.test = true;
    options.dryRun = dry;
    options.reject = board.dir / "rejected";
    BatchBoardRun run(board, options);
    EXPECT_EQ(run.Go(), kExitUploadsWait) << run.err.str();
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

// Under every fault of a --reject run, with the folder on the board's file
// system and on another, each upload stays whole in the upload directory or
// the reject folder (in both only across file systems, once the copy is
// whole), never in the folder without its line in REJECTED.TXT; the next
// run, without faults, sets aside what is left and leaves no copy behind.
TEST(RejectTest, UnderEveryFaultAFileIsWholeInOnePlaceAndNeverAsideWithoutItsReason) {
  const std::string damaged = Damaged();
  for (bool across : {false, true}) {
    SCOPED_TRACE(across ? "across file systems" : "on one file system");
    // The reject folder of one run: the board's, or one on /dev/shm.
    struct Folder {
      std::string path;
      explicit Folder(const Board& board, bool across) {
        struct stat here {
        }, shm{};
        if (across && stat(board.dir.path().c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 &&
            here.st_dev != shm.st_dev) {
          path = "/dev/shm/taglis-reject-XXXXXX";
          if (mkdtemp(path.data()) == nullptr) path.clear();
          return;
        }
        if (across) return;
        path = board.dir / "rejected";
        std::filesystem::create_directory(path);
      }
      ~Folder() {
        std::error_code ignored;
        if (path.rfind("/dev/shm/", 0) == 0) std::filesystem::remove_all(path, ignored);
      }
    };
    auto makeBoard = [&damaged](Board& board) {
      board.WriteSetup();
      SampleUploadsAsArchives(board);
      WriteFile(board.dir / "up/bad.zip", damaged);
      WriteFile(board.dir / "up/longer-name.zip", "long");
    };
    Options options;
    options.test = true;
    long calls = 0;
    std::vector<testing::LoggedCall> cleanCalls;  // to name the call that fails
    {
      Board board;
      makeBoard(board);
      Folder folder(board, across);
      if (folder.path.empty()) {
        std::cout << "SKIPPED --reject across file systems: /dev/shm is on the board's file system\n";
        continue;
      }
      options.reject = folder.path;
      BatchBoardRun run(board, options);
      ASSERT_EQ(run.Go(), kExitUploadsWait) << run.err.str();  // the two set aside wait for the sysop
      calls = static_cast<long>(run.logged.log.size());
      cleanCalls = run.logged.log;
    }
    std::vector<std::string> wrong;
    for (long k = 1; k <= calls; ++k) {
      const testing::LoggedCall& call = cleanCalls[static_cast<std::size_t>(k - 1)];
      const std::string at =
          "call " + std::to_string(k) + " (" + testing::CallName(call.call) + " " + call.path + "): ";
      Board board;
      makeBoard(board);
      Folder folder(board, across);
      options.reject = folder.path;
      {
        BatchBoardRun run(board, options);
        run.faults.FailAt(k, EIO);
        const int status = run.Go();
        if (status != kExitUploadsWait && status != kExitFatal)
          wrong.push_back(at + "status " + std::to_string(status));
      }
      const std::string reasons = ReadFile(folder.path + "/REJECTED.TXT");
      for (const auto& [name, bytes] :
           {std::pair<std::string, std::string>{"bad.zip", damaged}, {"longer-name.zip", "long"}}) {
        const std::string up = board.dir / ("up/" + name), aside = folder.path + "/" + name;
        const bool inUp = std::filesystem::exists(up), inAside = std::filesystem::exists(aside);
        if (!inUp && !inAside) wrong.push_back(at + name + " in neither place");
        if (inUp && inAside && !across) wrong.push_back(at + name + " in both places");
        if (inUp && ReadFile(up) != bytes) wrong.push_back(at + name + " changed");
        if (inAside && ReadFile(aside) != bytes) wrong.push_back(at + name + " not whole aside");
        if (inAside && reasons.find(" " + name + ": ") == std::string::npos)
          wrong.push_back(at + name + " aside without its reason");
      }
      BatchBoardRun next(board, options);
      // It sets aside what the faulty run left (and says so with status 4).
      if (const int status = next.Go(); status != kExitCompleted && status != kExitUploadsWait)
        wrong.push_back(at + "the next run failed: " + next.err.str());
      // An archive the fault kept from being tested is catalogued, not set
      // aside (--test's "not tested"): it is listed then, and stays.
      const bool catalogued = board.MasterBytes().find("BAD.ZIP ") != std::string::npos;
      for (const char* name : {"bad.zip", "longer-name.zip"})
        if ((!catalogued || std::string(name) != "bad.zip") &&
            std::filesystem::exists(board.dir / (std::string("up/") + name)))
          wrong.push_back(at + name + " left by the next run");
      for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        if (entry.path().filename().string()[0] == '.')
          wrong.push_back(at + "a copy left: " + entry.path().string());
    }
    for (std::size_t i = 0; i < wrong.size() && i < 20; ++i) ADD_FAILURE() << wrong[i];
    EXPECT_EQ(wrong.size(), 0u) << calls << " calls";
  }
}

}  // namespace
}  // namespace taglis
