// Whole runs over hostile files: binary garbage, NUL bytes, a 10 MB line and
// a 10 MB field, a listing of CRs alone, a category file of 10,000 codes,
// escape sequences in names, descriptions and codes. Each run either works
// as it should or ends with its clear message; it never crashes or hangs
// (the keys end with EndOfInput), and it writes nothing but its records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::Board;
using testing::BoardRun;
using testing::ReadFile;
using testing::WriteFile;

const std::string kSetupText =
    " 40 \r\nC:\\MASTER.LST\r\nC:\\UPLOAD.LST\r\n1\r\nC:\\DIR.CAT\r\nC:\\DOWN\\\r\nC:\\UP\\\r\n"
    "No description\r\nMI\r\nZIP\r\n";

// A literal's bytes, NULs included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

std::string Garbage(std::size_t size, unsigned seed, bool withCtrlZ) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    unsigned char b = static_cast<unsigned char>(random() & 0xFF);
    if (!withCtrlZ && b == 0x1A) b = 0x1B;
    c = static_cast<char>(b);
  }
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end + 2 - start));
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// Whole records of the run: 12-column name, size, date, a 40-column
// description and a code, then CR LF.
bool AreWholeRecords(const std::string& text, std::size_t count) {
  std::vector<std::string> lines = Lines(text);
  if (lines.size() != count || Joined(lines) != text) return false;
  for (const std::string& line : lines)
    if (line.size() < 73 + 2 || line.substr(12, 2) != "  " || line.substr(21, 2) != "  " || line[25] != '-')
      return false;
  return true;
}

// The master listing after a run: as it was, or with whole records where
// they belong (after S: records alone; after A: in front of the first
// Ctrl-Z, after a CR LF that ends an unended last line, with any hidden
// bytes behind the Ctrl-Z kept behind them).
bool IsOriginalWithRecords(const std::string& original, const std::string& after, char choice) {
  if (after == original) return true;
  if (choice == 'S') return AreWholeRecords(after, Lines(after).size());
  std::size_t z = original.find('\x1A');
  std::string head = original.substr(0, z);
  std::string tail = z == std::string::npos ? "" : original.substr(z);
  bool hidden = tail.find_first_not_of(std::string("\x1A\0", 2)) != std::string::npos;
  if (after.compare(0, head.size(), head) != 0) return false;
  std::string middle = after.substr(head.size());
  if (hidden) {
    if (middle.size() < tail.size() || middle.compare(middle.size() - tail.size(), tail.size(), tail) != 0)
      return false;
    middle.resize(middle.size() - tail.size());
  }
  if (!head.empty() && head.back() != '\r' && head.back() != '\n') {
    if (middle.rfind("\r\n", 0) != 0) return false;
    middle.erase(0, 2);
  }
  return AreWholeRecords(middle, Lines(middle).size());
}

struct Result {
  int status;
  std::string report;
  std::string master;
  bool othersUnchanged;
  std::vector<Screen> frames;
};

Result RunOver(const std::function<void(Board&)>& prepare, char choice) {
  Board board;
  WriteFile(board.dir / "TAGLIS.CFG", kSetupText);
  prepare(board);
  std::map<std::string, std::string> before = board.Contents();
  BoardRun run(board, std::string(1, choice) + "\rU\r");
  Result result;
  result.status = run.Go();
  result.report = run.fake.report.str();
  std::map<std::string, std::string> after = board.Contents();
  result.master = after["master.lst"];
  // "S", and adding in front of hidden lines, first copy the whole listing beside it.
  bool backupWhole = testing::TakeOutBackup(after, before["master.lst"]);
  after.erase("master.lst");
  before.erase("master.lst");
  result.othersUnchanged = backupWhole && after == before;
  result.frames = std::move(run.fake.renderer.frames);
  return result;
}

bool FatalWith(const Result& r, const std::string& message) {
  return r.status == kExitFatal && r.report.rfind("\r\n" + message + " in module TAGLIS2C at address ", 0) == 0;
}

// Garbage may end the run with any message of the table, or not at all.
bool CompletedOrClearMessage(const Result& r) {
  if (r.status == kExitCompleted || r.status == kExitTooManyCategories) return r.report.empty();
  if (r.status != kExitFatal) return false;
  std::size_t at = r.report.find(" in module TAGLIS2C at address ");
  if (r.report.rfind("\r\n", 0) != 0 || at == std::string::npos || at <= 2) return false;
  std::string message = r.report.substr(2, at - 2);
  return std::all_of(message.begin(), message.end(), [](char c) { return c >= ' ' && c < 0x7F; });
}

bool ShowedByte(const Result& r, char byte) {
  for (const Screen& s : r.frames)
    for (int row = 1; row <= 25; ++row)
      if (s.RowText(row).find(byte) != std::string::npos) return true;
  return false;
}

TEST(HostileInputTest, GarbageFilesEndWithAClearMessageOrWork) {
  long runs = 0;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    for (bool withCtrlZ : {false, true}) {
      const std::string junk = Garbage(16 * 1024, seed, withCtrlZ);
      const std::pair<const char*, std::function<void(Board&)>> files[] = {
          {"setup", [&](Board& b) { WriteFile(b.dir / "TAGLIS.CFG", junk); }},
          {"uploaded listing", [&](Board& b) { WriteFile(b.dir / "upload.lst", junk); }},
          {"master listing", [&](Board& b) { WriteFile(b.dir / "master.lst", junk); b.master = junk; }},
          {"category file", [&](Board& b) { WriteFile(b.dir / "dir.cat", junk); }},
      };
      for (const auto& [name, prepare] : files) {
        for (char choice : {'A', 'S'}) {
          ++runs;
          Result r = RunOver(prepare, choice);
          SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed) + (withCtrlZ ? " with Ctrl-Z " : " ") +
                       choice);
          EXPECT_TRUE(CompletedOrClearMessage(r)) << r.status << " " << r.report;
          EXPECT_TRUE(r.othersUnchanged);
          const std::string original = std::string(name) == "master listing" ? junk : Board().master;
          EXPECT_TRUE(IsOriginalWithRecords(original, r.master, choice)) << r.master;
        }
      }
    }
  }
  std::cout << "hostile garbage: " << runs << " runs\n";
}

TEST(HostileInputTest, NulBytesAreDroppedFromListingsAndCodes) {
  Result clean = RunOver([](Board&) {}, 'S');
  ASSERT_EQ(clean.status, kExitCompleted) << clean.report;
  Result r = RunOver(
      [](Board& b) {
        WriteFile(b.dir / "upload.lst",
                  Bytes("UPL\0.ZIP       ") + "    100  01-01-90  Listed description here\r\n");
        WriteFile(b.dir / "master.lst", Bytes("OLD.Z\0IP\0\0     ") + "     10  01-01-90  old\r\n");
        WriteFile(b.dir / "dir.cat", Bytes("1,U\0T,Utilities\r\n2,G\0A,Games\r\n"));
      },
      'S');
  EXPECT_EQ(r.status, kExitCompleted) << r.report;
  EXPECT_EQ(r.master, clean.master);  // UPL.ZIP taken over by P, OLD.ZIP declined by N, as without NULs
  EXPECT_TRUE(r.othersUnchanged);
}

TEST(HostileInputTest, TenMegabyteLineAndField) {
  const std::string big(10 * 1024 * 1024, 'x');
  Result line = RunOver(
      [&](Board& b) {
        std::string first = Board::Line("UPL.ZIP", "    100  01-01-90  Listed description here");
        first.resize(first.size() - 2);  // the line goes on for 10 MB before its CR LF
        WriteFile(b.dir / "upload.lst", first + big + "\r\n" + Board::Line("OTHER.ZIP", "      1  01-01-90  other"));
      },
      'S');
  EXPECT_EQ(line.status, kExitCompleted) << line.report;
  // The stored line keeps its first 83 characters; P takes columns 34 to 73.
  EXPECT_NE(line.master.find("UPL.ZIP     " + std::string("      100  ")), std::string::npos) << line.master;
  EXPECT_NE(line.master.find("Listed description here" + std::string(17, 'x') + "UT\r\n"), std::string::npos)
      << line.master;
  EXPECT_TRUE(AreWholeRecords(line.master, 3));
  EXPECT_TRUE(line.othersUnchanged);

  Result field = RunOver(
      [&](Board& b) { WriteFile(b.dir / "dir.cat", "1," + big + ",big\r\n1,UT,Utilities\r\n2,GA,Games\r\n"); }, 'S');
  EXPECT_EQ(field.status, kExitCompleted) << field.report;
  EXPECT_TRUE(AreWholeRecords(field.master, 3)) << field.master.size();
  EXPECT_TRUE(field.othersUnchanged);
}

TEST(HostileInputTest, ListingOfCarriageReturnsOnly) {
  // Each CR is an empty line: 1200 fit the table, the 1201st does not.
  Result fits = RunOver([](Board& b) { WriteFile(b.dir / "upload.lst", std::string(1200, '\r')); }, 'S');
  EXPECT_EQ(fits.status, kExitCompleted) << fits.report;
  EXPECT_TRUE(AreWholeRecords(fits.master, 3));
  for (char choice : {'A', 'S'}) {
    Result over = RunOver([](Board& b) { WriteFile(b.dir / "master.lst", std::string(1201, '\r')); }, choice);
    EXPECT_TRUE(FatalWith(over, "Subscript out of range")) << over.report;
    EXPECT_EQ(over.master, std::string(1201, '\r'));  // the listings load before the master is opened to write
    EXPECT_TRUE(over.othersUnchanged);
  }
}

TEST(HostileInputTest, TenThousandCategoryCodesStopAtThe225th) {
  std::string codes;
  for (int i = 0; i < 10000; ++i) codes += std::to_string(i) + ",C" + std::to_string(i) + ",code\r\n";
  Result r = RunOver([&](Board& b) { WriteFile(b.dir / "dir.cat", codes); }, 'S');
  EXPECT_EQ(r.status, kExitTooManyCategories) << r.report;
  EXPECT_EQ(r.master, "");
  EXPECT_TRUE(r.othersUnchanged);
  bool stopped = false;
  for (const Screen& s : r.frames)
    stopped = stopped || s.RowText(12).find("Cannot handle so many category codes. Exiting program.") != std::string::npos;
  EXPECT_TRUE(stopped);
}

TEST(HostileInputTest, EscapeSequencesStayBytesInCellsAndAsGivenInTheRecord) {
  const std::string escape = "\x1B[2J\x07";
  Result r = RunOver(
      [&](Board& b) {
        WriteFile(b.dir / "upload.lst", Board::Line("UPL.ZIP", "    100  01-01-90  " + escape + "Bell"));
        WriteFile(b.dir / "dir.cat", "1," + escape + ",clear\r\n1,UT,Utilities\r\n2,GA,Games\r\n");
        WriteFile(b.dir / ("up/esc" + escape + ".zip"), "x");  // no valid 8.3 name: never visited
      },
      'S');
  EXPECT_EQ(r.status, kExitCompleted) << r.report;
  EXPECT_TRUE(AreWholeRecords(r.master, 3));
  EXPECT_NE(r.master.find(escape + "Bell" + std::string(40 - 4 - escape.size(), ' ') + "UT\r\n"), std::string::npos)
      << r.master;
  EXPECT_EQ(std::count(r.master.begin(), r.master.end(), '\x1B'), 1);
  EXPECT_EQ(std::count(r.master.begin(), r.master.end(), '\x07'), 1);
  EXPECT_TRUE(ShowedByte(r, '\x1B'));  // a cell holds the byte; the renderer shows its glyph
  EXPECT_TRUE(ShowedByte(r, '\x07'));
  EXPECT_TRUE(r.othersUnchanged);
}

}  // namespace
}  // namespace taglis
