// A master listing whose last line lacks its CR LF, as many editors save a
// file, over every run: the line is the sysop's, so it names its file for
// the duplicate check, stays in the listing and gets its CR LF in front of
// the first record; only bytes that the note beside the listing says a run
// of ours left unfinished name nothing and are cut (into the backup).

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "check/board_check.h"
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

const std::string kOld = Board::Line("OLD.ZIP", "     10  01-01-90  an old file");
// A record of NEW1.ZIP as a run of ours would have written it.
const std::string kOurRecord = Board::Line("NEW1.ZIP", "   1234  01-01-90  About NEW1 UT");

enum class NoteFor { None, ThisListing, AnotherFile };

struct Listing {
  const char* what;
  std::string master;
  NoteFor note;            // a note of kOurRecord from the end of kOld on
  const char* listedName;  // the name its last line gives the duplicate check, or ""
  std::string kept;        // what stays of the listing in front of the new records
  std::string hidden;      // behind a Ctrl-Z, back behind the new records
};

std::vector<Listing> Listings() {
  return {
      {"a hand-typed last line naming an upload", kOld + "NEW1.ZIP      12  01-01-90  by hand", NoteFor::None,
       "NEW1.ZIP", kOld + "NEW1.ZIP      12  01-01-90  by hand\r\n", ""},
      {"a hand-typed last line naming no upload", kOld + "GONE.ZIP       5  01-01-90  by hand", NoteFor::None, "",
       kOld + "GONE.ZIP       5  01-01-90  by hand\r\n", ""},
      {"an unended last line in front of hidden lines",
       kOld + "NEW1.ZIP      12  01-01-90  by hand\x1A"
              "HIDDEN.ZIP   1\r\n",
       NoteFor::None, "NEW1.ZIP", kOld + "NEW1.ZIP      12  01-01-90  by hand\r\n",
       "\x1A"
       "HIDDEN.ZIP   1\r\n"},
      {"a note of another file", kOld + "NEW1.ZIP      12", NoteFor::AnotherFile, "NEW1.ZIP",
       kOld + "NEW1.ZIP      12\r\n", ""},
      {"part of our record, noted", kOld + kOurRecord.substr(0, 20), NoteFor::ThisListing, "", kOld, ""},
      {"part of our record, noted, then a line another program appended",
       kOld + "NEW1.ZIP    " + "GONE.ZIP       5  01-01-90  appended\r\n", NoteFor::ThisListing, "",
       kOld + "GONE.ZIP       5  01-01-90  appended\r\n", ""},
  };
}

// A board of the uploads NEW1.ZIP and NEW2.ZIP and the master listing given;
// its setup file for the runs that do not ask for one.
void Prepare(const Board& board, const Listing& listing, bool setupFile) {
  std::filesystem::remove(board.dir / "master.lst");
  WriteFile(board.dir / "master.lst", listing.master);
  WriteFile(board.dir / "upload.lst", "");
  WriteFile(board.dir / "dir.cat", board.categories);
  WriteFile(board.dir / "up/new1.zip", std::string(1234, 'a'));
  WriteFile(board.dir / "up/new2.zip", std::string(77, 'd'));
  if (setupFile) board.WriteSetup();
  if (listing.note == NoteFor::None) return;
  const std::string master = board.dir / "master.lst";
  const std::string other = board.dir / "other.lst";
  WriteFile(other, listing.master);
  struct stat facts {};
  ASSERT_EQ(stat((listing.note == NoteFor::ThisListing ? master : other).c_str(), &facts), 0);
  RealFileSystem fs;
  ASSERT_TRUE(WritePendingNote(fs, master,
                               {facts.st_dev, facts.st_ino, static_cast<off_t>(kOld.size()), kOurRecord}, true));
}

// "" when the listing holds `kept`, then one record of each name (in this
// order), then `hidden`; else what it holds.
std::string WrongRecords(const std::string& master, const Listing& listing,
                         const std::vector<std::string>& names) {
  if (master.compare(0, listing.kept.size(), listing.kept) != 0) return "kept lines changed:\n" + master;
  std::size_t at = listing.kept.size();
  for (const std::string& name : names) {
    std::string key = name;
    key.resize(12, ' ');
    const std::size_t end = master.find("\r\n", at);
    if (master.compare(at, 12, key) != 0 || end == std::string::npos)
      return "no record of " + name + ":\n" + master;
    at = end + 2;
  }
  if (master.substr(at) != listing.hidden) return "not the hidden lines behind the records:\n" + master;
  return "";
}

TEST(UnendedLastLineTest, EveryRunReadsAHandTypedLastLineAndCutsOnlyOurNotedBlock) {
  for (const Listing& listing : Listings()) {
    SCOPED_TRACE(listing.what);
    const bool named = *listing.listedName != '\0';
    const std::vector<std::string> added =
        named ? std::vector<std::string>{"NEW2.ZIP"} : std::vector<std::string>{"NEW1.ZIP", "NEW2.ZIP"};
    const bool ours = listing.note == NoteFor::ThisListing;
    {
      SCOPED_TRACE("interactive");
      Board board(Board::kBlank);
      Prepare(board, listing, false);
      BoardRun run(board, 'A');
      ASSERT_EQ(run.Go(), kExitCompleted) << run.fake.report.str();
      std::vector<std::string> asked;
      for (const std::string& row : run.keys.listedAskedAbout)
        if (row.find("NEW1.ZIP") != std::string::npos) asked.push_back("NEW1.ZIP");
      EXPECT_EQ(asked, named ? std::vector<std::string>{"NEW1.ZIP"} : std::vector<std::string>{});
      EXPECT_EQ(WrongRecords(board.MasterBytes(), listing, added), "");
      if (ours) {
        EXPECT_EQ(ReadFile(board.dir / "master.bak"), listing.master) << "the backup holds what was cut";
      }
      EXPECT_FALSE(std::filesystem::exists(PendingNotePath(board.dir / "master.lst")));
    }
    for (bool dryRun : {false, true}) {
      SCOPED_TRACE(dryRun ? "dry run" : "batch");
      Board board(Board::kBlank);
      Prepare(board, listing, true);
      Options options;
      options.dryRun = dryRun;
      BatchBoardRun run(board, options);
      ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
      const std::string report = run.out.str();
      EXPECT_EQ(report.find("skipped NEW1.ZIP") != std::string::npos, named) << report;
      EXPECT_EQ(run.AddedInReport(), added.size()) << report;
      if (dryRun) {
        EXPECT_EQ(board.MasterBytes(), listing.master) << "a dry run writes nothing";
      } else {
        EXPECT_EQ(WrongRecords(board.MasterBytes(), listing, added), "");
        if (ours) {
          EXPECT_EQ(ReadFile(board.dir / "master.bak"), listing.master);
        }
      }
    }
    {
      SCOPED_TRACE("check");
      Board board(Board::kBlank);
      Prepare(board, listing, true);
      RealFileSystem fs;
      std::string findings = FormatFindings(CheckBoard(fs, board.Drive(), "C:\\TAGLIS.CFG"));
      // The download directory is empty: a run's check notes every name the listing gives.
      EXPECT_EQ(findings.find("\"NEW1.ZIP\" is listed") != std::string::npos, named) << findings;
      EXPECT_EQ(findings.find("\"GONE.ZIP\" is listed") != std::string::npos,
                listing.kept.find("GONE.ZIP") != std::string::npos)
          << findings;
      EXPECT_EQ(board.MasterBytes(), listing.master);
    }
  }
}

// The two interactive runs of a listing as the sysop saved it: its 1200th
// line without CR LF still counts and names its file, and three bytes with
// no line end at all get one in front of the record.
TEST(UnendedLastLineTest, The1200thLineWithoutItsLineEndNamesItsFile) {
  Board board(Board::kBlank);
  std::string master;
  for (int i = 1; i < 1200; ++i) master += Board::Line("F" + std::to_string(i) + ".ZIP", "      1  01-01-90  x");
  master += "NEW1.ZIP      12  01-01-90  line 1200";
  board.master = master;
  board.WriteListings();
  WriteFile(board.dir / "up/new1.zip", std::string(1234, 'a'));
  BoardRun run(board, 'A');
  ASSERT_EQ(run.Go(), kExitCompleted) << run.fake.report.str();
  ASSERT_EQ(run.keys.listedAskedAbout.size(), 1u);
  EXPECT_EQ(run.keys.listedAskedAbout[0].find("NEW1.ZIP"), 19u) << run.keys.listedAskedAbout[0];
  EXPECT_NE(run.keys.listedAskedAbout[0].find("already present in download files listing!"), std::string::npos);
  EXPECT_EQ(board.MasterBytes(), master) << "skipped: nothing written";

  Board longer(Board::kBlank);
  longer.master = master.substr(0, master.rfind("\r\n") + 2) + "F1200.ZIP\r\nNEW1.ZIP      12";
  longer.WriteListings();
  BoardRun tooLong(longer, 'A');
  EXPECT_EQ(tooLong.Go(), kExitFatal);
  EXPECT_EQ(tooLong.fake.report.str().rfind("\r\nSubscript out of range", 0), 0u) << tooLong.fake.report.str();
}

TEST(UnendedLastLineTest, AppendingToThreeBytesWithoutALineEndKeepsThemAsALine) {
  Board board(Board::kBlank);
  board.master = "OLD";
  board.WriteListings();
  WriteFile(board.dir / "up/new1.zip", std::string(1234, 'a'));
  BoardRun run(board, 'A');
  ASSERT_EQ(run.Go(), kExitCompleted) << run.fake.report.str();
  const std::string after = board.MasterBytes();
  EXPECT_EQ(after.substr(0, 17), "OLD\r\nNEW1.ZIP    ") << after;
  EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
  EXPECT_EQ(after.find("\r\n", 5), after.size() - 2) << "one record: " << after;
  EXPECT_FALSE(std::filesystem::exists(board.dir / "master.bak")) << "nothing was cut";
}

}  // namespace
}  // namespace taglis
