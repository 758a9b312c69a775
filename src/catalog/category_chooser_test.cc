/*
 * Runs the category chooser against a fake console and files in a temporary folder, comparing
 * screen rows, the returned code and the open files with what is expected. The grid of places is
 * first walked on its own, with no console or file. The fixture's tests then write a category
 * file, queue the typed keys and go through Choose. The table of open files lasts for a whole
 * test, so a test with several cases must find or leave it empty between runs.
 */
#include "catalog/category_chooser.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace taglis {
namespace {

using testing::FakeConsole;
using testing::TempDir;
using testing::WriteFile;

// The loop keeps the order ChooseCategory uses: make room, use the place, then mark it written.
// Sixteen columns of 14 rows give 224 places.
TEST(CategoryLayoutTest, PlacesOfTheCodes) {
  struct Place {
    int row, column;
  };
  std::vector<Place> places;
  CategoryLayout layout;
  while (MakeRoomForCode(layout)) {
    places.push_back({layout.row, layout.column});
    CodeWritten(layout);
  }
  ASSERT_EQ(places.size(), static_cast<std::size_t>(kMaxCategoryCodes));
  // The refusing call has already moved the column, 77 + 5 = 82, so a layout is of no use for
  // placing codes after a false.
  EXPECT_EQ(layout.column, 82);
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].row, 5 + static_cast<int>(i % 14)) << i;
    EXPECT_EQ(places[i].column, 2 + 5 * static_cast<int>(i / 14)) << i;
  }
  EXPECT_EQ(places[13].row, 18);
  EXPECT_EQ(places[14].row, 5);
  EXPECT_EQ(places[14].column, 7);
  EXPECT_EQ(places[223].row, 18);
  EXPECT_EQ(places[223].column, 77);
}

// Codes run from C1 to C224, at most four characters, so neighbours in columns 5 apart never
// touch.
std::string Records(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "Description " + std::to_string(i) + ",C" + std::to_string(i) + ",x\r\n";
  }
  return text;
}

class ChooseCategoryTest : public ::testing::Test {
 protected:
  ChooseCategoryTest() {
    files.fs = &fs;
    files.env = [](const std::string&) { return std::optional<std::string>(); };
    setup.categoryFilePath = dir / "CATEGORY.DEF";
    // Small letters on purpose: a default that was upper-cased like a typed answer would show up
    // as MISC.
    setup.defaultCategory = "misc";
  }

  std::optional<std::string> Choose(FakeConsole& fc) {
    fc.console.files = &files;
    return ChooseCategory(fc.console, files, setup);
  }

  bool AnyFileOpen() const {
    for (bool used : files.used) {
      if (used) return true;
    }
    return false;
  }

  // The answer's line end on row 25 scrolls rows 1 to 24 up by one, so a
  // code placed on row r is found on row r - 1 afterwards.
  static std::string CodeAt(const FakeConsole& fc, int row, int column, std::size_t length) {
    // Screen columns count from 1 and string positions from 0, hence column - 1.
    return fc.Row(row - 1).substr(static_cast<std::size_t>(column - 1), length);
  }

  // The order matters on destruction: files holds a pointer to fs, so it is declared after it and
  // goes first.
  TempDir dir;
  RealFileSystem fs;
  TextFiles files;
  taglis::Setup setup;
};

TEST_F(ChooseCategoryTest, EmptyFileStillAsks) {
  WriteFile(setup.categoryFilePath, "");
  FakeConsole fc("b1\r");
  EXPECT_EQ(Choose(fc), "B1");
  EXPECT_EQ(fc.Text(2), "         Choose the correct category code for this file:");
  EXPECT_EQ(fc.Text(25), "         What is the code for this file? b1");
  // These are the code rows 5 to 18 after the scroll by one.
  for (int row = 4; row <= 17; ++row) EXPECT_EQ(fc.Text(row), "") << row;
  EXPECT_FALSE(AnyFileOpen());
}

TEST_F(ChooseCategoryTest, LayoutByRecordCount) {
  struct Case {
    int records;
    int lastRow, lastColumn;
  };
  // The edges of the grid: the first place, the last of column one, the first of column two and
  // the last of all. Before the 15th code the count is 15, so the layout moves to row 5, column 2
  // + 5 = 7.
  const Case cases[] = {{1, 5, 2}, {14, 18, 2}, {15, 5, 7}, {224, 18, 77}};
  for (const Case& c : cases) {
    WriteFile(setup.categoryFilePath, Records(c.records));
    FakeConsole fc("\r");
    EXPECT_EQ(Choose(fc), "misc") << c.records;
    std::string last = "C" + std::to_string(c.records);
    EXPECT_EQ(CodeAt(fc, c.lastRow, c.lastColumn, last.size()), last) << c.records;
    EXPECT_EQ(CodeAt(fc, 5, 2, 2), "C1") << c.records;
    EXPECT_EQ(fc.Text(2), "         Choose the correct category code for this file:");
    EXPECT_FALSE(AnyFileOpen());
  }
}

TEST_F(ChooseCategoryTest, FullScreenOfCodes) {
  WriteFile(setup.categoryFilePath, Records(224));
  FakeConsole fc("\r");
  ASSERT_TRUE(Choose(fc).has_value());
  for (int i = 1; i <= 224; ++i) {
    std::string code = std::string("C").append(std::to_string(i));
    int row = 5 + (i - 1) % 14;
    int column = 2 + 5 * ((i - 1) / 14);
    EXPECT_EQ(CodeAt(fc, row, column, code.size()), code);
  }
  // Row 19 (now 18) holds nothing: the 224th code's line end at column 81
  // moved down one row only.
  EXPECT_EQ(fc.Text(18), "");
}

TEST_F(ChooseCategoryTest, TooManyCodesStopsBeforeReadingThe225th) {
  // A 225th record of one field would end the run with "Input past end of
  // file" if it were read.
  WriteFile(setup.categoryFilePath, Records(224) + "ONLY");
  WriteFile(dir / "MASTER.LST", "");
  // A second open file shows that the early stop closes every file, not just the category file.
  TextFile master = OpenForAppending(files, dir / "MASTER.LST");
  ASSERT_TRUE(master.IsOpen());
  FakeConsole fc("b1\r");
  EXPECT_EQ(Choose(fc), std::nullopt);
  EXPECT_EQ(fc.Text(12), "              Cannot handle so many category codes. Exiting program.");
  for (int row = 1; row <= 25; ++row) {
    if (row != 12) {
      EXPECT_EQ(fc.Text(row), "") << row;
    }
  }
  EXPECT_FALSE(AnyFileOpen());
  // 90 ticks at about 18.2 a second last some 4.94 seconds, hence the bound just below 5.
  EXPECT_GE(fc.clock.totalSlept(), 4.9);  // 5 x 18 ticks
  EXPECT_EQ(fc.keys.remaining(), 3u);     // no question was asked
}

TEST_F(ChooseCategoryTest, FileEndings) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"CR LF", "a,C1,x\r\nb,C2,y\r\n", {"C1", "C2"}},
      {"no line end", "a,C1,x\r\nb,C2,y", {"C1", "C2"}},
      {"CR LF and Ctrl-Z", "a,C1,x\r\nb,C2,y\r\n\x1A", {"C1", "C2"}},
      {"Ctrl-Z hides the rest", "a,C1,x\r\n\x1A" "b,C2,y\r\n", {"C1"}},
      {"quoted code with a comma", "a,\"A,B\",x\r\n", {"A,B"}},
      {"blanks around fields", "  a ,  C1  , x\r\n", {"C1"}},
  };
  for (const Case& c : cases) {
    WriteFile(setup.categoryFilePath, c.text);
    FakeConsole fc("\r");
    EXPECT_EQ(Choose(fc), "misc") << c.name;
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(fc.Text(4 + static_cast<int>(i), 2), c.codes[i]) << c.name;
    }
    // The row below the last expected code must be blank, which catches an extra record read from
    // a line end or from text after Ctrl-Z.
    EXPECT_EQ(fc.Text(4 + static_cast<int>(c.codes.size())), "") << c.name;
  }
}

// The end of the file is tested only before a record, never between its fields. An empty last line
// therefore starts a record and supplies its first field, and the read of the second one fails.
TEST_F(ChooseCategoryTest, Failures) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no file
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"empty line after the last record", "a,C1,x\r\n\r\n", "", "Input past end of file"},
      {"last record of two fields", "a,C1,x\r\nb,C2", "", "Input past end of file"},
      {"missing file", std::nullopt, "", "File not found"},
      {"missing directory", std::nullopt, dir / "NODIR/CATEGORY.DEF", "Path not found"},
  };
  int fileNumber = 0;
  for (const Case& c : cases) {
    ++fileNumber;
    // Each case gets a name of its own, so the missing file cannot be found as a leftover of an
    // earlier case.
    setup.categoryFilePath = c.path.empty() ? dir / ("CAT" + std::to_string(fileNumber)) : c.path;
    if (c.text) WriteFile(setup.categoryFilePath, *c.text);
    FakeConsole fc("b1\r");
    try {
      Choose(fc);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.message, c.message) << c.name;
    }
    // The exception leaves ChooseCategory before its own CloseFile, so the file may still be open
    // here.
    CloseAllFiles(files);
  }
}

TEST_F(ChooseCategoryTest, Answers) {
  WriteFile(setup.categoryFilePath, "a,C1,x\r\n");
  struct Case {
    std::string typed;
    std::string defaultCategory;
    std::string code;
  };
  const Case cases[] = {
      {"b1", "misc", "B1"},
      {"", "misc", "misc"},          // the default as stored, small letters kept
      {"   ", "Gen", "Gen"},         // blanks only are empty
      {"zz9", "misc", "ZZ9"},        // not among the codes shown, taken all the same
      {"\"x,y\"", "misc", "X,Y"},
      {"\x82t\xE9", "misc", "\x82T\xE9"},  // only a to z are upper-cased
  };
  for (const Case& c : cases) {
    setup.defaultCategory = c.defaultCategory;
    FakeConsole fc(c.typed + "\r");
    EXPECT_EQ(Choose(fc), c.code) << c.typed;
  }
}

TEST_F(ChooseCategoryTest, LongAnswerPassesColumn80OfTheLastRow) {
  WriteFile(setup.categoryFilePath, "a,C1,x\r\n");
  // The prompt fills columns 10 to 41 of row 25, so the answer has 39
  // columns there; the rest goes on at row 24 after rows 1 to 24 scroll, and
  // the line end after it scrolls once more.
  std::string typed;
  for (int i = 0; i < 50; ++i) typed += static_cast<char>('a' + i % 26);
  FakeConsole fc(typed + "\r");
  std::string upper = typed;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  EXPECT_EQ(Choose(fc), upper);
  EXPECT_EQ(fc.Row(25), "         What is the code for this file? " + typed.substr(0, 39));
  // Of the 50 letters 39 fit on row 25; the other 11 are written on row 24 and moved to 23 by the
  // line end.
  EXPECT_EQ(fc.Text(23), typed.substr(39));
  EXPECT_EQ(fc.Text(24), "");
  // Two scrolls in all: the heading goes from row 3 to 1, the first code from row 5 to 3.
  EXPECT_EQ(fc.Text(1), "         Choose the correct category code for this file:");
  EXPECT_EQ(fc.Text(3, 2), "C1");
}

}  // namespace
}  // namespace taglis
