// Texts from outside (names in the scan directory, listing lines, the
// command line) reach every output of the program as safe text: the batch
// report, the log, stderr and the check's report are well-formed UTF-8 with
// no control a terminal acts on (C0 but the line feed, DEL, C1 raw or in
// UTF-8), each file gets exactly its lines, and CP437 bytes read back as
// their letters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/board_check.h"
#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::ReadFile;
using testing::WriteFile;

// The first fault of `text` as a terminal would meet it, or "" when none.
std::string UnsafeAt(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::string where = " at byte " + std::to_string(at);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\n') || lead == 0x7F) return "control byte" + where;
      ++at;
      continue;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return "not UTF-8" + where;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return "not UTF-8" + where;
      code = (code << 6) | (next & 0x3F);
    }
    if (code >= 0x80 && code <= 0x9F) return "a C1 control" + where;
    at += length;
  }
  return "";
}

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The hostile texts: C1 raw (CSI as one byte), C1 in UTF-8, OSC ending in
// BEL (sets a terminal's title), DCS ending in ST, a line feed.
const std::string kC1Raw = "\x9B" "2J";
const std::string kC1Utf8 = "\xC2\x9B" "2J";
const std::string kOsc = "\x1B]0;PWNED\x07";
const std::string kDcs = "\x1BP1$r\x1B\\";
const std::string kForgedLine = "x\nadded FAKE.ZIP UT forged";

// A board whose every way in carries the hostile texts.
void WriteHostileBoard(const Board& board) {
  board.WriteSetup();
  WriteFile(board.dir / "upload.lst",
            Board::Line("UPL.ZIP", "    100  01-01-90  " + kOsc + kC1Raw + kC1Utf8 + kDcs) +
                Board::Line("OTHER.ZIP", "      1  01-01-90  other"));
  WriteFile(board.dir / "master.lst", Board::Line("OLD.ZIP", "     10  01-01-90  old") +
                                          Board::Line(kOsc + ".ZIP", "     10  01-01-90  named by OSC"));
  WriteFile(board.dir / ("up/" + kC1Raw + ".zip"), "C1 raw, an 8.3 name");
  WriteFile(board.dir / ("up/" + kC1Utf8 + ".zip"), "C1 in UTF-8, an 8.3 name");
  WriteFile(board.dir / ("up/" + kForgedLine + ".zip"), "a line feed");
  WriteFile(board.dir / ("up/" + kOsc + "title.zip"), "OSC");
  WriteFile(board.dir / ("up/caf\x82.zip"), "CP437 e acute");
}

TEST(HostileTextTest, EveryOutputIsSafeUtf8AndEachFileGetsItsOwnLines) {
  Board board;
  WriteHostileBoard(board);
  Options options;
  options.logFile = board.dir / "taglis.log";
  BatchBoardRun run(board, options);
  ASSERT_EQ(run.Go(), kExitUploadsWait) << run.err.str();  // the names passed over wait for the sysop
  const std::string report = run.out.str();
  const std::string log = ReadFile(*options.logFile);
  // 9 files, a line each, and the summary; the log has no line for OLD.ZIP.
  EXPECT_EQ(LineCount(report), 10u) << report;
  EXPECT_EQ(LineCount(log), 9u) << log;
  EXPECT_EQ(report.find("\nadded FAKE.ZIP"), std::string::npos) << report;
  for (const std::string* text : {&report, &log}) {
    EXPECT_EQ(UnsafeAt(*text), "") << *text;
    EXPECT_EQ(text->find("\n\xC2\x9B"), std::string::npos);
  }
  // CP437 bytes read back as their letters, in the report and the log; the
  // listing keeps the byte.
  EXPECT_NE(report.find("added CAFé.ZIP UT No description\n"), std::string::npos) << report;
  EXPECT_NE(log.find(" added CAFé.ZIP "), std::string::npos) << log;
  EXPECT_NE(ReadFile(board.dir / "master.lst").find("CAF\x82.ZIP    "), std::string::npos);
  // The log shows control bytes as \xNN; 0x9B is CP437's ¢.
  EXPECT_NE(log.find(" added UPL.ZIP           100  "), std::string::npos) << log;
  EXPECT_NE(log.find("\\x1B]0;PWNED\\x07¢2J┬¢2J\\x1BP1$r\\x1B\\"), std::string::npos) << log;
  EXPECT_NE(log.find(" skipped x\\x0Aadded FAKE.ZIP UT forged.zip not an 8.3 name\n"), std::string::npos) << log;

  // stderr: a code from the command line that is in no category file.
  Board refused;
  refused.WriteSetup();
  Options hostileCode;
  hostileCode.category = kOsc + kC1Raw + kC1Utf8 + "\n";
  BatchBoardRun failing(refused, hostileCode);
  EXPECT_EQ(failing.Go(), kExitFatal);
  EXPECT_EQ(UnsafeAt(failing.err.str()), "") << failing.err.str();
  EXPECT_EQ(LineCount(failing.err.str()), 1u) << failing.err.str();
  EXPECT_NE(failing.err.str().find("no category code \\x1B]0;PWNED\\x07\\x9B2J\\xC2\\x9B2J\\x0A in it"),
            std::string::npos)
      << failing.err.str();

  // The check's report over the same board.
  RealFileSystem fs;
  const std::string checked = FormatFindings(CheckBoard(fs, board.Drive(), "C:\\TAGLIS.CFG"));
  EXPECT_EQ(UnsafeAt(checked), "") << checked;
  EXPECT_NE(checked.find("its name \"\\x1B]0;PWNED\\x07.Z\" (columns 1-12)"), std::string::npos) << checked;
  EXPECT_NE(checked.find("\"x\\x0Aadded FAKE.ZIP UT forged.zip\""), std::string::npos) << checked;
  // Every line but the closing count is a finding that names its file.
  const std::size_t last = checked.rfind('\n', checked.size() - 2) + 1;
  for (std::size_t at = 0; at < last; at = checked.find('\n', at) + 1)
    EXPECT_EQ(checked.compare(at, 3, "C:\\"), 0) << "a line that no finding starts: " << checked.substr(at, 60);
}

}  // namespace
}  // namespace taglis
