/*
 * Pins down the listing record at three levels: the size field alone, the whole line as text, and
 * the line as it reaches a real file. Expected lines are put together from literal widths instead
 * of the record's constants, so a changed column shows up as a failure. The last test uses a
 * temporary directory and a renderer that reads the listing whenever a screen is shown, which
 * proves the order of notice and write.
 */
#include "listings/listing_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::FakeConsole;
using testing::ReadFile;
using testing::RecordingRenderer;
using testing::TempDir;

// The edge is between 9999999, whose 7 digits just fit, and 10000000, whose 8 digits bring the
// "%". The pair around 4294967296 shows that nothing wraps at 32 bits.
TEST(SizeFieldTest, SevenColumnsOrPercentAndAllDigits) {
  struct Case {
    double size;
    const char* field;
  };
  const Case cases[] = {
      {0, "      0"},
      {12345, "  12345"},
      {9999999, "9999999"},
      {10000000, "%10000000"},
      {12345678, "%12345678"},
      {4294967295.0, "%4294967295"},
      {4294967296.0, "%4294967296"},
      {1099511627776.0, "%1099511627776"},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeField(c.size), c.field) << c.size;
}

// The default date has 8 characters, which the layout needs for the description to start at column
// 34.
FileFacts Facts(const std::string& name, double size, const std::string& dateText = "03-15-90") {
  FileFacts facts;
  facts.name = name;
  facts.size = size;
  facts.dateText = dateText;
  return facts;
}

// Columns 1-12 and 13-14; then the size field as given; then columns from
// the two spaces before the date on.
std::string Record(const std::string& name, const std::string& sizeField, const std::string& rest) {
  // The name must not exceed 12 characters, or the unsigned subtraction wraps to a huge count. The
  // date is fixed, so it matches only facts built with the default one.
  return name + std::string(12 - name.size(), ' ') + "  " + sizeField + "  03-15-90  " + rest;
}

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

TEST(BuildListingRecordTest, Layouts) {
  struct Case {
    const char* what;
    FileFacts facts;
    std::string description;
    std::string code;
    std::int16_t length;
    std::string record;
  };
  // The size field for a size of 1: six blanks and the digit fill its 7 columns.
  const std::string one = Blanks(6) + "1";
  // In the usual example the 5 blanks after the name are 1 to fill column 12, 2 for the gap and 2
  // that right-align 12345. The 11 characters of "Sample text" in a field of 40 leave 29 blanks
  // before the code.
  const Case cases[] = {
      {"the usual example", Facts("EXAMPLE.ZIP ", 12345), "Sample text", "UT", 40,
       "EXAMPLE.ZIP" + Blanks(5) + "12345  03-15-90  Sample text" + Blanks(29) + "UT"},
      {"an eight-digit size moves the rest right", Facts("EXAMPLE.ZIP ", 12345678), "Sample text", "UT", 40,
       "EXAMPLE.ZIP" + Blanks(3) + "%12345678  03-15-90  Sample text" + Blanks(29) + "UT"},
      {"size 0", Facts("A.B         ", 0), "x", "C", 3, Record("A.B", Blanks(6) + "0", "x  C")},
      {"size 9,999,999 fills its columns", Facts("A.B         ", 9999999), "", "C", 0,
       Record("A.B", "9999999", "C")},
      {"size 10,000,000", Facts("A.B         ", 10000000), "", "C", 0, Record("A.B", "%10000000", "C")},
      {"4 GiB", Facts("A.B         ", 4294967296.0), "", "C", 0, Record("A.B", "%4294967296", "C")},
      {"L 0 puts the code at column 34", Facts("A.B         ", 1), "dropped", "UT", 0, Record("A.B", one, "UT")},
      {"an empty code ends the line after the field", Facts("A.B         ", 1), "ab", "", 4,
       Record("A.B", one, "ab  ")},
      {"a 12-character name", Facts("ABCDEFGH.TXT", 1), "", "X", 0, Record("ABCDEFGH.TXT", one, "X")},
      {"a description of L is unchanged", Facts("A.B         ", 1), "abcde", "X", 5,
       Record("A.B", one, "abcdeX")},
      {"a description of L + 5 loses its last 5", Facts("A.B         ", 1), "abcdefghij", "X", 5,
       Record("A.B", one, "abcdeX")},
      {"an empty description gives L spaces", Facts("A.B         ", 1), "", "X", 5,
       Record("A.B", one, Blanks(5) + "X")},
      {"a negative L leaves the field empty", Facts("A.B         ", 1), "abc", "X", -3, Record("A.B", one, "X")},
      {"a name shorter than 12 is filled", Facts("A.B", 1), "", "X", 0, Record("A.B", one, "X")},
  };
  for (const Case& c : cases) {
    std::string record = BuildListingRecord(c.facts, c.description, c.code, c.length);
    EXPECT_EQ(record, c.record) << c.what;
  }
  // The example's columns: 75 characters, and 77 with the eight-digit size.
  std::string example = BuildListingRecord(cases[0].facts, "Sample text", "UT", 40);
  // 33 columns before the description, 40 for it and 2 for the code make 75. The offsets below
  // count from 0, so 23 is column 24.
  EXPECT_EQ(example.size(), 75u);
  EXPECT_EQ(example.substr(16, 5), "12345");
  EXPECT_EQ(example.substr(23, 8), "03-15-90");
  EXPECT_EQ(example.substr(33, 11), "Sample text");
  EXPECT_EQ(example.substr(73), "UT");
  std::string wide = BuildListingRecord(cases[1].facts, "Sample text", "UT", 40);
  // The "%" and 8 digits take 9 columns instead of 7, so the date, the description and the code
  // each start 2 further right.
  EXPECT_EQ(wide.size(), 77u);
  EXPECT_EQ(wide.substr(14, 9), "%12345678");
  EXPECT_EQ(wide.substr(25, 8), "03-15-90");
  EXPECT_EQ(wide.substr(75), "UT");
}

class WriteListingRecordTest : public ::testing::Test {
 protected:
  // The files work through a pointer to the fixture's own file system, which must live as long as
  // they do. The environment function finds no variable, whatever the machine has set.
  WriteListingRecordTest() {
    files.fs = &fs;
    files.env = [](const std::string&) { return std::optional<std::string>(); };
  }
  RealFileSystem fs;
  TextFiles files;
  TempDir dir;
  FakeConsole fake;
};

// Notes what the master listing holds each time a screen is shown.
struct ListingWatchingRenderer : RecordingRenderer {
  // Must be set before the first screen is shown, since Show reads this file.
  std::string path;
  std::vector<std::string> listingAtShow;
  void Show(const Screen& screen) override {
    // The base class still gets each screen, because the test also looks at the recorded frames.
    RecordingRenderer::Show(screen);
    listingAtShow.push_back(ReadFile(path));
  }
};

TEST_F(WriteListingRecordTest, EachRecordReachesTheFileBeforeTheNextScreen) {
  std::string path = dir / "MASTER.LST";
  // Opening creates the listing empty, which is the state the first frame is expected to find.
  TextFile master = OpenForWriting(files, path);
  ListingWatchingRenderer watcher;
  watcher.path = path;
  // Replaces the console's renderer, so the refresh inside the call under test reaches the
  // watcher.
  fake.console.io.renderer = &watcher;

  WriteListingRecord(fake.console, files, master, Facts("ONE.ZIP     ", 10), "first", "UT", 6);
  // The notice is on the terminal while the record is written.
  ASSERT_EQ(watcher.frames.size(), 1u);
  // 19 blanks and the 24 characters of the notice make 43; the rest of the row is left out of the
  // comparison.
  EXPECT_EQ(watcher.frames[0].RowText(12).substr(0, 43), std::string(19, ' ') + "Saving file information.");
  // Still empty at this moment: the notice is shown first and the record written after it.
  EXPECT_EQ(watcher.listingAtShow[0], "");
  EXPECT_EQ(fake.Text(1), "TAGLIS 2.0c");
  EXPECT_EQ(fake.Text(12), std::string(19, ' ') + "Saving file information.");
  // The notice ends with a new line, which leaves the cursor at the start of the next row.
  EXPECT_EQ(fake.console.screen.row, 13);
  EXPECT_EQ(fake.console.screen.column, 1);
  std::string first = Record("ONE.ZIP", Blanks(5) + "10", "first UT\r\n");
  EXPECT_EQ(ReadFile(path), first);  // still open, already on disk

  // "second" fills the 6 columns exactly and the code is empty, so the line end follows the
  // description directly. The first record must still stand before it.
  WriteListingRecord(fake.console, files, master, Facts("TWO.ZIP     ", 20), "second", "", 6);
  EXPECT_EQ(ReadFile(path), first + Record("TWO.ZIP", Blanks(5) + "20", "second\r\n"));
  // Closing must add nothing, neither a repeated record nor an end mark.
  CloseFile(files, master);
  EXPECT_EQ(ReadFile(path), first + Record("TWO.ZIP", Blanks(5) + "20", "second\r\n"));
}

}  // namespace
}  // namespace taglis
