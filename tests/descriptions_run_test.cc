// Descriptions that come with the uploads (--descriptions): a file echo's
// .TIC files, a FILES.BBS, a DESCRIPT.ION and the archive's own FILE_ID.DIZ,
// asked in the sysop's order, the uploaded-files listing still first; the
// files that bring them are read, never catalogued or moved.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "batch/batch_run.h"
#include "catalog/description_sources.h"
#include "runtime/errors.h"
#include "archive_builders.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::ReadFile;
using testing::WriteFile;

// A board whose upload directory brings each kind of side file: ECHO.ZIP
// has a .TIC (in lower case, its File line too), BBS.ZIP a FILES.BBS entry
// with a continuation line, ION.ZIP a DESCRIPT.ION line, BOTH.ZIP all
// three, UPL.ZIP a .TIC though the uploaded-files listing names it, NONE.ZIP
// nothing at all.
struct SourcesBoard {
  Board board{Board::kBlank};
  SourcesBoard() {
    board.uploaded = Board::Line("UPL.ZIP", "    100  01-01-90  The uploader's own words");
    board.WriteListings();
    board.WriteSetup();
    for (const char* name : {"echo.zip", "bbs.zip", "ion.zip", "both.zip", "upl.zip", "none.zip"})
      WriteFile(board.dir / ("up/" + std::string(name)), std::string("bytes of ") + name);
    WriteFile(board.dir / "up/echo.tic",
              "Area UTILS\r\nfile echo.zip\r\nDesc Short line\r\nLDesc A long description\r\n"
              "LDesc of the echoed file.\r\nCrc " + Crc("bytes of echo.zip") + "\r\nPw secret\r\n");
    WriteFile(board.dir / "up/BOTH.TIC", "File BOTH.ZIP\r\nDesc From the TIC\r\n");
    WriteFile(board.dir / "up/upl.tic", "File UPL.ZIP\r\nDesc Not this one\r\n");
    WriteFile(board.dir / "up/files.bbs",
              "  Files of the month\r\n"
              "BBS.ZIP     A board listing's words\r\n"
              "            that go on here\r\n"
              "BOTH.ZIP    From FILES.BBS\r\n"
              "..\\EVIL.ZIP Never a path\r\n\x1A");
    WriteFile(board.dir / "up/descript.ion", "ion.zip From DESCRIPT.ION\r\n\"both.zip\" From DESCRIPT.ION too\r\n");
  }
  static std::string Crc(const std::string& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", Crc32(bytes));
    return text;
  }
};

std::string Records(const Board& board) { return ReadFile(board.dir / "master.lst"); }

// The description each upload gets, by the order of the sources.
TEST(DescriptionsRunTest, TheFirstSourceThatHasTextGivesTheDescription) {
  struct Case {
    const char* list;
    std::map<std::string, std::string> expected;  // name -> report line's end
  } cases[] = {
      {"tic,files.bbs,descript.ion",
       {{"ECHO.ZIP", "UT A long description of the echoed file. (description from tic)"},
        {"BBS.ZIP", "UT A board listing's words that go on here (description from files.bbs)"},
        {"ION.ZIP", "UT From DESCRIPT.ION (description from descript.ion)"},
        {"BOTH.ZIP", "UT From the TIC (description from tic)"},
        {"UPL.ZIP", "UT The uploader's own words (description from uploads listing)"},
        {"NONE.ZIP", "UT No description (batch description: no .TIC; not in FILES.BBS; not in DESCRIPT.ION)"}}},
      {"descript.ion,files.bbs",
       {{"ECHO.ZIP", "UT No description (batch description: not in DESCRIPT.ION; not in FILES.BBS)"},
        {"BOTH.ZIP", "UT From DESCRIPT.ION too (description from descript.ion)"},
        {"UPL.ZIP", "UT The uploader's own words (description from uploads listing)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    SourcesBoard sources;
    Options options;
    options.descriptions = c.list;
    BatchBoardRun run(sources.board, options);
    ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
    const std::string report = run.out.str();
    for (const auto& [name, end] : c.expected)
      EXPECT_NE(report.find("added " + name + " " + end + "\n"), std::string::npos) << name << "\n" << report;
    EXPECT_EQ(run.AddedInReport(), 6u) << report;
  }
}

// Without --descriptions nothing of the side files is read: the run is the
// one it always was.
TEST(DescriptionsRunTest, WithoutTheOptionTheSideFilesAreNotRead) {
  SourcesBoard sources;
  BatchBoardRun run(sources.board);
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  EXPECT_NE(run.out.str().find("added ECHO.ZIP UT No description\n"), std::string::npos) << run.out.str();
  for (const testing::LoggedCall& call : run.logged.log)
    EXPECT_EQ(call.path.find(".tic"), std::string::npos) << call.path;
}

// Scanned by their own extensions too, the side files are never catalogued,
// and --move leaves them where they are (a .TIC may hold the echo's
// password); the uploads they describe are moved.
TEST(DescriptionsRunTest, SideFilesAreNeverCataloguedNorMoved) {
  SourcesBoard sources;
  Options options;
  options.descriptions = "tic,files.bbs";
  options.extensions = std::vector<std::string>{"ZIP", "TIC", "BBS", "ION"};
  options.move = true;
  BatchBoardRun run(sources.board, options);
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  const std::string report = run.out.str();
  for (const char* side : {"ECHO.TIC", "BOTH.TIC", "UPL.TIC", "FILES.BBS", "DESCRIPT.ION"}) {
    EXPECT_NE(report.find(std::string("skipped ") + side + " a description file (--descriptions)\n"),
              std::string::npos)
        << side << "\n" << report;
  }
  EXPECT_EQ(Records(sources.board).find(".TIC"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(sources.board.dir / "up/echo.tic"));
  EXPECT_TRUE(std::filesystem::exists(sources.board.dir / "up/files.bbs"));
  EXPECT_FALSE(std::filesystem::exists(sources.board.dir / "up/echo.zip"));
  EXPECT_TRUE(std::filesystem::exists(sources.board.dir / "down/echo.zip"));
}

// With --test, a file whose bytes are not those its .TIC's CRC gives is
// damaged and left for the sysop; one that matches is catalogued.
TEST(DescriptionsRunTest, WithTestACrcThatDiffersFromTheTicIsDamage) {
  SourcesBoard sources;
  const std::string echo = testing::WriteArchive(testing::WrittenFormat::Zip, {{"ECHO.TXT", "echo"}});
  const std::string both = testing::WriteArchive(testing::WrittenFormat::Zip, {{"BOTH.TXT", "both"}});
  WriteFile(sources.board.dir / "up/echo.zip", echo);
  WriteFile(sources.board.dir / "up/both.zip", both);
  WriteFile(sources.board.dir / "up/echo.tic", "File ECHO.ZIP\r\nDesc Echoed\r\nCrc " + SourcesBoard::Crc(echo) + "\r\n");
  std::filesystem::remove(sources.board.dir / "up/BOTH.TIC");
  WriteFile(sources.board.dir / "up/both.tic",
            "File BOTH.ZIP\r\nDesc From the TIC\r\nCrc " + SourcesBoard::Crc("other bytes") + "\r\n");
  Options options;
  options.descriptions = "tic";
  options.test = true;
  options.json = true;
  BatchBoardRun run(sources.board, options);
  run.Go();
  std::map<std::string, nlohmann::json> objects;
  std::istringstream lines(run.out.str());
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json object = nlohmann::json::parse(line);
    if (object.contains("file")) objects[object["file"]] = object;
  }
  EXPECT_EQ(objects["BOTH.ZIP"]["action"], "skipped") << run.out.str();
  EXPECT_EQ(objects["BOTH.ZIP"]["reason"], "damaged: CRC " + SourcesBoard::Crc(both) + " differs from its .TIC's " +
                                               SourcesBoard::Crc("other bytes"));
  EXPECT_EQ(objects["ECHO.ZIP"]["action"], "added") << run.out.str();
  EXPECT_EQ(objects["ECHO.ZIP"]["description_source"], "tic");
  EXPECT_EQ(Records(sources.board).find("BOTH.ZIP"), std::string::npos);
}

// The interactive run types the description in advance from the same
// sources, and shows the text it came from.
TEST(DescriptionsRunTest, TheInteractiveRunPrefillsTheDescription) {
  SourcesBoard sources;
  sources.board.Write();
  class Keys : public testing::ScreenAnsweringKeys {
   public:
    Keys(const Console& console, std::map<std::string, std::string>& typed)
        : ScreenAnsweringKeys(console, Board::Answers('S')), typed_(typed) {}

   private:
    void Plan() override {
      if (Row(12).find("UPL.ZIP") != std::string::npos && Row(14).find("(P,A)") != std::string::npos)
        return Type("p\r");
      if (Row(13).rfind("    :", 0) == 0) {
        current_ = Row(2).substr(4, 12);
        typed_[current_.substr(0, current_.find(' '))] = Row(13).substr(5, Row(13).find_last_not_of(' ') - 4);
        return Type("\r");
      }
      if (Row(25).find("What is the code for this file?") != std::string::npos) return Type("ut\r");
    }
    std::map<std::string, std::string>& typed_;
    std::string current_;
  };
  std::map<std::string, std::string> typed;
  testing::BoardRun run(sources.board, "");
  run.options.descriptions = "tic,descript.ion";
  Keys keys(run.fake.console, typed);
  run.fake.console.io.keys = &keys;
  ASSERT_EQ(run.Go(), kExitCompleted) << run.failureLine;
  EXPECT_EQ(typed["ECHO.ZIP"], "A long description of the echoed file.");
  EXPECT_EQ(typed["ION.ZIP"], "From DESCRIPT.ION");
  EXPECT_EQ(typed["BBS.ZIP"], "");
  const std::string master = Records(sources.board);
  EXPECT_NE(master.find("A long description of the echoed file."), std::string::npos) << master;
  EXPECT_NE(master.find("The uploader's own words"), std::string::npos) << master;
}

}  // namespace
}  // namespace taglis
