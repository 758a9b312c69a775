/*
 * Checks the path derivation on a table of names, and the copy on a file system held in memory.
 * Tests of the copy open the listing themselves, pass the descriptor to WriteBackup, then read the
 * files back by name, so what is left behind counts as much as what is thrown. The last test puts
 * a fault-injecting wrapper around the same memory file system and moves the failure one call
 * further each round.
 */
#include "runtime/backup_file.h"

#include <fcntl.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "support/fault_injecting_file_system.h"
#include "support/memory_file_system.h"

namespace taglis {
namespace {

// A dot in a directory name (r.d) or at the front of a name (.listing) starts no extension, so BAK
// is appended there. One upper-case letter is enough for BAK, as in Master.lst. MASTER.BAK maps to
// itself, the case WriteBackup has to refuse.
TEST(BackupPathForTest, ExtensionBakInTheNamesLetterCase) {
  struct Case {
    const char* path;
    const char* backup;
  };
  const Case cases[] = {
      {"/srv/rbbs/MASTER.LST", "/srv/rbbs/MASTER.BAK"}, {"/srv/rbbs/master.lst", "/srv/rbbs/master.bak"},
      {"/srv/rbbs/Master.lst", "/srv/rbbs/Master.BAK"}, {"/srv/rbbs/MASTER", "/srv/rbbs/MASTER.BAK"},
      {"/srv/r.d/files", "/srv/r.d/files.bak"},         {"MASTER.LST", "MASTER.BAK"},
      {"C:\\RBBS\\MASTER.LST", "C:\\RBBS\\MASTER.BAK"}, {"/srv/.listing", "/srv/.listing.bak"},
      {"/srv/MASTER.BAK", "/srv/MASTER.BAK"},
  };
  for (const Case& c : cases) EXPECT_EQ(BackupPathFor(c.path), c.backup) << c.path;
}

class WriteBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddDirectory("/b");
    fs.AddFile("/b/MASTER.LST", kListing);
  }
  int OpenListing(FileSystem& through) { return through.Open("/b/MASTER.LST", O_RDWR, 0); }

  // The byte 0x1A stands before the last word, so a copy that took it for the end of the text
  // would lose "hidden".
  static constexpr const char* kListing = "A.ZIP   1  01-01-90  one\r\nB.ZIP   2  01-01-90  two\r\n\x1ahidden";
  MemoryFileSystem fs;
};

TEST_F(WriteBackupTest, CopiesEveryByteAndReplacesAnOlderBackup) {
  fs.AddFile("/b/MASTER.BAK", "an older backup");
  int fd = OpenListing(fs);
  WriteBackup(fs, fd, "MASTER.LST", "/b/MASTER.LST", "Test");
  EXPECT_EQ(fs.FileContents("/b/MASTER.BAK"), kListing);
  EXPECT_EQ(fs.FileContents("/b/MASTER.LST"), kListing);
  EXPECT_EQ(fs.FileContents("/b/MASTER.BAK.tmp"), std::nullopt);
  // Seeking by 0 from the current place only reads the offset.
  EXPECT_EQ(fs.Seek(fd, 0, SEEK_CUR), 0);
  fs.Close(fd);
}

TEST_F(WriteBackupTest, ADirectoryInThePlaceOfTheBackupIsAFailureThatChangesNothing) {
  fs.AddDirectory("/b/MASTER.BAK");
  int fd = OpenListing(fs);
  try {
    WriteBackup(fs, fd, "MASTER.LST", "/b/MASTER.LST", "Test");
    ADD_FAILURE() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.path, "MASTER.BAK");
    EXPECT_EQ(e.systemPath, "/b/MASTER.BAK");
  }
  EXPECT_EQ(fs.FileContents("/b/MASTER.LST"), kListing);
  EXPECT_EQ(fs.FileContents("/b/MASTER.BAK.tmp"), std::nullopt);
  fs.Close(fd);
}

TEST_F(WriteBackupTest, AListingNamedLikeItsBackupIsRefused) {
  fs.AddFile("/b/OLD.BAK", "x");
  int fd = fs.Open("/b/OLD.BAK", O_RDWR, 0);
  EXPECT_THROW(WriteBackup(fs, fd, "OLD.BAK", "/b/OLD.BAK", "Test"), FatalError);
  EXPECT_EQ(fs.FileContents("/b/OLD.BAK"), "x");
  fs.Close(fd);
}

// Every call of the copy failing in turn: either the backup is the new
// whole copy, or the run fails with the older backup still whole and no
// temporary file left; the listing is never changed.
TEST_F(WriteBackupTest, AnyFailingCallLeavesAWholeBackupAndTheListingAsItWas) {
  // The loop has no upper bound: it ends with the first round whose failAt lies beyond the last
  // call made.
  for (long failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    fs.AddFile("/b/MASTER.BAK", "an older backup");
    FaultInjectingFileSystem faulty(fs);
    // Opened through fs, not faulty, so that only calls made by WriteBackup can fail.
    int fd = OpenListing(fs);
    faulty.FailAt(failAt, EIO);
    bool failed = false;
    try {
      WriteBackup(faulty, fd, "MASTER.LST", "/b/MASTER.LST", "Test");
    } catch (const FatalError& e) {
      failed = true;
      EXPECT_EQ(e.error, EIO);
    }
    fs.Close(fd);
    EXPECT_EQ(fs.FileContents("/b/MASTER.LST"), kListing);
    EXPECT_EQ(fs.FileContents("/b/MASTER.BAK.tmp"), std::nullopt);
    std::optional<std::string> backup = fs.FileContents("/b/MASTER.BAK");
    if (failed) {
      // Both contents are right after a failure: a directory fsync that fails comes after the
      // rename, when the new copy is already in place.
      EXPECT_TRUE(backup == kListing || backup == "an older backup");
    } else {
      EXPECT_EQ(backup, kListing);
    }
    if (!faulty.fired()) break;
  }
}

}  // namespace
}  // namespace taglis
