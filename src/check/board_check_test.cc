/*
 * Plants faults in a small board, puts it through CheckBoard and compares the findings, the report
 * and the exit status with what is expected. Board holds the files of a clean board as strings; a
 * row of kFaults alters a fresh copy, and Check builds that in a memory file system. The same rows
 * run again on file systems that count changes or hand out a few bytes per read, so a new row is
 * tested there as well. The last tests work on real files, a copy of the demo board, where
 * snapshots and peak memory are compared.
 */
#include "check/board_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_facts.h"
#include "listings/listing_record.h"
#include "support/memory_file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

// A listing line as BuildListingRecord lays it out, with its CR LF. With the default length it has
// 76 characters: 33 columns of name, size and date, 40 of description, 3 of category code. Another
// `length` or a code of another size changes the total, which is how the rows below make odd
// records.
std::string Record(const std::string& name, const std::string& code = "UTL", double size = 12345,
                   int length = 40) {
  FileFacts facts;
  // Pads before cutting, so the name fills twelve columns whatever its length: "A.ZIP" gets seven
  // blanks, and a name over twelve characters loses its end.
  facts.name = (name + std::string(12, ' ')).substr(0, 12);
  facts.size = size;
  facts.dateText = "03-15-90";
  return BuildListingRecord(facts, "A file", code, static_cast<std::int16_t>(length)) + "\r\n";
}

// Values go in as they are, without quotes, so a comma within a value reaches the check as a field
// separator. A row that wants a quoted value has to bring its own quotes.
std::string SetupText(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += value + "\r\n";
  return text;
}

const std::vector<std::string> kCleanSetup = {" 40 ",  "MASTER.LST",     "UPLOADS.LST", "1",   "DIR.CAT",
                                              "DL\\",  "UP\\",           "No description", "NEW", "ZIP"};

// A small board that checks clean: files at the file system's root.
struct Board {
  // The files agree with one another, and a change to one may need a change to another. The record
  // width is the setup's 40, the codes NEW and UTL stand in DIR.CAT, each name in MASTER.LST has
  // its file under DL, and the downloads differ in their bytes, so none counts as a second copy of
  // another.
  std::map<std::string, std::string> files = {
      {"TAGLIS.CFG", SetupText(kCleanSetup)},
      {"DIR.CAT", "1,NEW,\"New uploads\"\r\n2,UTL,\"Utilities\"\r\n3,GAM,\"Games\"\r\n"},
      {"MASTER.LST", Record("A.ZIP") + Record("B.ZIP") + Record("D.ZIP")},
      {"UPLOADS.LST", Record("C.ZIP")},
      {"DL/A.ZIP", "a"},
      {"DL/B.ZIP", "b"},
      {"DL/D.ZIP", "d"},
      {"UP/C.ZIP", "c"},
  };
  std::vector<std::string> directories = {"DL", "UP"};
  // What the check sees as environment variables. Empty by default, so a drive letter in a path
  // has no TAGLIS_DRIVE_ variable unless a row sets one.
  std::map<std::string, std::string> environment;

  // `line` counts from 1, as the findings do. The file is written anew from kCleanSetup, so a
  // second call on the same board undoes the first, as well as other changes made to TAGLIS.CFG
  // before.
  void SetupValue(int line, const std::string& value) {
    std::vector<std::string> values = kCleanSetup;
    values[static_cast<std::size_t>(line - 1)] = value;
    files["TAGLIS.CFG"] = SetupText(values);
  }
  void Build(MemoryFileSystem& fs) const {
    for (const std::string& d : directories) fs.AddDirectory(d);
    for (const auto& [path, bytes] : files) fs.AddFile(path, bytes);
  }
  // The lookup holds its own copy of the map, so it stays valid after the board is gone and does
  // not see later changes to `environment`.
  EnvironmentLookup Env() const {
    return [env = environment](const std::string& name) -> std::optional<std::string> {
      auto at = env.find(name);
      if (at == env.end()) return std::nullopt;
      return at->second;
    };
  }
};

std::vector<Finding> Check(const Board& board, FileSystem* fs = nullptr) {
  MemoryFileSystem memory;
  board.Build(memory);
  return CheckBoard(fs ? *fs : memory, board.Env(), "TAGLIS.CFG");
}

std::string Listed(const std::vector<Finding>& findings) { return FormatFindings(findings); }

// The ground the fault rows stand on: they count findings exactly, so a finding on the untouched
// board would put their counts out.
TEST(BoardCheckTest, CleanBoardHasNoFinding) {
  std::vector<Finding> findings = Check(Board{});
  EXPECT_TRUE(findings.empty()) << Listed(findings);
  EXPECT_EQ(FormatFindings(findings), "no errors, no notes\n");
  EXPECT_EQ(CheckExitStatus(findings), 0);
}

// One row: a change to the clean board and the finding it has to give. `findings` is the exact
// total, so a fault that sets off a second finding has to say 2, and a stray one fails the row.
// With 0 the level, file, line and words are not looked at; such rows stand just inside a limit.
struct FaultCase {
  const char* what;
  std::function<void(Board&)> fault;
  FindingLevel level;
  const char* file;
  long line;
  const char* words;       // a part of the finding's text
  std::size_t findings;    // how many findings the board gives in all
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Turns CR LF into LF alone, as an editor on Linux would save the file; a CR anywhere else in the
// text goes too.
std::string WithoutCR(std::string text) {
  std::erase(text, '\r');
  return text;
}

const FindingLevel E = FindingLevel::Error;
const FindingLevel N = FindingLevel::Note;

// Rows follow the order in which the check reads the files. Where text follows a Ctrl-Z the
// literal is split, "\x1A" "4,PRG", because a hex escape takes in all the hex digits after it and
// would swallow the 4. The row that counts hidden bytes expects 76 for a whole record: its blanks
// count, its CR LF does not.
const FaultCase kFaults[] = {
    // every text file's bytes
    {"setup saved with LF line ends", [](Board& b) { b.files["TAGLIS.CFG"] = WithoutCR(b.files["TAGLIS.CFG"]); },
     E, "TAGLIS.CFG", 1, "10 lines end in LF alone", 2},
    {"NUL in the setup file", [](Board& b) { b.SetupValue(4, std::string("1\0", 2)); },
     N, "TAGLIS.CFG", 4, "1 NUL byte in the text: a run drops them", 1},
    {"text behind a Ctrl-Z in the setup file", [](Board& b) { b.files["TAGLIS.CFG"] += "\x1Aold values\r\n"; },
     N, "TAGLIS.CFG", 11, "of text stand behind it", 1},
    {"category file saved with LF line ends", [](Board& b) { b.files["DIR.CAT"] = WithoutCR(b.files["DIR.CAT"]); },
     E, "DIR.CAT", 1, "3 lines end in LF alone", 2},
    {"master listing saved with LF line ends",
     [](Board& b) { b.files["MASTER.LST"] = WithoutCR(b.files["MASTER.LST"]); },
     E, "MASTER.LST", 1, "the listing as one long line", 1},
    {"one listing line ending in LF alone", [](Board& b) {
       // With its CR gone, the second line runs on to the CR LF of D.ZIP's record. Read as a run
       // reads it, it holds 76 characters, the LF and 76 more, 153 in all.
       b.files["MASTER.LST"] = Record("A.ZIP") + WithoutCR(Record("B.ZIP")) + Record("D.ZIP");
     },
     E, "MASTER.LST", 2, "1 line ends in LF alone, as a Linux editor saves them: a run ends a line only at CR LF, "
                         "so it reads each such line together with the next one as one line", 2},
    {"NUL in a listing line", [](Board& b) { b.files["MASTER.LST"].insert(2, 1, '\0'); },
     E, "MASTER.LST", 1, "RBBS reads each as a character", 1},
    {"a record hidden behind a Ctrl-Z, counted with its blanks",
     [](Board& b) { b.files["MASTER.LST"] = Record("A.ZIP") + Record("D.ZIP") + "\x1A" + Record("B.ZIP"); },
     E, "MASTER.LST", 3, "and 76 bytes of text stand behind it", 1},
    {"lines hidden behind a Ctrl-Z in the master listing",
     [](Board& b) { b.files["MASTER.LST"] = Record("A.ZIP") + "\x1A" + Record("B.ZIP") + Record("D.ZIP"); },
     E, "MASTER.LST", 2, "the duplicate check never sees the names behind it", 1},
    {"codes hidden behind a Ctrl-Z", [](Board& b) { b.files["DIR.CAT"] += "\x1A" "4,PRG,\"Programs\"\r\n"; },
     E, "DIR.CAT", 4, "the codes behind it are never shown", 1},
    // the setup file
    {"setup file missing", [](Board& b) { b.files.erase("TAGLIS.CFG"); },
     E, "TAGLIS.CFG", 0, "does not exist (looked for at TAGLIS.CFG): a run would ask the ten setup questions", 1},
    {"nine values", [](Board& b) { b.files["TAGLIS.CFG"] = SetupText({kCleanSetup.begin(), kCleanSetup.end() - 1}); },
     E, "TAGLIS.CFG", 0, "holds only 9 of its ten values: a run would stop with \"Input past end of file\"", 1},
    {"a comma splits a value", [](Board& b) { b.SetupValue(8, "New, not described"); },
     E, "TAGLIS.CFG", 8, "a comma outside double quotes splits this value in two", 2},
    {"a value quoted with its comma reads back whole", [](Board& b) { b.SetupValue(8, "\"New, undescribed\""); },
     E, "", 0, "", 0},
    {"length outside 40-46", [](Board& b) {
       // The listings have to follow the new length: records still 40 wide would disagree with the
       // setup and add a finding of their own. The uploads listing is emptied for the same reason.
       b.SetupValue(1, " 35 ");
       b.files["MASTER.LST"] = Record("A.ZIP", "UTL", 1, 35) + Record("B.ZIP", "UTL", 1, 35);
       b.files["UPLOADS.LST"] = "";
     },
     N, "TAGLIS.CFG", 1, "the maximum description length is 35, outside 40 to 46", 1},
    {"negative length", [](Board& b) { b.SetupValue(1, "-2"); },
     E, "TAGLIS.CFG", 1, "the maximum description length is -2: a run writes every record with an empty", 1},
    {"length too large for a run", [](Board& b) { b.SetupValue(1, "40000"); },
     E, "TAGLIS.CFG", 1, "\"Overflow\"", 1},
    {"download directory without its separator", [](Board& b) { b.SetupValue(6, "DL"); },
     E, "TAGLIS.CFG", 6, "\"DL\" does not end with \\ or /: the scan would look for \"DL*.ZIP\" in the current directory",
     1},
    {"upload directory with a drive and without its separator", [](Board& b) {
       // The drive is mapped, so the missing separator is the one fault left. The value is parted
       // at its last separator, which leaves "UP" as the start of a file name and "C:\" as the
       // directory.
       b.SetupValue(7, "C:\\UP");
       b.environment["TAGLIS_DRIVE_C"] = "/";
     },
     E, "TAGLIS.CFG", 7, "the scan would look for \"UP*.ZIP\" in \"C:\\\"", 1},
    {"upload directory missing", [](Board& b) { b.SetupValue(7, "NOPE\\"); },
     E, "NOPE\\", 0, "does not exist (looked for at NOPE/): an interactive run that scans it finds no file, a batch run stops", 1},
    {"drive letter without its variable", [](Board& b) { b.SetupValue(7, "C:\\BBS\\UP\\"); },
     E, "C:\\BBS\\UP\\", 0, "looked for at /BBS/UP/; TAGLIS_DRIVE_C is not set, so the drive letter was dropped",
     1},
    {"drive letter with its variable", [](Board& b) {
       b.SetupValue(7, "C:\\");
       b.environment["TAGLIS_DRIVE_C"] = "/UP";
     },
     E, "", 0, "", 0},
    {"listing path missing", [](Board& b) { b.files.erase("UPLOADS.LST"); },
     E, "UPLOADS.LST", 0, "cannot be read (File not found, looked for at UPLOADS.LST): a run would stop with "
                          "\"File not found\" before its first question", 1},
    {"default category no code", [](Board& b) { b.SetupValue(9, "XYZ"); },
     E, "TAGLIS.CFG", 9, "the default category \"XYZ\" is no code of \"DIR.CAT\"", 1},
    {"default category in other letter case", [](Board& b) { b.SetupValue(9, "new"); },
     E, "TAGLIS.CFG", 9, "(\"NEW\" is; the letter case differs)", 1},
    {"extension with a dot", [](Board& b) { b.SetupValue(10, ".ZIP"); },
     E, "TAGLIS.CFG", 10, "holds a dot: the scan pattern *..ZIP finds no file", 1},
    // the listings
    {"1201 lines", [](Board& b) { b.files["UPLOADS.LST"] = Repeat(Record("C.ZIP"), 1201); },
     E, "UPLOADS.LST", 1201, "holds 1201 lines, and a run takes 1200 at most: the interactive run would stop with "
                             "\"Subscript out of range\" here", 1},
    {"1200 lines load whole", [](Board& b) { b.files["UPLOADS.LST"] = Repeat(Record("C.ZIP"), 1200); },
     E, "", 0, "", 0},
    // A master record of another length that a batch run writes (with a
    // warning) is a note: the check's status stays 0 after such a run.
    {"a two-letter code", [](Board& b) { b.files["MASTER.LST"] = Record("A.ZIP") + Record("B.ZIP", "UT") + Record("D.ZIP"); },
     N, "MASTER.LST", 2, "is 75 characters long (its category code \"UT\" is 2 characters, the others' 3): RBBS reads "
                         "the listing as fixed-length records of 76 characters", 2},
    // ... and UT is no code of the category file (the second finding).
    {"a code not in the category file",
     [](Board& b) { b.files["MASTER.LST"] = Record("A.ZIP") + Record("B.ZIP", "XYZ") + Record("D.ZIP", "XYZ"); },
     N, "MASTER.LST", 2, "the category code \"XYZ\" (2 records) is no code of \"DIR.CAT\": RBBS files them under no "
                         "category", 1},
    {"a size of 10,000,000 bytes", [](Board& b) {
       // Eight digits make the record two characters longer, 78 for 76, so the later fields move
       // to the right on this line.
       b.files["MASTER.LST"] = Record("A.ZIP") + Record("B.ZIP", "UTL", 12345678) + Record("D.ZIP");
     },
     N, "MASTER.LST", 2, "is 78 characters long (its size of 10,000,000 bytes or more", 1},
    {"a master line of another length that is no record", [](Board& b) {
       // Twelve columns of name and twenty characters of text make the 32 the finding reports. The
       // name still reads as B.ZIP, so it is not missed in the download directory.
       b.files["MASTER.LST"] = Record("A.ZIP") + "B.ZIP       a line typed by hand\r\n" + Record("D.ZIP");
     },
     E, "MASTER.LST", 2, "is 32 characters long: RBBS reads the listing as fixed-length records of 76", 1},
    // ... and its date and description do not stand in their columns (the second finding).
    {"an uploads line of another length", [](Board& b) {
       // The same oversized record is a note in the master listing but an error here.
       b.files["UPLOADS.LST"] = Record("C.ZIP") + Record("E.ZIP", "UTL", 12345678) + Record("F.ZIP");
     },
     E, "UPLOADS.LST", 2, "is 78 characters long (its size of 10,000,000 bytes or more", 2},
    // Taken over with "P", the description is cut at the field's end, in a
    // word, and the record's code follows the cut word at once.
    {"an uploads description that runs on past its field", [](Board& b) {
       // The text is 43 characters long, so the line has 33 + 43 = 76, the length of a proper
       // record, and a check of lengths alone would pass it. Its first 40 characters end in
       // "versio"; the last three, "n 2", stand in columns 74 to 76, where the code belongs.
       b.files["UPLOADS.LST"] = Record("C.ZIP") + Record("E.ZIP").substr(0, 33) +
                                "Network tools for the RBBS sysop: version 2\r\n" + Record("F.ZIP");
     },
     N, "UPLOADS.LST", 2, "its description runs on past column 73, the end of its field (\"...RBBS sysop: versio\", then "
                          "\"n 2\"): a description taken over from it (\"P\") is cut there", 1},
    {"an uploads line whose date is not in its columns", [](Board& b) {
       // Again 76 characters in all, with the description in column 34 and the code in column 74
       // as they should be. Only the size and the date are out of place: the date starts in column
       // 23.
       b.files["UPLOADS.LST"] = Record("C.ZIP") + "E.ZIP           12345 03-15-90   A file" + std::string(34, ' ') +
                                "UTL\r\n" + Record("F.ZIP");
     },
     N, "UPLOADS.LST", 2, "its fields do not stand in their columns (column 23 holds \"0\", where a blank parts two "
                          "fields)", 1},
    {"an uploads description that fills its field exactly", [](Board& b) {
       // The other side of the overrun above: 40 characters fill columns 34 to 73 to the last, the
       // code follows with no blank between, and that is no fault.
       b.files["UPLOADS.LST"] = Record("C.ZIP") + Record("E.ZIP").substr(0, 33) +
                                "A description of exactly forty letters..UTL\r\n";
     },
     E, "", 0, "", 0},
    {"an empty line", [](Board& b) { b.files["MASTER.LST"] = Record("A.ZIP") + "\r\n" + Record("B.ZIP") + Record("D.ZIP"); },
     E, "MASTER.LST", 2, "is empty: RBBS reads the listing as fixed-length records", 1},
    {"records of another description width", [](Board& b) {
       b.files["MASTER.LST"] = Record("A.ZIP", "UTL", 1, 44) + Record("B.ZIP", "UTL", 1, 44) + Record("D.ZIP", "UTL", 1, 44);
     },
     E, "MASTER.LST", 0, "its records hold descriptions 44 characters wide (the category code starts in column 78), "
                         "but the setup's maximum length is 40", 1},
    {"a name that is no 8.3 name", [](Board& b) { b.files["MASTER.LST"] += Record("A B.ZIP"); },
     E, "MASTER.LST", 4, "its name \"A B.ZIP\" (columns 1-12) is not an 8.3 name", 1},
    {"a name listed twice", [](Board& b) { b.files["MASTER.LST"] += Record("B.ZIP"); },
     N, "MASTER.LST", 4, "\"B.ZIP\" is listed again (first on line 2)", 1},
    // the category file
    {"a last record of two fields", [](Board& b) { b.files["DIR.CAT"] += "4,PRG\r\n"; },
     E, "DIR.CAT", 4, "has 2 fields, and a record has three (number, code, description): a run would stop with "
                      "\"Input past end of file\" at the first category screen", 1},
    {"a record of two fields within the file", [](Board& b) { b.files["DIR.CAT"] = "1,NEW\r\n2,UTL,\"x\"\r\n3,GAM,\"y\"\r\n"; },
     E, "DIR.CAT", 1, "every later record is shifted", 2},
    {"an empty line at the end", [](Board& b) { b.files["DIR.CAT"] += "\r\n"; },
     E, "DIR.CAT", 4, "an empty line at its end: a run reads it as one more record and stops with \"Input past end "
                      "of file\" at the first category screen", 1},
    {"225 codes", [](Board& b) {
       // The clean file has three codes, so counting from 4 to 225 brings it to 225. The numbers
       // serve as codes because they are all different and at most three characters long, which
       // keeps other findings away.
       for (int i = 4; i <= 225; ++i) b.files["DIR.CAT"] += std::to_string(i) + "," + std::to_string(i) + ",\"x\"\r\n";
     },
     E, "DIR.CAT", 225, "holds 225 codes, and the screen has room for 224", 1},
    {"224 codes fit", [](Board& b) {
       // One code fewer than the row above: exactly full is still allowed.
       for (int i = 4; i <= 224; ++i) b.files["DIR.CAT"] += std::to_string(i) + "," + std::to_string(i) + ",\"x\"\r\n";
     },
     E, "", 0, "", 0},
    {"a code of four characters", [](Board& b) { b.files["DIR.CAT"] += "4,PROG,\"Programs\"\r\n"; },
     E, "DIR.CAT", 4, "the code \"PROG\" is 4 characters, and RBBS's code column is three wide", 1},
    {"a long code is shown cut", [](Board& b) { b.files["DIR.CAT"] += "4," + std::string(50, 'C') + ",\"x\"\r\n"; },
     E, "DIR.CAT", 4, "the code \"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC\"... is 50 characters", 1},
    {"a quoted field of codes, the default one of them", [](Board& b) {
       // One quoted field may hold several codes parted by commas. The default GB is the second of
       // them, so it is found only if the field is split and the blank before it dropped.
       b.files["DIR.CAT"] += "4,\"GA, GB\",\"Games\"\r\n";
       b.SetupValue(9, "GB");
     },
     E, "", 0, "", 0},
    {"a long code within a quoted field", [](Board& b) { b.files["DIR.CAT"] += "4,\"GA,PROG\",\"x\"\r\n"; },
     E, "DIR.CAT", 4, "the code \"PROG\" is 4 characters", 1},
    {"a code given twice", [](Board& b) { b.files["DIR.CAT"] += "4,UTL,\"More utilities\"\r\n"; },
     N, "DIR.CAT", 4, "the code \"UTL\" is given again (first in record 2)", 1},
    {"category file missing", [](Board& b) { b.files.erase("DIR.CAT"); },
     E, "DIR.CAT", 0, "a run would stop with \"File not found\" at the first category screen", 1},
    // the scan directories
    {"a name that is no 8.3 name in a scan directory", [](Board& b) { b.files["UP/long name.zip"] = "x"; },
     N, "UP\\", 0, "\"long name.zip\" is not an 8.3 name: a run passes over it", 1},
    {"names differing only in letter case", [](Board& b) { b.files["UP/c.zip"] = "x"; },
     N, "UP\\", 0, "\"c.zip\" differs from another file's name only in letter case", 1},
    {"a listed file gone from the download directory", [](Board& b) { b.files.erase("DL/B.ZIP"); },
     N, "MASTER.LST", 2, "\"B.ZIP\" is listed but no longer in the download directory \"DL\\\"", 1},
    {"download directory missing", [](Board& b) {
       // The directory and the files below it both have to go. There is one finding and not one
       // more for each listed name, because CheckBoard compares the master listing with the
       // download directory only when that directory could be scanned.
       b.directories = {"UP"};
       for (const char* f : {"DL/A.ZIP", "DL/B.ZIP", "DL/D.ZIP"}) b.files.erase(f);
     },
     E, "DL\\", 0, "does not exist", 1},
    {"one upload under two names in the download directory", [](Board& b) { b.files["DL/B2.ZIP"] = "b"; },
     N, "DL\\", 0, "\"B.ZIP\", \"B2.ZIP\" hold the same bytes: one upload kept under 2 names", 1},
    {"files of one size with other bytes in the download directory", [](Board& b) { b.files["DL/E.ZIP"] = "e"; },
     N, "", 0, "", 0},
};

TEST(BoardCheckTest, EachFaultGivesItsFinding) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.what);
    Board board;
    c.fault(board);
    std::vector<Finding> findings = Check(board);
    std::string report = FormatFindings(findings);
    // The count is checked apart from the search below, which is content with one match and would
    // not notice extra findings.
    EXPECT_EQ(findings.size(), c.findings) << report;
    if (c.findings == 0) continue;
    bool found = false;
    // `words` need only be a part of the text, but level, file and line have to match exactly and
    // in the same finding.
    for (const Finding& f : findings)
      found = found || (f.level == c.level && f.file == c.file && f.line == c.line &&
                        f.text.find(c.words) != std::string::npos);
    EXPECT_TRUE(found) << report;
    // The status depends on all the findings, so a row marked as a note also claims that none of
    // its other findings is an error.
    EXPECT_EQ(CheckExitStatus(findings), c.level == FindingLevel::Error ? 1 : 0) << report;
  }
}

// A scan directory that cannot be listed is an error, not an empty directory.
class UnlistableDirectory : public MemoryFileSystem {
 public:
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    // Tests for a path that begins with "UP", so the form with a separator at its end is caught as
    // well. The failure goes back as a negative errno value, and the check words EACCES as
    // "Path/File access error".
    if (path.rfind("UP", 0) == 0) return -EACCES;
    return MemoryFileSystem::ListDirectory(path, names);
  }
};

TEST(BoardCheckTest, UnlistableScanDirectoryIsAnError) {
  UnlistableDirectory fs;
  Board{}.Build(fs);
  std::vector<Finding> findings = CheckBoard(fs, Board{}.Env(), "TAGLIS.CFG");
  ASSERT_EQ(findings.size(), 1u) << FormatFindings(findings);
  EXPECT_EQ(findings[0].file, "UP\\");
  EXPECT_EQ(findings[0].text, "cannot be listed (Path/File access error): a run that scans it would stop with "
                              "\"Path/File access error\"");
}

TEST(BoardCheckTest, ManyFaultsOfOneKindAreSummedUp) {
  Board board;
  // Twenty lines: 3 to 10 are 75 characters long because of the two-letter code, the other twelve
  // are 76, which makes 76 the usual length. The first five odd lines, 3 to 7, are named one by
  // one and the remaining 8 - 5 = 3 share the last finding, six in all. The repeated name and the
  // unknown code add nothing, as those are faults of the master listing alone.
  board.files["UPLOADS.LST"] = Record("C.ZIP") + Record("C.ZIP") + Repeat(Record("C.ZIP", "UT"), 8);
  board.files["UPLOADS.LST"] += Repeat(Record("C.ZIP"), 10);
  std::vector<Finding> findings = Check(board);
  ASSERT_EQ(findings.size(), 6u) << FormatFindings(findings);
  EXPECT_EQ(findings[0].line, 3);
  EXPECT_EQ(findings[4].line, 7);
  EXPECT_EQ(findings[5], (Finding{FindingLevel::Error, "UPLOADS.LST", 0, "and 3 more lines of another length"}));
}

TEST(BoardCheckTest, ReportPutsErrorsFirstAndCounts) {
  // The note comes first here, so the report has to move it behind the errors; the two errors keep
  // the order they came in.
  std::vector<Finding> findings = {{FindingLevel::Note, "DIR.CAT", 4, "the code \"UTL\" is given again"},
                                   {FindingLevel::Error, "TAGLIS.CFG", 6, "the download directory ..."},
                                   {FindingLevel::Error, "DL\\", 0, "does not exist"}};
  EXPECT_EQ(FormatFindings(findings),
            "TAGLIS.CFG: line 6: error: the download directory ...\n"
            "DL\\: error: does not exist\n"
            "DIR.CAT: line 4: note: the code \"UTL\" is given again\n"
            "2 errors, 1 note\n");
  EXPECT_EQ(CheckExitStatus(findings), 1);
  // One finding alone shows the other forms of the closing count: "no errors" for zero and "1
  // note" without the s.
  EXPECT_EQ(FormatFindings({findings[0]}), "DIR.CAT: line 4: note: the code \"UTL\" is given again\nno errors, 1 note\n");
  EXPECT_EQ(CheckExitStatus({findings[0]}), 0);
}

// Every call that could change a file or take a lock counts; opens other
// than for reading count too.
class WriteCountingFileSystem : public MemoryFileSystem {
 public:
  int changes = 0;
  int Open(const std::string& path, int flags, mode_t mode) override {
    // O_RDONLY is 0 on Linux and cannot be tested as a bit, hence the mask. O_CREAT, O_TRUNC and
    // O_APPEND count even beside O_RDONLY, since an open for reading can still create a file.
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND))) ++changes;
    return MemoryFileSystem::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    ++changes;
    return MemoryFileSystem::Write(fd, buffer, count);
  }
  int Truncate(int fd, off_t length) override {
    ++changes;
    return MemoryFileSystem::Truncate(fd, length);
  }
  // A lock changes no byte, but the check promises to take none.
  int Lock(int fd) override {
    ++changes;
    return MemoryFileSystem::Lock(fd);
  }
  int Unlink(const std::string& path) override {
    ++changes;
    return MemoryFileSystem::Unlink(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    ++changes;
    return MemoryFileSystem::Rename(from, to);
  }
  int Sync(int fd) override {
    ++changes;
    return MemoryFileSystem::Sync(fd);
  }
  int SyncDirectory(const std::string& path) override {
    ++changes;
    return MemoryFileSystem::SyncDirectory(path);
  }
};

// All the rows are run, so the ways out of CheckBoard that come early, with no setup file or too
// few values, are also held to leaving no descriptor open.
TEST(BoardCheckTest, OpensForReadingOnlyAndLeavesEveryDescriptorClosed) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.what);
    Board board;
    c.fault(board);
    WriteCountingFileSystem fs;
    board.Build(fs);
    CheckBoard(fs, board.Env(), "TAGLIS.CFG");
    EXPECT_EQ(fs.changes, 0);
    EXPECT_EQ(fs.openDescriptors(), 0);
    // FileContents gives nullopt for a file that is not there, so the row without a setup file
    // also shows that the check did not create one.
    EXPECT_EQ(fs.FileContents("TAGLIS.CFG"), board.files.count("TAGLIS.CFG")
                                                  ? std::optional<std::string>(board.files["TAGLIS.CFG"])
                                                  : std::nullopt);
  }
}

// Garbage in every file of the board: findings, never a failure that
// escapes the check, and still nothing written.
TEST(BoardCheckTest, GarbageFilesGiveFindings) {
  // A fixed seed gives the same boards on each run, so a failure can be repeated.
  std::mt19937 random(14);
  for (int round = 0; round < 50; ++round) {
    Board board;
    for (auto& [path, bytes] : board.files) {
      bytes.resize(random() % 400);
      // About one byte in eight is CR, LF, Ctrl-Z, NUL, a comma or a double quote, the bytes the
      // readers act on; evenly random bytes would hold them far less often. The others may take
      // any value.
      for (char& c : bytes) c = static_cast<char>(random() % 8 == 0 ? "\r\n\x1A\0,\" "[random() % 6] : random());
    }
    WriteCountingFileSystem fs;
    board.Build(fs);
    std::vector<Finding> findings;
    EXPECT_NO_THROW(findings = CheckBoard(fs, board.Env(), "TAGLIS.CFG"));
    EXPECT_EQ(fs.changes, 0);
    EXPECT_EQ(fs.openDescriptors(), 0);
    // The report is never empty, as the closing count is written even without findings, so back()
    // has a character to read.
    EXPECT_EQ(FormatFindings(findings).back(), '\n');
  }
}

// A file system that hands out a few bytes per read, so that every byte of
// a file is once at the edge of what one read gave.
class ShortReads : public MemoryFileSystem {
 public:
  // Seven does not divide a record's 78 bytes with its CR LF: 78 is 11 * 7 + 1. Read from start to
  // end in such pieces, each record is therefore cut one byte earlier than the one before it, and
  // CR and LF are at times parted.
  ssize_t Read(int fd, void* buffer, std::size_t count) override {
    return MemoryFileSystem::Read(fd, buffer, std::min<std::size_t>(count, 7));
  }
};

// The bytes are read piece by piece: where a read ends changes no finding.
TEST(BoardCheckTest, WhereAReadEndsChangesNoFinding) {
  std::vector<Board> boards;
  for (const FaultCase& c : kFaults) {
    boards.emplace_back();
    c.fault(boards.back());
  }
  // These boards are garbled lightly, about one byte in sixteen, and keep their lengths. More of
  // their structure is left than in the garbage test, so lines and fields break in places between
  // sound ones.
  std::mt19937 random(18);
  for (int round = 0; round < 20; ++round) {
    Board board;
    for (auto& [path, bytes] : board.files)
      for (std::size_t i = 0; i < bytes.size(); ++i)
        if (random() % 16 == 0) bytes[i] = "\r\n\x1A\0,\" "[random() % 6];
    boards.push_back(board);
  }
  for (const Board& board : boards) {
    ShortReads fs;
    board.Build(fs);
    // The same board is checked with short reads and with whole ones. Comparing the reports covers
    // the level, file, line and text of the findings, and a difference shows up in plain words.
    EXPECT_EQ(FormatFindings(CheckBoard(fs, board.Env(), "TAGLIS.CFG")), FormatFindings(Check(board)));
  }
}

// Every file and directory below `top`: its bytes (files) and its
// modification time to the nanosecond.
std::map<std::string, std::pair<std::string, long long>> Snapshot(const std::string& top) {
  std::map<std::string, std::pair<std::string, long long>> shot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    struct stat facts {};
    EXPECT_EQ(lstat(entry.path().c_str(), &facts), 0);
    // A directory has no bytes to compare, so its time has to tell; it moves when an entry is made
    // or removed directly in it. `top` itself is not among the entries.
    std::string bytes = entry.is_regular_file() ? testing::ReadFile(entry.path().string()) : std::string();
    shot[entry.path().string()] = {bytes, facts.st_mtim.tv_sec * 1000000000LL + facts.st_mtim.tv_nsec};
  }
  return shot;
}

// The demo board, copied to a temporary directory that is the current one
// while the check runs, as a sysop would run it there.
struct DemoBoardCheck {
  testing::TempDir dir;
  // Returns to the previous directory before it hands back the findings, so later tests do not run
  // inside a directory that is to be removed. The checks are EXPECT and not ASSERT, since an
  // ASSERT can only stand in a function that returns void.
  std::vector<Finding> Run(const std::string& setupFileName) {
    char previous[4096];
    EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    RealFileSystem fs;
    std::vector<Finding> findings = CheckBoard(fs, ProcessEnvironment(), setupFileName);
    EXPECT_EQ(chdir(previous), 0);
    return findings;
  }
  // The copy keeps the demo in the source tree out of reach: the tests below overwrite and stretch
  // its files.
  DemoBoardCheck() {
    std::filesystem::copy(std::string(TAGLIS_SOURCE_DIR) + "/examples/demo", dir.path(),
                          std::filesystem::copy_options::recursive);
  }
};

TEST(BoardCheckTest, DemoBoardChecksCleanAndChangesNothing) {
  DemoBoardCheck demo;
  auto before = Snapshot(demo.dir.path());
  std::vector<Finding> findings = demo.Run("TAGLIS.CFG");
  EXPECT_EQ(FormatFindings(findings), "no errors, no notes\n");
  EXPECT_EQ(CheckExitStatus(findings), 0);
  EXPECT_EQ(Snapshot(demo.dir.path()), before);
}

TEST(BoardCheckTest, FaultyBoardAndMissingSetupFileStayUntouched) {
  DemoBoardCheck demo;
  // An empty line at the category file's end is an error by itself. The master listing then gets a
  // line that ends in LF alone and a Ctrl-Z, so the check also goes through its byte findings
  // while the files are watched.
  testing::WriteFile(demo.dir / "DIR.CAT", testing::ReadFile(demo.dir / "DIR.CAT") + "\r\n");
  testing::WriteFile(demo.dir / "MASTER.LST", testing::ReadFile(demo.dir / "MASTER.LST") + "SHORT.ZIP\n\x1A\r\n");
  auto before = Snapshot(demo.dir.path());
  EXPECT_EQ(CheckExitStatus(demo.Run("TAGLIS.CFG")), 1);
  EXPECT_EQ(Snapshot(demo.dir.path()), before);
  std::vector<Finding> missing = demo.Run("NEW.CFG");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].text.find("does not exist"), std::string::npos);
  // Compared with the snapshot from before both runs: a NEW.CFG created by the second would show
  // as an extra entry.
  EXPECT_EQ(Snapshot(demo.dir.path()), before);
}

// A listing of any size is checked in little memory: a master listing
// grown to 256 MiB of NUL bytes (a sparse file) is read in a child process,
// whose peak memory may grow by 32 MiB at most.
TEST(BoardCheckTest, HugeSparseListingIsCheckedInLittleMemory) {
  constexpr off_t kListingSize = off_t{256} << 20;
  // In KiB, the unit of ru_maxrss on Linux. It is an eighth of the listing, so a check that held
  // the file whole would go far beyond it.
  constexpr long kGrowthBoundKiB = 32 * 1024;
  DemoBoardCheck demo;
  // Lengthening the file leaves a hole that reads as NUL bytes and takes up next to no disk space.
  ASSERT_EQ(truncate((demo.dir / "MASTER.LST").c_str(), kListingSize), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // ru_maxrss is a peak and never falls, so a high mark left by an earlier test in this process
  // could hide the growth; the child is measured on its own.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    struct rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    std::string report = FormatFindings(demo.Run("TAGLIS.CFG"));
    getrusage(RUSAGE_SELF, &after);
    // The growth goes first on a line of its own, and the report follows, so the parent can part
    // the two at the first line end.
    std::string text = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + report;
    ssize_t written = write(out[1], text.data(), text.size());
    // _exit runs no destructors, so the child does not clean up the temporary directory, which
    // belongs to the parent's `demo`. A short write turns into status 1, which the parent checks.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // The parent has to close its own writing end, or the read loop would wait for more after the
  // child has ended.
  close(out[1]);
  std::string text;
  char chunk[4096];
  // Reads to the end before waiting for the child: a report larger than the pipe holds would block
  // the child's write, and waitpid first would then never return.
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::size_t lineEnd = text.find('\n');
  ASSERT_NE(lineEnd, std::string::npos);
  long growthKiB = std::stol(text.substr(0, lineEnd));
  EXPECT_LT(growthKiB, kGrowthBoundKiB);
  // The small growth means something only if the listing was really read; the findings on its NUL
  // bytes show that it was.
  EXPECT_NE(text.find("MASTER.LST: line "), std::string::npos) << text;
  EXPECT_NE(text.find(" NUL bytes in the text"), std::string::npos) << text;
}

}  // namespace
}  // namespace taglis
