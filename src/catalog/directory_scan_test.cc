/*
 * Exercises a DOS-style directory search laid over the host's file system, from pure functions up
 * to whole scans. Tables check pattern matching, 8.3 names, date text and size words; the later
 * tests run a scan from FindFirst or FindFirstOfAny through FindNext until a non-zero result,
 * reading the entry in between with ReadFileFacts. The state those calls share is the
 * DirectoryScan: its current entry, and the list of names it passed over. Real temporary
 * directories supply links, FIFOs, sizes and dates, a memory file system supplies a fixed listing
 * order, and wrappers around the real one count or fail calls.
 */
#include "catalog/directory_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "support/memory_file_system.h"
#include "test_support.h"
#include "support/fault_injecting_file_system.h"

namespace taglis {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The rows agree with comparing two blank-padded fields of 8 and 3 positions, where "*" fills the
// rest of its own field with "?". So "*.?" accepts "A", whose extension is three blanks, but
// refuses "A.BC": the pattern's second extension position is a blank and the name has a C there.
TEST(MatchesDosPatternTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.ZIP", "FILE.ZIP", true},
      {"*.ZIP", "file.zip", true},       // letters without regard to case
      {"*.zip", "FILE.ZIP", true},
      {"*.ZIP", "FILE.ZI", false},
      {"*.ZIP", "FILE.ZIPX", true},      // beyond the 3rd position is ignored
      {"*.ZIP", "FILE", false},
      {"*.", "README", true},            // empty extension: names without one
      {"*.", "README.TXT", false},
      {"*", "README", true},             // no dot at all: likewise
      {"*", "README.TXT", false},
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},
      {"*.?", "A.B", true},
      {"*.?", "A", true},                // "?" matches a fill blank
      {"*.?", "A.BC", false},
      {"*.Z?P", "A.ZAP", true},
      {"*.Z?P", "A.ZP", false},
      {"*.Z*", "A.Z", true},
      {"*.Z*", "A.ZOO", true},
      {"*.Z*", "A.AZ", false},
      {"UP*.ZIP", "UPDATE.ZIP", true},
      {"UP*.ZIP", "UP.ZIP", true},
      {"UP*.ZIP", "SETUP.ZIP", false},
      {"A*B.ZIP", "AXXB.ZIP", true},     // everything after "*" in its part is ignored
      {"A*B.ZIP", "AC.ZIP", true},
      {"????.TXT", "ABC.TXT", true},
      {"????.TXT", "ABCDE.TXT", false},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},  // pattern beyond 8 ignored
      {"FILE.ZIP", "FILE.ZIP", true},
      {"FILE.ZIP", "FILE1.ZIP", false},
      {"FILE?.ZIP", "FILE.ZIP", true},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed pair
    // tells which row it was.
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(IsValidDosNameTest, Table) {
  struct Case {
    std::string name;
    bool valid;
  };
  // The control-character row splits its literal because a hex escape takes in each hex digit that
  // follows: "\x01B" would be the single byte 0x1B, not 0x01 followed by a B.
  const Case cases[] = {
      {"A", true},
      {"ABCDEFGH", true},
      {"ABCDEFGHI", false},      // base of 9
      {"ABCDEFGH.TXT", true},    // fills the 12 columns
      {"ABCDEFGH.TEXT", false},  // extension of 4
      {"A.", true},
      {".PROFILE", false},       // empty base
      {"", false},
      {"A.B.C", false},          // two dots
      {"lower.zip", true},
      {"HAS SPACE", false},
      {"A*B", false},
      {"A?B", false},
      {"A+B", false},
      {"A,B", false},
      {"A;B", false},
      {"A=B", false},
      {"A[B]", false},
      {"A|B", false},
      {"A\"B", false},
      {"A<B>", false},
      {"A:B", false},
      {"A\\B", false},
      {std::string("A\x01" "B"), false},
      {std::string("\x80\xE9.\xB3"), true},  // CP437 letters are allowed
      {"A-B_C~1.$$$", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidDosName(c.name), c.valid) << c.name;
  }
}

TEST(FormatDateTextTest, Table) {
  struct Case {
    std::int16_t month, day, year;
    const char* text;
  };
  // The numbers are written as they come, with no calendar check: month 0 and month 15 are both
  // accepted. The year keeps its last two digits, so 2107 gives "07" and 1975 gives "75". In a DOS
  // date word 2107 is the last year (1980 + 127), and 15 and 31 are the largest month and day its
  // fields can hold.
  const Case cases[] = {
      {3, 9, 1994, "03/09/94"},
      {1, 1, 2000, "01/01/00"},
      {12, 31, 2107, "12/31/07"},
      {0, 0, 1980, "00/00/80"},
      {15, 31, 1980, "15/31/80"},
      {6, 15, 1975, "06/15/75"},
  };
  for (const Case& c : cases) {
    // The text is written in place. The trailing Y and Z are sentinels: a write past the eighth
    // position, or one that resized the string, would change them.
    std::string text = "XXXXXXXXYZ";
    FormatDateText(c.month, c.day, c.year, text);
    EXPECT_EQ(text, std::string(c.text) + "YZ");  // only 8 positions are written
  }
}

// Puts a scan on an entry without any search, so the tests of the reading functions need neither a
// file system nor a pattern.
DirectoryScan ScanWithEntry(const DirectoryEntry& entry) {
  DirectoryScan scan;
  scan.current = entry;
  return scan;
}

// Only the name is set, so the date and size are the entry's defaults. A date word of zero has
// month 0 and day 0, and its year field counts from 1980. The name comes back padded to 12
// columns, and the date text here has dashes where FormatDateText writes slashes.
TEST(ReadFileFactsTest, DateWordOfZero) {
  DirectoryEntry entry;
  entry.name = "A";
  FileFacts facts = ReadFileFacts(ScanWithEntry(entry));
  EXPECT_EQ(facts.name, "A           ");
  EXPECT_EQ(facts.month, 0);
  EXPECT_EQ(facts.day, 0);
  EXPECT_EQ(facts.year, 1980);
  EXPECT_EQ(facts.dateText, "00-00-80");
  EXPECT_EQ(facts.size, 0.0);
}

TEST(EntryTest, SizeWordsAndName) {
  struct Case {
    std::uint64_t size;
    std::uint16_t low, high;
  };
  // The size is high * 65536 + low, so 65536 is low 0 and high 1. The last row, 4294967301, wraps
  // to low 5 and high 0 in the words, while ReadFileFacts still has to give the full size.
  const Case cases[] = {
      {0, 0, 0},
      {65535, 0xFFFF, 0},
      {65536, 0, 1},
      {2147483648ULL, 0, 0x8000},
      {4294967295ULL, 0xFFFF, 0xFFFF},
      {4294967296ULL + 5, 5, 0},  // only the low 32 bits fit the words
  };
  for (const Case& c : cases) {
    DirectoryEntry entry;
    entry.name = "ABCDEFGH.TXT";
    entry.size = c.size;
    DirectoryScan scan = ScanWithEntry(entry);
    // Both words start at 1 so that a word EntrySize failed to write shows up in the rows that
    // expect 0.
    std::uint16_t low = 1, high = 1;
    EntrySize(scan, low, high);
    EXPECT_EQ(low, c.low) << c.size;
    EXPECT_EQ(high, c.high) << c.size;
    // Exact comparison is sound here: a double holds whole numbers up to 2^53 without rounding,
    // far above these sizes.
    EXPECT_EQ(ReadFileFacts(scan).size, static_cast<double>(c.size));
  }

  DirectoryEntry entry;
  entry.name = "AB.C";
  DirectoryScan scan = ScanWithEntry(entry);
  // Eleven characters is one short of the 12 columns of a full 8.3 name. The call refuses with -1
  // and leaves the buffer alone, even though "AB.C" itself would have fitted.
  std::string shortText(11, '.');
  EXPECT_EQ(EntryName(scan, shortText), -1);
  EXPECT_EQ(shortText, std::string(11, '.'));
  std::string text(14, '.');
  // The result is the length of the name, not the width of the buffer, and only that many
  // characters are overwritten.
  EXPECT_EQ(EntryName(scan, text), 4);
  EXPECT_EQ(text, "AB.C..........");  // the rest stays as it was
}

using testing::LocalNoon;

// Returns void because ASSERT macros leave the function they stand in with a plain return. A
// failure here is recorded but ends only this helper; the calling test goes on.
void SetModified(const std::string& path, std::time_t when) {
  ASSERT_TRUE(testing::SetModified(path, when)) << path;
}

// Creates an empty file, then extends it with truncate. No data is written, so on a file system
// that supports holes a file of nearly 4 GiB takes almost no space.
void MakeSparse(const std::string& path, off_t size) {
  WriteFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

// Reports each variable as unset, so settings on the machine running the tests cannot influence a
// search.
EnvironmentLookup NoEnvironment() {
  return [](const std::string&) { return std::optional<std::string>(); };
}

// Runs one search to its end and copies out the facts at each stop, because FindNext moves the
// scan on. FindNext is given only the scan, so keep fs declared before it: locals are destroyed in
// reverse order, and fs then outlives the scan. An empty result can mean either no match or no
// such directory.
std::vector<FileFacts> ScanAll(const std::string& pattern, const EnvironmentLookup& env) {
  RealFileSystem fs;
  DirectoryScan scan;
  std::vector<FileFacts> found;
  for (std::int16_t result = FindFirst(scan, fs, env, pattern, 0); result == 0;
       result = FindNext(scan)) {
    found.push_back(ReadFileFacts(scan));
  }
  return found;
}

// "AB.C" padded to 12 has its last non-blank at index 3, so 4 characters stay. For a name of
// blanks alone, npos + 1 wraps to 0 and the result is empty.
std::string Trimmed(const std::string& name) { return name.substr(0, name.find_last_not_of(' ') + 1); }

class DirectoryScanTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(DirectoryScanTest, FactsOfRealFiles) {
  struct Expected {
    double size;
    const char* dateText;
    std::int16_t year;
  };
  // Keyed by name because a real directory lists its files in no promised order. The keys are
  // upper case, as the scan reports them: the file made as lower.zip is looked up as LOWER.ZIP.
  const std::map<std::string, Expected> expected = {
      {"EMPTY.ZIP", {0, "03-09-94", 1994}},
      {"LOWWORD.ZIP", {65535, "01-01-00", 2000}},
      {"HIGHWORD.ZIP", {65536, "12-31-07", 2107}},
      {"TOPBIT.ZIP", {2147483648.0, "06-15-75", 1975}},   // before 1980: the true year
      {"ALLONES.ZIP", {4294967295.0, "07-04-50", 2150}},  // after 2107: likewise
      {"LOWER.ZIP", {5, "02-29-96", 1996}},
      {"ABCDEFGH.ZIP", {3, "10-10-10", 2010}},
  };
  MakeSparse(dir / "EMPTY.ZIP", 0);
  MakeSparse(dir / "LOWWORD.ZIP", 65535);
  MakeSparse(dir / "HIGHWORD.ZIP", 65536);
  // 2147483648 sets the top bit of the high word and 4294967295 sets all 32 bits; a signed 32-bit
  // reading would turn either one negative.
  MakeSparse(dir / "TOPBIT.ZIP", 2147483648LL);
  MakeSparse(dir / "ALLONES.ZIP", 4294967295LL);
  WriteFile(dir / "lower.zip", "12345");
  WriteFile(dir / "ABCDEFGH.ZIP", "abc");
  // The times are set after the contents are in place, since a later write or truncate would move
  // the modification time to the present.
  SetModified(dir / "EMPTY.ZIP", LocalNoon(1994, 3, 9));
  SetModified(dir / "LOWWORD.ZIP", LocalNoon(2000, 1, 1));
  SetModified(dir / "HIGHWORD.ZIP", LocalNoon(2107, 12, 31));
  SetModified(dir / "TOPBIT.ZIP", LocalNoon(1975, 6, 15));
  SetModified(dir / "ALLONES.ZIP", LocalNoon(2150, 7, 4));
  SetModified(dir / "lower.zip", LocalNoon(1996, 2, 29));
  SetModified(dir / "ABCDEFGH.ZIP", LocalNoon(2010, 10, 10));
  WriteFile(dir / "OTHER.TXT", "not matched");

  std::vector<FileFacts> found = ScanAll(dir.path() + "/*.ZIP", NoEnvironment());
  ASSERT_EQ(found.size(), expected.size());
  for (const FileFacts& facts : found) {
    ASSERT_EQ(facts.name.size(), 12u);
    auto it = expected.find(Trimmed(facts.name));
    // Has to be an ASSERT: the lines below read through the iterator, which is invalid at the end
    // of the map.
    ASSERT_NE(it, expected.end()) << facts.name;
    EXPECT_EQ(facts.size, it->second.size) << facts.name;
    EXPECT_EQ(facts.dateText, it->second.dateText) << facts.name;
    EXPECT_EQ(facts.year, it->second.year) << facts.name;
  }
}

TEST_F(DirectoryScanTest, SkipsWhatNoDosSearchWouldGiveAndKeepsListingOrder) {
  WriteFile(dir / "ONE.ZIP", "1");
  WriteFile(dir / "two.zip", "22");
  WriteFile(dir / "TARGET.DAT", "four");
  // A relative link target is resolved from the directory that holds the link, so this finds
  // TARGET.DAT beside it. The link is matched by its own name; TARGET.DAT itself does not fit the
  // pattern.
  ASSERT_EQ(symlink("TARGET.DAT", (dir / "LINK.ZIP").c_str()), 0);      // visited as the target
  ASSERT_EQ(symlink("NOWHERE", (dir / "DANGLE.ZIP").c_str()), 0);       // dangling
  ASSERT_EQ(mkdir((dir / "SUBDIR.ZIP").c_str(), 0755), 0);              // directory
  ASSERT_EQ(mkfifo((dir / "PIPE.ZIP").c_str(), 0644), 0);               // FIFO
  WriteFile(dir / ".HIDDEN.ZIP", "h");                                  // hidden
  WriteFile(dir / ".ZIP", "h");
  WriteFile(dir / "LONGERNAME.ZIP", "l");                               // not 8.3
  WriteFile(dir / "A.B.ZIP", "l");
  WriteFile(dir / "WITH SP.ZIP", "l");
  WriteFile(dir / "READONLY.ZIP", "r");
  ASSERT_EQ(chmod((dir / "READONLY.ZIP").c_str(), 0444), 0);            // read-only is visited

  std::vector<FileFacts> found = ScanAll(dir.path() + "/*.ZIP", NoEnvironment());
  std::vector<std::string> names;
  for (const FileFacts& facts : found) names.push_back(Trimmed(facts.name));

  // The expected names in the order the directory lists them: never sorted.
  const std::set<std::string> visited = {"ONE.ZIP", "two.zip", "LINK.ZIP", "READONLY.ZIP"};
  RealFileSystem fs;
  std::vector<std::string> listing;
  // A second listing of the same directory supplies the expected order. This relies on nothing
  // being created or removed between the scan and this call.
  ASSERT_EQ(fs.ListDirectory(dir.path(), &listing), 0);
  std::vector<std::string> expected;
  for (const std::string& name : listing) {
    if (visited.count(name) == 0) continue;
    std::string upper = name;
    // The cast to unsigned char is required: toupper is undefined for negative values, which a
    // plain char can hold for bytes above 0x7F.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expected.push_back(upper);
  }
  EXPECT_EQ(names, expected);
  for (const FileFacts& facts : found) {
    if (Trimmed(facts.name) == "LINK.ZIP") {
      // 4 is the length of "four", the target's content. The link's own size would be 10, the
      // length of the text "TARGET.DAT".
      EXPECT_EQ(facts.size, 4.0);
    }
  }
}

// Several extensions in one pass: the names in the directory's order
// whatever their extension, each once, and the names that are no 8.3 name
// passed over for any of the extensions.
TEST(FindFirstOfAnyTest, OnePassInDirectoryOrderOverEveryExtension) {
  MemoryFileSystem fs;
  fs.AddDirectory("/up");
  fs.AddFile("/up/b.arj", "1");
  fs.AddFile("/up/a.zip", "2");
  fs.AddFile("/up/README.TXT", "3");
  fs.AddFile("/up/c.lzh", "4");
  fs.AddFile("/up/LONGERNAME.ARJ", "5");
  fs.AddFile("/up/d.zip", "6");
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> visited;
  };
  // In the last row c.lzh fits both "*.LZH" and "*.*" yet is visited once, and the order of the
  // patterns does not move it ahead of b.arj.
  const Case cases[] = {
      {{"/up/*.ZIP"}, {"A.ZIP", "D.ZIP"}},
      {{"/up/*.ZIP", "/up/*.ARJ", "/up/*.LZH"}, {"B.ARJ", "A.ZIP", "C.LZH", "D.ZIP"}},
      {{"/up/*.LZH", "/up/*.*"}, {"B.ARJ", "A.ZIP", "README.TXT", "C.LZH", "D.ZIP"}},
  };
  for (const Case& c : cases) {
    DirectoryScan scan;
    std::vector<std::string> visited;
    std::vector<PassedOverEntry> passedOver;
    for (std::int16_t found = FindFirstOfAny(scan, fs, NoEnvironment(), c.patterns); found == 0;
         found = FindNext(scan)) {
      visited.push_back(Trimmed(ReadFileFacts(scan).name));
      // Takes the list over at each stop and empties it, which must not disturb the scan. Names
      // passed over after the last hit would not be gathered here; LONGERNAME.ARJ is added before
      // d.zip, so it is already in the list when d.zip is visited.
      passedOver.insert(passedOver.end(), scan.passedOver.begin(), scan.passedOver.end());
      scan.passedOver.clear();
    }
    EXPECT_EQ(visited, c.visited) << c.patterns.back();
    // Both rows with several patterns cover LONGERNAME.ARJ, by "*.ARJ" or by "*.*". The single
    // "*.ZIP" does not, and a name outside the patterns is not reported.
    bool arj = c.patterns.size() > 1;
    EXPECT_EQ(passedOver.size(), arj ? 1u : 0u) << c.patterns.back();
  }
}

TEST(PassedOverTest, NamesAReportShouldGiveInListingOrderAndOneOfEachCaseGroup) {
  MemoryFileSystem fs;
  fs.AddDirectory("/up");
  // Listed in the order they are made.
  fs.AddFile("/up/x.zip", "lower");
  fs.AddFile("/up/LONGERNAME.ZIP", "l");
  fs.AddFile("/up/X.Zip", "mixed");
  fs.AddFile("/up/ONE.ZIP", "1");
  fs.AddFile("/up/A.B.ZIP", "l");
  fs.AddFile("/up/with sp.zip", "l");
  fs.AddFile("/up/NOTES.TXT", "other extension");
  fs.AddFile("/up/LONGERNAME.TXT", "other extension, not 8.3");
  fs.AddFile("/up/.HIDDEN.ZIP", "hidden");
  // Directories are not reported, not even one whose name is no 8.3 name but has the searched
  // extension.
  fs.AddDirectory("/up/LONG DIRECTORY.ZIP");
  // A directory takes no part in a case group, so y.zip is visited as Y.ZIP rather than passed
  // over in favour of this name.
  fs.AddDirectory("/up/Y.ZIP");
  fs.AddFile("/up/y.zip", "a file beside a directory of the same name");

  DirectoryScan scan;
  std::vector<std::string> visited;
  std::vector<PassedOverEntry> passedOver;
  for (std::int16_t found = FindFirst(scan, fs, NoEnvironment(), "/up/*.ZIP", 0); found == 0;
       found = FindNext(scan)) {
    visited.push_back(Trimmed(ReadFileFacts(scan).name));
  }
  using Reason = PassedOverEntry::Reason;
  // X.Zip is visited instead of x.zip, though listed later, because 'X' (0x58) sorts before 'x'
  // (0x78). Both it and y.zip are shown in capitals.
  EXPECT_EQ(visited, (std::vector<std::string>{"X.ZIP", "ONE.ZIP", "Y.ZIP"}));
  // The list is read once after the loop, so it has to accumulate over the whole run. Hidden names
  // and names with another extension are absent, and names are given here in their original letter
  // case.
  EXPECT_EQ(scan.passedOver, (std::vector<PassedOverEntry>{{"x.zip", Reason::SameNameOtherCase},
                                                            {"LONGERNAME.ZIP", Reason::NotDosName},
                                                            {"A.B.ZIP", Reason::NotDosName},
                                                            {"with sp.zip", Reason::NotDosName}}));
}

// Names that differ only in letter case are one listing key: of each group
// the byte-wise smallest regular file is visited, at its place in directory
// order, and the others are passed over where the directory lists them.
TEST(PassedOverTest, CaseGroupsVisitTheSmallestRegularFileInDirectoryOrder) {
  using Reason = PassedOverEntry::Reason;
  // With the default, {"a.zip"} is a file and {"B.ZIP", true} a directory.
  struct Entry {
    std::string name;
    bool directory = false;
  };
  struct Case {
    std::vector<Entry> entries;  // in the order the directory lists them
    std::vector<std::string> visited;
    std::vector<PassedOverEntry> passedOver;
  };
  // The first differing byte decides the group: among x.Zip, X.zip and x.ZIP the capital X wins,
  // whatever the extension looks like. With p.zip, Q.ZIP, P.ZIP, q.zip the visits are Q then P,
  // because a group is visited where its winner stands and not where its first member does.
  const Case cases[] = {
      {{{"a.zip"}, {"A.ZIP"}}, {"A.ZIP"}, {{"a.zip", Reason::SameNameOtherCase}}},
      {{{"A.ZIP"}, {"a.zip"}}, {"A.ZIP"}, {{"a.zip", Reason::SameNameOtherCase}}},
      {{{"x.Zip"}, {"X.zip"}, {"x.ZIP"}},
       {"X.ZIP"},
       {{"x.Zip", Reason::SameNameOtherCase}, {"x.ZIP", Reason::SameNameOtherCase}}},
      // A directory of the group is no file: the smallest file is visited.
      {{{"B.ZIP", true}, {"b.zip"}, {"b.Zip"}}, {"B.ZIP"}, {{"b.zip", Reason::SameNameOtherCase}}},
      {{{"b.zip"}, {"B.ZIP", true}}, {"B.ZIP"}, {}},
      {{{"one.zip"}, {"c.txt"}, {"C.TXT"}, {"ONE.ZIP"}, {"two.zip"}},
       {"ONE.ZIP", "TWO.ZIP"},
       {{"one.zip", Reason::SameNameOtherCase}}},
      {{{"p.zip"}, {"Q.ZIP"}, {"P.ZIP"}, {"q.zip"}},
       {"Q.ZIP", "P.ZIP"},
       {{"p.zip", Reason::SameNameOtherCase}, {"q.zip", Reason::SameNameOtherCase}}},
      // Names that are no 8.3 names form no group.
      {{{"longername.zip"}, {"LONGERNAME.ZIP"}},
       {},
       {{"longername.zip", Reason::NotDosName}, {"LONGERNAME.ZIP", Reason::NotDosName}}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.AddDirectory("/up");
    // Collects the names in listing order for the failure messages, since the rows have no label
    // of their own.
    std::string listed;
    for (const Entry& e : c.entries) {
      if (e.directory) fs.AddDirectory("/up/" + e.name);
      else fs.AddFile("/up/" + e.name, "x");
      listed += e.name + " ";
    }
    DirectoryScan scan;
    std::vector<std::string> visited;
    for (std::int16_t found = FindFirst(scan, fs, NoEnvironment(), "/up/*.ZIP", 0); found == 0;
         found = FindNext(scan))
      visited.push_back(Trimmed(ReadFileFacts(scan).name));
    EXPECT_EQ(visited, c.visited) << listed;
    EXPECT_EQ(scan.passedOver, c.passedOver) << listed;
  }
}

// The pattern is cut after its last separator. "C:\UP*.ZIP" therefore searches the drive's root
// for names starting with UP, even though a directory UP exists there, while "C:\UP\*.ZIP"
// searches inside it.
TEST_F(DirectoryScanTest, DirectoryTextWithoutSeparatorJoinsTheNamePattern) {
  ASSERT_EQ(mkdir((dir / "UP").c_str(), 0755), 0);
  WriteFile(dir / "UP/INSIDE.ZIP", "x");
  WriteFile(dir / "UPDATE.ZIP", "x");
  WriteFile(dir / "SETUP.ZIP", "x");
  std::string root = dir.path();
  // Makes drive C the temporary directory and leaves other names unset. The root is captured by
  // value, so the lookup does not depend on the local string.
  EnvironmentLookup env = [root](const std::string& name) {
    return name == "TAGLIS_DRIVE_C" ? std::optional<std::string>(root) : std::nullopt;
  };
  std::vector<FileFacts> found = ScanAll("C:\\UP*.ZIP", env);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "UPDATE.ZIP  ");

  found = ScanAll("C:\\UP\\*.ZIP", env);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "INSIDE.ZIP  ");

  // With no separator at all, the drive colon is the cut.
  found = ScanAll("c:up*.zip", env);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "UPDATE.ZIP  ");
}

TEST_F(DirectoryScanTest, EmptyDirectoryTextSearchesTheCurrentDirectory) {
  WriteFile(dir / "HERE.ZIP", "x");
  // With a null buffer getcwd allocates the result, as common C libraries do, and the caller must
  // free it.
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::vector<FileFacts> found = ScanAll("*.ZIP", NoEnvironment());
  // The current directory belongs to the whole process, so it is restored before the results are
  // asserted: a failing ASSERT returns at once and would leave later tests running in the
  // temporary directory.
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "HERE.ZIP    ");
}

TEST_F(DirectoryScanTest, NoSearchNoMatchAndMissingDirectory) {
  RealFileSystem real;
  // Counts the calls that reach the real file system, which shows that an empty pattern is turned
  // down with -1 before any directory is read.
  FaultInjectingFileSystem counting(real);
  DirectoryScan scan;
  EXPECT_EQ(FindFirst(scan, counting, NoEnvironment(), "", 0), -1);
  EXPECT_EQ(counting.calls(), 0);

  WriteFile(dir / "ONLY.TXT", "x");
  EXPECT_NE(FindFirst(scan, real, NoEnvironment(), dir.path() + "/*.ZIP", 0), 0);
  // FindNext after a FindFirst that found nothing must also report the end, not resume an earlier
  // search. The same scan is reused throughout, so each FindFirst has to start afresh.
  EXPECT_NE(FindNext(scan), 0);
  EXPECT_NE(FindFirst(scan, real, NoEnvironment(), dir.path() + "/MISSING/*.ZIP", 0), 0);
  EXPECT_NE(FindNext(scan), 0);

  ASSERT_EQ(FindFirst(scan, real, NoEnvironment(), dir.path() + "/*.TXT", 0), 0);
  EXPECT_NE(FindNext(scan), 0);
  EXPECT_NE(FindNext(scan), 0);  // the end stays the end
}

// Fails every ListDirectory or Stat whose path ends with `suffix`.
class FailingCalls : public RealFileSystem {
 public:
  std::string listSuffix, statSuffix;
  // Shared by both kinds of call and returned negated, the form in which the file system methods
  // report an errno value.
  int error = EIO;
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override {
    // An empty suffix means "do not fail this kind of call". The test for it is needed because any
    // path ends with the empty string, so EndsWith alone would fail each listing.
    if (!listSuffix.empty() && EndsWith(path, listSuffix)) return -error;
    return RealFileSystem::ListDirectory(path, names);
  }
  int Stat(const std::string& path, struct stat* out) override {
    if (!statSuffix.empty() && EndsWith(path, statSuffix)) return -error;
    return RealFileSystem::Stat(path, out);
  }

 private:
  static bool EndsWith(const std::string& text, const std::string& end) {
    // The size test must come first: for a text shorter than the ending the unsigned subtraction
    // would wrap, and compare would throw out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

// A directory or entry that is not there is "no (further) file"; any other
// failure ends the run with its message rather than pass for an empty
// directory.
TEST_F(DirectoryScanTest, FailuresOfTheScanAreNoFileOnlyWhenSomethingIsMissing) {
  // Made in lower case but searched for as "UP" below, so reaching it takes a lookup without
  // regard to case.
  ASSERT_EQ(mkdir((dir / "up").c_str(), 0755), 0);
  WriteFile(dir / "up/GONE.ZIP", "x");
  WriteFile(dir / "up/STAYS.ZIP", "x");
  // The last component of the temporary path between slashes: "/tmp/abc" gives "/abc/". That
  // ending fits the listing of the parent directory but not the one of "/abc/up/", so only the
  // parent fails.
  const std::string boardDirectory = dir.path().substr(dir.path().rfind('/')) + "/";
  struct Case {
    std::string listSuffix;
    std::string statSuffix;
    int error;
    const char* fatalMessage;  // nullptr: the scan goes on
    // The rows where GONE.ZIP fails with EIO or EACCES expect 0 although STAYS.ZIP is readable.
    // For that to hold in any listing order, the failure must surface before the first file is
    // handed out. With ENOENT or ELOOP only GONE.ZIP drops out, leaving 1.
    std::size_t found;
  };
  const Case cases[] = {
      {"/up/", "", ENOENT, nullptr, 0},
      {"/up/", "", ENOTDIR, nullptr, 0},
      {"/up/", "", EIO, "Device I/O error", 0},
      {"/up/", "", EACCES, "Path/File access error", 0},
      {"/up/", "", EMFILE, "Too many files", 0},
      {"", "/GONE.ZIP", ENOENT, nullptr, 1},
      {"", "/GONE.ZIP", ELOOP, nullptr, 1},
      {"", "/GONE.ZIP", EIO, "Device I/O error", 0},
      {"", "/GONE.ZIP", EACCES, "Path/File access error", 0},
      // "UP" is found by listing the board's directory: that listing failing
      // must not make "UP" pass for a missing directory.
      {boardDirectory, "", EIO, "Device I/O error", 0},
  };
  for (const Case& c : cases) {
    FailingCalls fs;
    fs.listSuffix = c.listSuffix;
    fs.statSuffix = c.statSuffix;
    fs.error = c.error;
    SCOPED_TRACE(c.listSuffix + c.statSuffix + " " + std::to_string(c.error));
    DirectoryScan scan;
    // Declared outside the try block so that the count can still be checked after an exception.
    std::size_t found = 0;
    try {
      for (int r = FindFirst(scan, fs, NoEnvironment(), dir.path() + "/UP/*.ZIP", 0); r == 0; r = FindNext(scan))
        ++found;
      // Reached only when the scan ended without an exception, so a row that expects a message
      // fails here.
      EXPECT_EQ(c.fatalMessage, nullptr);
    } catch (const FatalError& e) {
      // Stops the test before a null fatalMessage can reach the comparison of texts below, and
      // prints the unexpected message.
      ASSERT_NE(c.fatalMessage, nullptr) << e.message;
      EXPECT_EQ(e.message, c.fatalMessage);
    }
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
}  // namespace taglis
