/*
 * Checks how the fixed tables are filled from real files: which bytes make a line, how a line is
 * cut or filled, and which failure ends a load. The fixture points both listing paths into a
 * temporary directory; a test writes the files, loads them through LoadMessage and compares the
 * stored lines with the expected text. One store serves all the loads of a test, which works
 * because loading a listing starts by setting its table's count to 0.
 */
#include "listings/listing_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <optional>
#include <string>
#include <vector>

#include "listings/listing_index.h"
#include "runtime/pending_block.h"
#include "runtime/errors.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The text may have at most 83 bytes: the subtraction is unsigned, so a longer one would wrap to a
// huge count and the string constructor would throw.
std::string Filled(const std::string& text) { return text + std::string(83 - text.size(), ' '); }

class ListingStoreTest : public ::testing::Test {
 protected:
  ListingStoreTest() {
    files.fs = &fs;
    files.env = [](const std::string&) { return std::optional<std::string>(); };
    setup.uploadedListingPath = dir / "upload.lst";
    setup.masterListingPath = dir / "master.lst";
  }
  // The message the load ends with, or "" when it loads.
  std::string LoadMessage() {
    // Only a FatalError becomes a message; an exception of another type fails the test by itself.
    try {
      LoadListings(store, files, setup);
    } catch (const FatalError& error) {
      return error.message;
    }
    return "";
  }
  // Asked after loads that succeed and loads that throw, since the loader has to give its file
  // slot back on both ways out.
  bool AnyFileOpen() const {
    for (bool used : files.used)
      if (used) return true;
    return false;
  }
  // Counts from 0 over the raw array, while Uploaded and Master count slots from 1.
  static std::vector<std::string> Lines(const ListingLine* lines, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(lines[i].Text());
    return texts;
  }

  // The files must lie on the disk, as the tests also reach them through std::filesystem. Declared
  // before `files`, which keeps a pointer to it, so it is destroyed after it.
  RealFileSystem fs;
  TextFiles files;
  TempDir dir;
  taglis::Setup setup;
  ListingStore store = CreateListingStore();
};

TEST_F(ListingStoreTest, CreatedEmptyWithBothTablesReserved) {
  EXPECT_NE(store.uploadedLines, nullptr);
  EXPECT_NE(store.masterLines, nullptr);
  EXPECT_EQ(store.uploadedCount, 0);
  EXPECT_EQ(store.masterCount, 0);
}

TEST_F(ListingStoreTest, LinesAsStored) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string hundred(100, 'x');
  // The literals are split after \x1A because a hex escape would take a following A or C as
  // further digits. The NUL case gives its length, 5, as the string would otherwise end at the
  // NUL.
  const Case cases[] = {
      {"empty file", "", {}},
      {"Ctrl-Z at the start", "\x1A" "A\r\n", {}},
      {"nothing after a Ctrl-Z is read", "A\r\nB\r\n\x1A" "C\r\n", {Filled("A"), Filled("B")}},
      {"LF alone is part of the line", "A\nB\nC\n", {Filled("A\nB\nC\n")}},
      {"NUL bytes are dropped", std::string("A\0B\r\n", 5), {Filled("AB")}},
      {"empty lines take slots", "\r\n\r\nX\r\n", {Filled(""), Filled(""), Filled("X")}},
      {"CR CR LF is a line and an empty line", "A\r\r\n", {Filled("A"), Filled("")}},
      {"a last line without CR LF", "A\r\nB", {Filled("A"), Filled("B")}},
      {"a short line is filled", "ABCDE\r\n", {Filled("ABCDE")}},
      {"a long line is cut to 83", hundred + "\r\nY\r\n", {std::string(83, 'x'), Filled("Y")}},
      {"exactly 83 stays whole", std::string(83, 'z') + "\r\n", {std::string(83, 'z')}},
  };
  // Both listings get the same bytes, so one expected list serves both tables.
  for (const Case& c : cases) {
    WriteFile(setup.uploadedListingPath, c.bytes);
    WriteFile(setup.masterListingPath, c.bytes);
    ASSERT_EQ(LoadMessage(), "") << c.what;
    EXPECT_EQ(Lines(store.uploadedLines.get(), store.uploadedCount), c.lines) << c.what;
    EXPECT_EQ(Lines(store.masterLines.get(), store.masterCount), c.lines) << c.what;
    EXPECT_FALSE(AnyFileOpen()) << c.what;
  }
}

// A last line without its CR LF is a line like any other: stored, counted
// and named by the index, in either listing, whatever it looks like. Only
// the part of a block that the note beside the listing says a run of ours
// left unfinished is none of the listing's lines.
TEST_F(ListingStoreTest, AnUnendedLastLineIsALineUnlessANoteSaysItIsOurUnfinishedBlock) {
  const std::string record = "NEW1.ZIP      1234  01-01-90  About NEW1\r\n";
  struct Case {
    const char* what;
    std::string master;
    bool noted;  // a note of a block from byte 12 (behind "OLD.ZIP  1\r\n") on
    std::vector<std::string> lines;
  };
  // The first line with its CR LF is 12 bytes, so our block starts at byte 12. In the case with
  // NEW2.ZIP the file agrees with `record` for "NEW1.ZIP" and four blanks; there the record has
  // another blank and the file an N, so what follows is the hand-typed line.
  const Case cases[] = {
      {"a hand-typed last line", "OLD.ZIP  1\r\nNEW1.ZIP      12", false, {"OLD.ZIP  1", "NEW1.ZIP      12"}},
      {"a last line and its CR", "OLD.ZIP  1\r\nNEW1.ZIP      12\r", false, {"OLD.ZIP  1", "NEW1.ZIP      12"}},
      {"the only line", "NEW1.ZIP      12", false, {"NEW1.ZIP      12"}},
      {"part of our block", "OLD.ZIP  1\r\nNEW1.ZIP      12", true, {"OLD.ZIP  1"}},
      {"our block but its LF", "OLD.ZIP  1\r\n" + record.substr(0, record.size() - 1), true, {"OLD.ZIP  1"}},
      {"part of our block, then a hand-typed line", "OLD.ZIP  1\r\nNEW1.ZIP    NEW2.ZIP\r\n", true,
       {"OLD.ZIP  1", "NEW2.ZIP"}},
      {"our block whole", "OLD.ZIP  1\r\n" + record, true, {"OLD.ZIP  1", record.substr(0, record.size() - 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(setup.uploadedListingPath, "");
    WriteFile(setup.masterListingPath, c.master);
    // A note left by the case before would otherwise be read with this one's listing; removing a
    // note that is not there is no error.
    std::filesystem::remove(PendingNotePath(setup.masterListingPath));
    if (c.noted) {
      // The note identifies the listing by device and inode, so these are taken after the file has
      // been written.
      struct stat facts {};
      ASSERT_EQ(fs.Stat(setup.masterListingPath, &facts), 0);
      ASSERT_TRUE(WritePendingNote(fs, setup.masterListingPath, {facts.st_dev, facts.st_ino, 12, record}, false));
    }
    ASSERT_EQ(LoadMessage(), "");
    std::vector<std::string> filled;
    for (const std::string& line : c.lines) filled.push_back(Filled(line));
    EXPECT_EQ(Lines(store.masterLines.get(), store.masterCount), filled);
    ListingIndex index = LoadListingIndex(files, setup);
    // True when the last expected line starts with NEW1.ZIP; each case lists at least one line,
    // which back() needs.
    const bool named = c.lines.back().rfind("NEW1.ZIP", 0) == 0;
    EXPECT_EQ(InMaster(index, "NEW1.ZIP    "), named);
    EXPECT_EQ(InMaster(index, "NEW2.ZIP    "), c.lines.back() == "NEW2.ZIP");
  }
  std::filesystem::remove(PendingNotePath(setup.masterListingPath));
  WriteFile(setup.uploadedListingPath, "NEW1.ZIP      12");
  ASSERT_EQ(LoadMessage(), "");
  EXPECT_EQ(Lines(store.uploadedLines.get(), store.uploadedCount), std::vector<std::string>{Filled("NEW1.ZIP      12")})
      << "the uploaded-files listing's last line counts as it stands";
  // The pointer leads into a temporary index that is gone after this statement, so it is only
  // compared with null.
  EXPECT_NE(FindUploaded(LoadListingIndex(files, setup), "NEW1.ZIP    "), nullptr);
}

// The listings differ in length and text, so that swapped tables or counts would show.
TEST_F(ListingStoreTest, EachListingGoesToItsOwnTable) {
  WriteFile(setup.uploadedListingPath, "UP1\r\nUP2\r\n");
  WriteFile(setup.masterListingPath, "M1\r\n");
  ASSERT_EQ(LoadMessage(), "");
  EXPECT_EQ(Lines(store.uploadedLines.get(), store.uploadedCount),
            (std::vector<std::string>{Filled("UP1"), Filled("UP2")}));
  EXPECT_EQ(Lines(store.masterLines.get(), store.masterCount), (std::vector<std::string>{Filled("M1")}));
  EXPECT_EQ(store.Uploaded(2).Text(), Filled("UP2"));
  EXPECT_EQ(store.Master(1).Text(), Filled("M1"));
}

// Numbered from 1, so that slot n holds "LINEn".
std::string NumberedLines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += "LINE" + std::to_string(i) + "\r\n";
  return bytes;
}

TEST_F(ListingStoreTest, TwelveHundredLinesFitAndOneMoreDoesNot) {
  WriteFile(setup.uploadedListingPath, NumberedLines(1200));
  WriteFile(setup.masterListingPath, NumberedLines(1200) + "\x1A");
  ASSERT_EQ(LoadMessage(), "");
  EXPECT_EQ(store.uploadedCount, 1200);
  EXPECT_EQ(store.masterCount, 1200);
  EXPECT_EQ(store.Master(1200).Text(), Filled("LINE1200"));

  // Both listings are first made short, so that only the one at `path` is too long and each
  // table's limit is tested alone.
  for (const std::string& path : {setup.uploadedListingPath, setup.masterListingPath}) {
    WriteFile(setup.uploadedListingPath, "A\r\n");
    WriteFile(setup.masterListingPath, "A\r\n");
    WriteFile(path, NumberedLines(1201));
    EXPECT_EQ(LoadMessage(), "Subscript out of range") << path;
    EXPECT_FALSE(AnyFileOpen());
  }
}

// The uploaded listing is loaded first, so its failure hides one of the master.
TEST_F(ListingStoreTest, MissingFilesAndDirectories) {
  struct Case {
    const char* what;
    bool uploadedExists, masterExists;
    std::string uploadedPath, masterPath;
    const char* message;
  };
  std::string missingDirectory = dir / "nodir/listing.lst";
  const Case cases[] = {
      {"missing uploaded listing", false, true, dir / "none.lst", dir / "master.lst", "File not found"},
      {"missing master listing", true, false, dir / "upload.lst", dir / "none.lst", "File not found"},
      {"missing directory of the master", true, false, dir / "upload.lst", missingDirectory, "Path not found"},
      {"missing directory of the uploaded", false, true, missingDirectory, dir / "master.lst", "Path not found"},
      // Were the master looked at first, this would be "Path not found".
      {"the uploaded listing fails first", false, false, dir / "none.lst", missingDirectory, "File not found"},
  };
  // Files written for earlier cases stay in the directory; a missing listing therefore has a path
  // that no case creates, rather than just being left unwritten.
  for (const Case& c : cases) {
    setup.uploadedListingPath = c.uploadedPath;
    setup.masterListingPath = c.masterPath;
    if (c.uploadedExists) WriteFile(c.uploadedPath, "U\r\n");
    if (c.masterExists) WriteFile(c.masterPath, "M\r\n");
    EXPECT_EQ(LoadMessage(), c.message) << c.what;
    EXPECT_FALSE(AnyFileOpen()) << c.what;
  }
}

TEST(MakeListingLineTest, CutOrFilledTo83) {
  EXPECT_EQ(MakeListingLine("").Text(), std::string(83, ' '));
  EXPECT_EQ(MakeListingLine("ABCDE").Text().substr(0, 12), "ABCDE       ");
  // 85 bytes go in; the last q and the r fall away.
  EXPECT_EQ(MakeListingLine(std::string(84, 'q') + "r").Text(), std::string(83, 'q'));
}

}  // namespace
}  // namespace taglis
