// Whole runs of the program in-process: scripted keys, a fake clock, a board
// in a temporary directory; then the screens, the files' bytes and the exit
// status are checked.

#include "interactive/flow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "platform/file_system.h"
#include "platform/signals.h"
#include "archive_builders.h"
#include "whole_run.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::FakeConsole;
using testing::ReadFile;
using testing::RecordLine;
using testing::TempDir;
using testing::WriteFile;


// A blank board, filled in by each test.
struct BlankBoard : testing::Board {
  BlankBoard() : testing::Board(kBlank) {}
};

// One in-process run on the real file system with a fake console. A test builds it with its keys,
// may set options or swap the key source, then calls Go. It is a different type from
// testing::BoardRun, which the --no-limit test below uses with a board and no arguments.
struct BoardRun {
  explicit BoardRun(const std::string& typed) : fake(typed) {
    // files points at fs, and the console is given a pointer to files. A copy of this object would
    // still point into the one it was copied from, so build it in place.
    files.fs = &fs;
    // Every variable reads as unset, so the environment of the machine running the tests can't
    // change a result through this lookup.
    files.env = [](const std::string&) { return std::optional<std::string>(); };
    fake.console.files = &files;
  }
  // Options are copied in at this point, so a test has to set them before the call. The return
  // value is the program's exit status.
  int Go(std::vector<std::string> arguments) {
    RunEnvironment run;
    run.console = &fake.console;
    run.files = &files;
    run.arguments = std::move(arguments);
    run.options = options;
    return RunProgram(run);
  }
  // The last frame whose row shows `text` from `column` on.
  bool Showed(int row, int column, const std::string& text) const {
    // Searches from the first frame and stops at the first match, so true means the text stood
    // there at some time, not that it was still there at the end. Columns count from 1: column 5
    // compares from offset 4 of the row. Text running past the row's end doesn't match.
    for (const Screen& s : fake.renderer.frames) {
      if (s.RowText(row).compare(column - 1, text.size(), text) == 0) return true;
    }
    return false;
  }

  // fs and files are declared before fake, so they are destroyed after it and the pointer held by
  // the console stays valid throughout its life.
  RealFileSystem fs;
  TextFiles files;
  FakeConsole fake;
  Options options;
};

TEST(FlowTest, StartScreensShowTheVersionLineThenTheTitleBox) {
  BlankBoard board;
  board.Write();
  BoardRun run("S\rU\r");
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitCompleted);
  // An ASSERT, not an EXPECT: with fewer than two frames the indexing below would read past the
  // vector.
  ASSERT_GE(run.fake.renderer.frames.size(), 2u);
  const Screen& version = run.fake.renderer.frames[0];
  EXPECT_EQ(version.RowText(1).substr(0, 19), "TAGLIS version 2.0c");
  const Screen& box = run.fake.renderer.frames[1];
  // Offset 14 for 51 characters is columns 15 to 65: two corners and 49 characters between them.
  // The title row fills the same width with 19 blanks, the 11 characters of the title and 19
  // blanks.
  std::string top = box.RowText(5).substr(14, 51);
  EXPECT_EQ(top, "\xD5" + std::string(49, '\xCD') + "\xB8");
  EXPECT_EQ(box.RowText(6).substr(14, 51), "\xB3" + std::string(19, ' ') + "TAGLIS 2.0c" + std::string(19, ' ') + "\xB3");
  EXPECT_EQ(box.RowText(7).substr(14, 51), "\xD4" + std::string(49, '\xCD') + "\xBE");
  EXPECT_EQ(box.RowText(4), std::string(80, ' '));
}

TEST(FlowTest, NoMatchingFileAfterStartNewLeavesAnEmptyMasterListing) {
  BlankBoard board;
  // This old record must be gone afterwards: answering S empties the listing even when the scan
  // then finds nothing to put in it. The lower-case answers also check that case doesn't matter
  // here.
  board.master = "OLD.ZIP      1  01-01-90  old\r\n";
  board.Write();
  BoardRun run("s\ru\r");
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitCompleted);
  EXPECT_EQ(board.MasterBytes(), "");
  EXPECT_EQ(run.fake.Text(12, 17), "Thanks for using TAGLIS 2.0c");
  EXPECT_EQ(run.fake.Text(1), "TAGLIS 2.0c");
}

TEST(FlowTest, NoMatchingFileAfterAddLeavesTheMasterListingByteForByte) {
  BlankBoard board;
  // The listing ends in 0x1A, the DOS end-of-file mark. With no record to add, even that byte has
  // to survive, which is why the whole file is compared below.
  board.master = "OLD.ZIP      1  01-01-90  old\r\n\x1A";
  board.Write();
  BoardRun run("a\rd\r");
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitCompleted);
  EXPECT_EQ(board.MasterBytes(), board.master);
}

TEST(FlowTest, AWrongListingAnswerIsRefusedWithAPauseAndAskedAgain) {
  BlankBoard board;
  board.Write();
  // SA is refused and costs the pause, S is then accepted, and X goes to the directory question. X
  // brings no pause of its own: the 12 seconds checked below are used up by the version line, the
  // one refusal and the closing screen.
  BoardRun run("SA\rS\rX\r");
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitCompleted);
  // The question stands at row 10, column 5; the refusal at column 1 below it.
  EXPECT_TRUE(run.Showed(10, 5, "Start new FMS file listing or Add to existing FMS listing (S,A)? SA"));
  EXPECT_TRUE(run.Showed(11, 1, "You must enter either A or S."));
  EXPECT_TRUE(run.Showed(11, 5, "Scan the U)pload directory or the D)ownload<U,D>? X"));
  // 2 s version line + 5 s refusal + 5 s closing screen.
  EXPECT_NEAR(run.fake.clock.totalSlept(), 12.0, 0.1);
}

TEST(FlowTest, AnyModeButOneShowsTheBatchNoticeAndRunsTheSame) {
  for (const std::string mode : {"0", "batch", ""}) {
    BlankBoard board;
    // The mode is written into the board's configuration, so these values stand for a number other
    // than one, a word and an empty field.
    board.Write(40, mode);
    BoardRun run("S\rU\r");
    EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitCompleted) << mode;
    EXPECT_TRUE(run.Showed(12, 15, "Batch mode not currently supported!")) << mode;
    // With 2 s for the version line and 5 s for the closing screen, 12 s leaves 5 s for the
    // notice.
    EXPECT_NEAR(run.fake.clock.totalSlept(), 12.0, 0.1) << mode;
  }
}

TEST(FlowTest, CataloguesEveryOutcomeIntoTheMasterListing) {
  BlankBoard board;
  // NEW.ZIP: in no listing. UPL.ZIP: in the uploaded listing, description
  // taken over with P. OLD.ZIP: in the master listing, declined with N.
  // AGAIN.ZIP: in the master listing, listed again with Y.
  board.uploaded = RecordLine("UPL.ZIP", "100", "01-01-90", "Listed description here", "XX");
  // Both names get a record of the same name here, so each brings up the (Y,N) question. The
  // opposite answers below show that N adds nothing and Y adds a second record while the first
  // stays.
  board.master = RecordLine("OLD.ZIP", "10", "01-01-90", "old one", "UT") + RecordLine("AGAIN.ZIP", "10", "01-01-90", "again", "UT");
  board.Write();
  // The numbers are size, year, month and day: 1234, 1994, 3, 9 must come out as 1234 and 03-09-94
  // in the record, and the lower-case name in capitals.
  board.AddUpload("new.zip", 1234, 1994, 3, 9);
  board.AddUpload("upl.zip", 100, 2000, 1, 1);
  board.AddUpload("old.zip", 10, 1990, 1, 1);
  board.AddUpload("again.zip", 0, 2001, 12, 31);

  // Directory order differs between file systems: answer each screen by
  // the name it shows.
  class AnsweringKeys : public testing::ScreenAnsweringKeys {
   public:
    using ScreenAnsweringKeys::ScreenAnsweringKeys;

   private:
    // Types at most one answer a call, chosen from what the rows show; a screen that matches no
    // branch gets nothing typed.
    void Plan() override {
      const std::string prompt = Row(10) + Row(11) + Row(12) + Row(13) + Row(14) + Row(25);
      // The first question stays on the screen while the second is asked, so finding (S,A) alone
      // isn't enough: <U,D> must still be absent, or A would be typed into the directory question.
      if (prompt.find("(S,A)") != std::string::npos && prompt.find("<U,D>") == std::string::npos) return Type("A\r");
      if (prompt.find("<U,D>") != std::string::npos && Row(11).find("? ") != std::string::npos &&
          Row(11).find("<U,D>? U") == std::string::npos)
        return Type("U\r");
      if (Row(12).find("UPL.ZIP") != std::string::npos && Row(14).find("(P,A)") != std::string::npos) {
        // Remembered here as well, so that the code question knows the file even if no description
        // prompt has set the name. A name left from the file before would draw ut instead of a
        // bare Enter.
        current_ = "UPL.ZIP";
        return Type("p\r");
      }
      if (Row(12).find("OLD.ZIP") != std::string::npos && Row(14).find("(Y,N)") != std::string::npos) return Type("n\r");
      if (Row(12).find("AGAIN.ZIP") != std::string::npos && Row(14).find("(Y,N)") != std::string::npos) return Type("y\r");
      if (Row(13).rfind("    :", 0) == 0) {
        // The name stands in columns 5 to 16, padded with blanks to 12 characters, hence the
        // comparison by prefix. AGAIN.ZIP gets a bare Enter, which must be recorded as "No
        // description".
        current_ = Row(2).substr(4, 12);
        return Type(current_.rfind("NEW.ZIP", 0) == 0 ? "A new file\r" : "\r");
      }
      if (Row(25).find("What is the code for this file?") != std::string::npos) {
        // UPL.ZIP gets a bare Enter and must be recorded with MI, not with the XX of its uploaded
        // line.
        return Type(current_.rfind("UPL", 0) != 0 ? "ut\r" : "\r");
      }
    }
    std::string current_;
  };
  BoardRun run("");
  // The key source reads the run's console, so the run is built first with an empty script and the
  // source is put in afterwards, before Go.
  AnsweringKeys keys(run.fake.console);
  run.fake.console.io.keys = &keys;
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitCompleted);
  EXPECT_EQ(board.MasterBytes().substr(0, board.master.size()), board.master);
  // The records are looked up by content, not by position, since the order of the scan varies.
  // Four files less the declined one make the three lines counted at the end.
  std::string added = board.MasterBytes().substr(board.master.size());
  EXPECT_NE(added.find(RecordLine("NEW.ZIP", "1234", "03-09-94", "A new file", "UT")), std::string::npos) << added;
  EXPECT_NE(added.find(RecordLine("AGAIN.ZIP", "0", "12-31-01", "No description", "UT")), std::string::npos) << added;
  // P takes columns 34 to 73 of the uploaded line: the description field and nothing of its code.
  EXPECT_NE(added.find(RecordLine("UPL.ZIP", "100", "01-01-00", "Listed description here", "MI")), std::string::npos)
      << added;
  EXPECT_EQ(added.find("OLD.ZIP"), std::string::npos) << added;
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 3);
}

// Listings beyond the tables' 1,200 lines end the run, unless --no-limit
// reads them whole into the index; their names are found there as in the
// tables (the last uploaded line offers its description, the last master
// line asks whether to list again). --ext visits the other extensions in the
// same pass.
TEST(FlowTest, NoLimitReadsListingsOfAnyLengthAndExtScansEveryExtensionGiven) {
  struct Case {
    const char* name;
    bool noLimit;
    std::vector<std::string> extensions;
    int status;
    std::vector<std::string> added;  // the names of the records, in order
  };
  const Case cases[] = {
      {"the 1,200-line rule", false, {}, kExitFatal, {}},
      {"--no-limit", true, {}, kExitCompleted, {"NEW1.ZIP", "NEW2.ZIP", "UPL.ZIP"}},
      {"--no-limit --ext=TXT,ZIP", true, {"TXT", "ZIP"}, kExitCompleted,
       {"NEW1.ZIP", "NEW2.ZIP", "README.TXT", "UPL.ZIP"}},
  };
  for (const Case& c : cases) {
    testing::Board board;
    std::string filler;
    for (int i = 0; i < 1500; ++i) filler += testing::Board::Line(std::string("F").append(std::to_string(i)).append(".ZIP"), "      1  01-01-90  f");
    WriteFile(board.dir / "master.lst", filler + board.master);
    WriteFile(board.dir / "upload.lst", filler + board.uploaded);
    testing::BoardRun run(board, 'A');
    run.options.noLimit = c.noLimit;
    if (!c.extensions.empty()) run.options.extensions = c.extensions;
    EXPECT_EQ(run.Go(), c.status) << c.name;
    const std::string report = run.fake.report.str();
    if (c.status == kExitFatal) {
      EXPECT_EQ(report.rfind("\r\nSubscript out of range", 0), 0u) << c.name << report;
      // The line on stderr says the way past the limit.
      EXPECT_NE(run.failureLine.find("more than 1200 lines; taglis --no-limit reads a listing of any length"),
                std::string::npos)
          << run.failureLine;
    }
    const std::string master = board.MasterBytes();
    const std::string before = filler + board.master.substr(0, board.master.size() - 1);
    std::vector<std::string> added;
    if (master != filler + board.master && master.compare(0, before.size(), before) == 0)
      for (std::size_t at = before.size(), end; (end = master.find("\r\n", at)) != std::string::npos; at = end + 2)
        added.push_back(master.substr(at, master.substr(at, 12).find(' ')));
    EXPECT_EQ(added, c.added) << c.name;
    if (c.noLimit) {
      EXPECT_NE(master.find("Listed description here", before.size()), std::string::npos) << c.name;
    }
  }
}

TEST(FlowTest, TooManyCategoryCodesStopsTheRunWithoutARecord) {
  BlankBoard board;
  board.categories.clear();
  // The default categories were cleared first, so the file holds exactly these 225 codes, C0 to
  // C224.
  for (int i = 0; i < 225; ++i) board.categories += "x,C" + std::to_string(i) + ",y\r\n";
  board.Write();
  board.AddUpload("one.zip", 5, 1995, 5, 5);
  // The script ends after the description, with no category code: the run has to stop by itself
  // before it needs one.
  BoardRun run("S\rU\rdesc\r");
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitTooManyCategories);
  EXPECT_TRUE(run.Showed(12, 15, "Cannot handle so many category codes. Exiting program."));
  EXPECT_EQ(run.fake.Text(12, 17), "Thanks for using TAGLIS 2.0c");
  EXPECT_EQ(board.MasterBytes(), "");
}

// With --diz the description screen of an archive holding a FILE_ID.DIZ
// shows its lines and offers its description, already typed; a file that
// gives none shows why in those rows, nothing typed. Without --diz every
// file gets the screen of a run without it.
TEST(FlowTest, DizShowsTheArchiveLinesAndOffersItsDescription) {
  BlankBoard board;
  board.Write();
  const std::string diz = "\xDB\xDB\xDB\r\n  SUPER TETRIS v2.1\r\nThe falling-blocks game\r\n\x1B[1mwith sound\r\n";
  testing::WriteFile(board.dir / "up/tetris.zip", testing::WriteArchive(testing::WrittenFormat::Zip,
                                                                        {{"README", "r"}, {"file_id.diz", diz}}));
  board.AddUpload("plain.zip", 10, 1994, 3, 9);
  testing::WriteFile(board.dir / "up/readme.zip",
                     testing::WriteArchive(testing::WrittenFormat::Zip, {{"README", "no description here"}}));

  struct Seen {
    std::string rows6to11;
    std::string answerRow;
  };
  class AnsweringKeys : public testing::ScreenAnsweringKeys {
   public:
    AnsweringKeys(const Console& console, std::map<std::string, Seen>& seen)
        : ScreenAnsweringKeys(console), seen_(seen) {}

   private:
    void Plan() override {
      if (Row(10).find("(S,A)? ") != std::string::npos && Row(11).find("<U,D>") == std::string::npos)
        return Type("S\r");
      if (Row(11).find("<U,D>? ") != std::string::npos && Row(11).find("<U,D>? U") == std::string::npos)
        return Type("U\r");
      if (Row(13).rfind("    :", 0) == 0) {
        current_ = Row(2).substr(4, 12);
        Seen& seen = seen_[current_];
        for (int r = 6; r <= 11; ++r) seen.rows6to11 += Row(r) + "|";
        seen.answerRow = Row(13);
        return Type("\r");  // Enter takes what stands on the line
      }
      if (Row(25).find("What is the code for this file?") != std::string::npos) return Type("ga\r");
    }
    std::map<std::string, Seen>& seen_;
    std::string current_;
  };

  for (bool withDiz : {true, false}) {
    SCOPED_TRACE(withDiz ? "--diz" : "no option");
    board.Write();  // an empty master listing again
    std::map<std::string, Seen> seen;
    BoardRun run("");
    run.options.diz = withDiz;
    AnsweringKeys keys(run.fake.console, seen);
    run.fake.console.io.keys = &keys;
    EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitCompleted);

    auto row = [](const std::string& text) { return text + std::string(80 - text.size(), ' ') + "|"; };
    const std::string emptyRows = row("") + row("") + row("") + row("") + row("") + row("");
    EXPECT_EQ(seen["PLAIN.ZIP   "].answerRow, row("    :").substr(0, 80));
    EXPECT_EQ(seen["README.ZIP  "].answerRow, row("    :").substr(0, 80));
    if (withDiz) {
      EXPECT_EQ(seen["PLAIN.ZIP   "].rows6to11,
                row("     No description: archive not readable: Unrecognized archive format") + row("") + row("") +
                    row("") + row("") + row(""));
      EXPECT_EQ(seen["README.ZIP  "].rows6to11,
                row("     No description: no FILE_ID.DIZ") + row("") + row("") + row("") + row("") + row(""));
      EXPECT_EQ(seen["TETRIS.ZIP  "].rows6to11, row("     \xDB\xDB\xDB") + row("       SUPER TETRIS v2.1") +
                                                     row("     The falling-blocks game") + row("     with sound") +
                                                     row("") + row(""));
      EXPECT_EQ(seen["TETRIS.ZIP  "].answerRow, row("    :SUPER TETRIS v2.1 The falling-blocks").substr(0, 80));
    } else {
      EXPECT_EQ(seen["TETRIS.ZIP  "].rows6to11, emptyRows);
      EXPECT_EQ(seen["PLAIN.ZIP   "].rows6to11, emptyRows);
      EXPECT_EQ(seen["README.ZIP  "].rows6to11, emptyRows);
    }
    std::string master = board.MasterBytes();
    // The lines run on as one text, cut at a word to the board's 40 characters.
    EXPECT_NE(master.find(withDiz ? "SUPER TETRIS v2.1 The falling-blocks" + std::string(4, ' ') + "GA\r\n"
                                  : "No description"),
              std::string::npos)
        << master;
    EXPECT_NE(master.find(RecordLine("PLAIN.ZIP", "10", "03-09-94", "No description", "GA")), std::string::npos) << master;
  }
}

TEST(FlowTest, AMissingUploadedListingEndsTheRunThroughTheFatalReport) {
  BlankBoard board;
  board.Write();
  // The configuration still names the listing; removing it after Write makes opening it the step
  // that fails.
  std::remove((board.dir / "upload.lst").c_str());
  BoardRun run("");
  // With redirected input the fatal report must not wait for a key, so its "Hit any key" line has
  // to be absent.
  run.fake.console.io.inputRedirected = true;
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitFatal);
  std::string report = run.fake.report.str();
  // The comparison stops before the address, whose value is not checked.
  EXPECT_EQ(report.rfind("\r\nFile not found in module TAGLIS2C at address ", 0), 0u) << report;
  EXPECT_EQ(report.find("Hit any key"), std::string::npos);
}

TEST(FlowTest, TheBreakKeyAtAPromptEndsTheRunAndClosesTheMasterListing) {
  BlankBoard board;
  board.master = "KEEP\r\n";
  board.Write();
  // Byte 3 is Ctrl-C, typed at the directory question, after A has chosen to add to the listing.
  BoardRun run("A\r\x03");
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitBreak);
  EXPECT_TRUE(run.fake.renderer.left);
  EXPECT_EQ(board.MasterBytes(), "KEEP\r\n");
  // The break has its own exit status and must not go through the fatal report, whose message
  // contains these words.
  EXPECT_EQ(run.fake.report.str().find(" in module "), std::string::npos);
}

// A key source that delivers a stop signal after its script runs out.
class StoppingKeys : public testing::ScriptedKeySource {
 public:
  using ScriptedKeySource::ScriptedKeySource;
  Key NextKey() override {
    // Thrown from inside the wait for a key, the signal reaches the program at a known point: the
    // first prompt after the script is used up.
    if (remaining() == 0) throw StopSignal{15};
    return ScriptedKeySource::NextKey();
  }
};

TEST(FlowTest, AStopSignalKeepsEveryRecordWrittenSoFar) {
  BlankBoard board;
  board.Write();
  board.AddUpload("a.zip", 1, 1995, 5, 5);
  board.AddUpload("b.zip", 2, 1995, 5, 5);
  // One whole file, then the signal arrives at the next description.
  StoppingKeys keys("S\rU\rfirst\rUT\r");
  BoardRun run("");
  run.fake.console.io.keys = &keys;
  EXPECT_EQ(run.Go({board.dir / "taglis.cfg"}), kExitSignalBase + 15);
  std::string master = board.MasterBytes();
  // Either file may come first in the directory, so the checks are on one complete line and its
  // ending, not on a name. The ASSERT also keeps an empty listing from reaching the substr below,
  // where size() - 4 would wrap.
  ASSERT_EQ(std::count(master.begin(), master.end(), '\n'), 1) << master;
  EXPECT_EQ(master.substr(master.size() - 4), "UT\r\n");
  EXPECT_EQ(run.fake.report.str(), "");
}

}  // namespace
}  // namespace taglis
