// --move can never lose or misfile an upload: one folder by two names is
// refused, a download entry that is the upload itself never costs it, a new
// upload under a taken name is not moved in under the old record, a file
// replaced, grown or linked stays where it is, and the master listing's
// block is on disk before its files move.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::ReadFile;
using testing::WriteFile;

// The sample board's setup with the download directory spelled `download`.
void WriteSetupWithDownload(const Board& board, const std::string& download) {
  WriteFile(board.dir / "TAGLIS.CFG", "40\r\nC:\\MASTER.LST\r\nC:\\UPLOAD.LST\r\n1\r\nC:\\DIR.CAT\r\n" + download +
                                          "\r\nC:\\UP\\\r\nNo description\r\nUT\r\nZIP\r\n");
}

Options MoveOptions() {
  Options options;
  options.move = true;
  return options;
}

// The upload the master listing names (OLD.ZIP, 10 bytes of 01-01-90) as an
// earlier run left it: its size and date those of its record.
void DateOldAsItsRecord(const Board& board) {
  ASSERT_TRUE(testing::SetModified(board.dir / "up/old.zip", testing::LocalNoon(1990, 1, 1)));
}

TEST(SafeMovesTest, TheUploadDirectoryAsTheDownloadDirectoryByAnySpellingIsRefused) {
  struct Case {
    const char* name;
    std::string download;
    bool linkDown = false;  // down/ a symbolic link to up/
  };
  const Case cases[] = {
      {"the same spelling", "C:\\UP\\"},       {"no trailing separator", "C:\\UP"},
      {"another letter case", "C:\\up\\"},     {"a dot", "C:\\.\\UP\\"},
      {"a linked folder", "C:\\DOWN\\", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    WriteSetupWithDownload(board, c.download);
    if (c.linkDown) {
      std::filesystem::remove_all(board.dir / "down");
      std::filesystem::create_directory_symlink(board.dir / "up", board.dir / "down");
    }
    const std::map<std::string, std::string> before = board.Contents();
    BatchBoardRun run(board, MoveOptions());
    EXPECT_EQ(run.Go(), kExitUsage) << run.out.str();
    EXPECT_NE(run.err.str().find("--move"), std::string::npos) << run.err.str();
    EXPECT_NE(run.err.str().find("the upload directory"), std::string::npos) << run.err.str();
    EXPECT_EQ(board.Contents(), before);
  }
}

// A download entry that leads to the upload itself (a link, relative or
// absolute, or a second name of its inode) is no copy of it: the upload is
// never removed for "equalling" it.
TEST(SafeMovesTest, ADownloadEntryThatIsTheUploadNeverCostsTheUpload) {
  enum class Entry { RelativeLink, AbsoluteLink, HardLink };
  for (Entry entry : {Entry::RelativeLink, Entry::AbsoluteLink, Entry::HardLink}) {
    SCOPED_TRACE(static_cast<int>(entry));
    Board board;
    board.WriteSetup();
    DateOldAsItsRecord(board);
    const std::string up = board.dir / "up/old.zip", down = board.dir / "down/old.zip";
    if (entry == Entry::RelativeLink) std::filesystem::create_symlink("../up/old.zip", down);
    if (entry == Entry::AbsoluteLink) std::filesystem::create_symlink(up, down);
    if (entry == Entry::HardLink) std::filesystem::create_hard_link(up, down);
    BatchBoardRun run(board, MoveOptions());
    EXPECT_EQ(run.Go(), kExitUploadsWait) << run.err.str();  // the upload not moved waits for the sysop
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(up))) << run.out.str();
    EXPECT_FALSE(std::filesystem::is_symlink(up));
    EXPECT_EQ(ReadFile(up), std::string(10, 'c'));
    EXPECT_NE(run.out.str().find("not moved OLD.ZIP: "), std::string::npos) << run.out.str();
  }
}

// An upload the master listing names is an earlier run's move to finish only
// when its size and date are its record's and no other file holds its name
// in the download directory; otherwise it stays, named as needing the sysop
// in the report, the JSON and the log.
TEST(SafeMovesTest, AnEarlierMoveIsFinishedOnlyForTheFileOfItsRecord) {
  struct Case {
    const char* name;
    std::size_t size;
    bool datedAsRecord;
    std::string inDownload;  // bytes of down/old.zip, "" for none
    bool moved;
    std::string line;  // the report's line for it
  };
  const std::string old(10, 'c');
  const Case cases[] = {
      {"the record's file", 10, true, "", true, "moved OLD.ZIP to C:\\DOWN\\old.zip"},
      {"the record's file, its copy whole in the download directory", 10, true, old, true,
       "moved OLD.ZIP to C:\\DOWN\\old.zip"},
      {"another size", 99999, true, "", false,
       "skipped OLD.ZIP name taken: the master listing's OLD.ZIP is of 10 bytes, 01-01-90; this file of 99999 "
       "bytes, "},
      {"another date", 10, false, "", false,
       "skipped OLD.ZIP name taken: the master listing's OLD.ZIP is of 10 bytes, 01-01-90; this file of 10 "
       "bytes, "},
      {"another file of its name in the download directory", 10, true, std::string(10, 'z'), false,
       "not moved OLD.ZIP: the download directory holds another file of that name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.WriteSetup();
    WriteFile(board.dir / "up/old.zip", std::string(c.size, 'c'));
    if (c.datedAsRecord) DateOldAsItsRecord(board);
    if (!c.inDownload.empty()) WriteFile(board.dir / "down/old.zip", c.inDownload);
    Options options = MoveOptions();
    options.logFile = board.dir / "taglis.log";
    BatchBoardRun run(board, options);
    run.Go();
    EXPECT_EQ(std::filesystem::exists(board.dir / "up/old.zip"), !c.moved) << run.out.str();
    EXPECT_NE(run.out.str().find(c.line), std::string::npos) << run.out.str();
    EXPECT_EQ(ReadFile(board.dir / "down/old.zip"), c.inDownload.empty() && c.moved ? old
                                                    : c.inDownload.empty()          ? std::string()
                                                                                    : c.inDownload);
    if (c.moved) continue;
    EXPECT_EQ(ReadFile(board.dir / "up/old.zip"), std::string(c.size, 'c'));
    const std::string log = ReadFile(board.dir / "taglis.log");
    EXPECT_NE(log.find(" " + c.line), std::string::npos) << log;

    // The JSON says the sysop is needed.
    Board again;
    again.WriteSetup();
    WriteFile(again.dir / "up/old.zip", std::string(c.size, 'c'));
    if (c.datedAsRecord) DateOldAsItsRecord(again);
    if (!c.inDownload.empty()) WriteFile(again.dir / "down/old.zip", c.inDownload);
    Options json = MoveOptions();
    json.json = true;
    BatchBoardRun jsonRun(again, json);
    jsonRun.Go();
    bool named = false;
    std::istringstream lines(jsonRun.out.str());
    for (std::string line; std::getline(lines, line);) {
      nlohmann::json object = nlohmann::json::parse(line);
      if (object.value("file", "") == "OLD.ZIP") named = object.value("needs_sysop", false);
    }
    EXPECT_TRUE(named) << jsonRun.out.str();
  }
}

// The first call made after the master listing's block is written (the
// moves' checks and renames come then): `change` runs once before it.
void ChangeOnceTheBlockIsWritten(BatchBoardRun& run, const Board& board, std::function<void()> change) {
  const std::string master = board.dir / "master.lst";
  run.logged.beforeEachCall = [&run, master, change, done = false]() mutable {
    if (done || run.logged.log.empty()) return;
    const testing::LoggedCall& last = run.logged.log.back();
    if (last.call != testing::Call::Write || last.path.find("master.lst") == std::string::npos) return;
    done = true;
    change();
  };
}

// A file replaced, grown or touched between its record and its move, and an
// upload that is a symbolic link, stay where they are and are named.
TEST(SafeMovesTest, AFileChangedSinceItsRecordOrALinkIsNeverMoved) {
  struct Case {
    const char* name;
    std::function<void(const Board&)> before;  // before the run
    std::function<void(const Board&)> during;  // once the block is written
    std::string line;
  };
  const std::string path = "up/new1.zip";
  const Case cases[] = {
      {"grown",
       {},
       [&](const Board& b) {
         std::string bytes = ReadFile(b.dir / path) + "more";
         WriteFile(b.dir / path, bytes);
       },
       "not moved NEW1.ZIP: changed since its record was made"},
      {"replaced by a file of the same size and date",
       {},
       [&](const Board& b) {
         struct stat facts {};
         ASSERT_EQ(stat((b.dir / path).c_str(), &facts), 0);
         WriteFile(b.dir / "up/.other", std::string(1234, 'q'));
         ASSERT_TRUE(testing::SetModified(b.dir / "up/.other", facts.st_mtime));
         std::filesystem::rename(b.dir / "up/.other", b.dir / path);
       },
       "not moved NEW1.ZIP: changed since its record was made"},
      {"a relative link",
       [&](const Board& b) {
         WriteFile(b.dir / "elsewhere.zip", std::string(1234, 'a'));
         std::filesystem::remove(b.dir / path);
         std::filesystem::create_symlink("../elsewhere.zip", b.dir / path);
       },
       {},
       "not moved NEW1.ZIP: a symbolic link, never moved"},
      {"an absolute link",
       [&](const Board& b) {
         WriteFile(b.dir / "elsewhere.zip", std::string(1234, 'a'));
         std::filesystem::remove(b.dir / path);
         std::filesystem::create_symlink(b.dir / "elsewhere.zip", b.dir / path);
       },
       {},
       "not moved NEW1.ZIP: a symbolic link, never moved"},
  };
  for (bool across : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (across ? ", across file systems" : ""));
      Board board;
      board.WriteSetup();
      std::optional<testing::DownloadElsewhere> elsewhere;
      if (across) {
        elsewhere.emplace(board);
        if (!elsewhere->placed) continue;
      }
      if (c.before) c.before(board);
      BatchBoardRun run(board, MoveOptions());
      if (c.during) ChangeOnceTheBlockIsWritten(run, board, [&] { c.during(board); });
      EXPECT_EQ(run.Go(), kExitUploadsWait) << run.err.str();  // the upload not moved waits for the sysop
      EXPECT_NE(run.out.str().find("added NEW1.ZIP"), std::string::npos) << run.out.str();
      EXPECT_NE(run.out.str().find(c.line + "\n"), std::string::npos) << run.out.str();
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(board.dir / path)));
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(board.dir / "down/new1.zip")));
      EXPECT_FALSE(std::filesystem::exists(board.dir / "down/.taglis-new1.zip.part"));
      EXPECT_TRUE(std::filesystem::exists(board.dir / "down/new2.zip")) << "the others move";
    }
  }
}

// A power cut between the renames and the listing's sync would leave files
// in the download directory that no record names: the block is synced first.
TEST(SafeMovesTest, TheMasterListingsBlockIsSyncedBeforeTheFirstRenameOfItsFiles) {
  Board board;
  board.WriteSetup();
  BatchBoardRun run(board, MoveOptions());
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  const std::vector<testing::LoggedCall>& log = run.logged.log;
  std::size_t lastWrite = log.size(), firstRename = log.size(), syncAfterWrite = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    // The listing itself, not the note of its block beside it.
    const bool master = log[i].path.size() >= 11 && log[i].path.compare(log[i].path.size() - 11, 11, "/master.lst") == 0;
    const bool upload = log[i].path.find("/up/") != std::string::npos;
    if (log[i].call == testing::Call::Write && master) lastWrite = i;
    if (log[i].call == testing::Call::Rename && upload && firstRename == log.size()) firstRename = i;
  }
  ASSERT_LT(lastWrite, log.size());
  ASSERT_LT(firstRename, log.size());
  ASSERT_LT(lastWrite, firstRename);
  for (std::size_t i = lastWrite; i < firstRename; ++i)
    if (log[i].call == testing::Call::Sync && log[i].path.size() >= 11 &&
        log[i].path.compare(log[i].path.size() - 11, 11, "/master.lst") == 0)
      syncAfterWrite = i;
  EXPECT_LT(syncAfterWrite, firstRename) << "no sync of the master listing between its write and the first rename";
}

}  // namespace
}  // namespace taglis
