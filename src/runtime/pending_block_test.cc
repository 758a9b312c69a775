#include "runtime/pending_block.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/memory_file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(PendingBlockTest, TheNoteStandsBesideItsFileBehindADot) {
  EXPECT_EQ(PendingNotePath("/srv/rbbs/MASTER.LST"), "/srv/rbbs/.MASTER.LST.taglis-pending");
  EXPECT_EQ(PendingNotePath("taglis.log"), ".taglis.log.taglis-pending");
  EXPECT_EQ(PendingNotePath("/MASTER"), "/.MASTER.taglis-pending");
}

// The block's bytes come back as they went (line ends, NUL, Ctrl-Z and a
// header-like line among them); a note cut short at any byte, as a kill
// while it is written leaves it, is no note.
TEST(PendingBlockTest, ANoteReadsBackWholeOrNotAtAll) {
  MemoryFileSystem fs;
  fs.AddDirectory("/b");
  const PendingBlock block{7, 123456789, 4321,
                           std::string("A\r\ntaglis pending block 1 2 3 4\n\0\x1A"
                                       "B\r\n",
                                       37)};
  ASSERT_TRUE(WritePendingNote(fs, "/b/L.LST", block, true));
  std::optional<PendingBlock> back = ReadPendingNote(fs, "/b/L.LST");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->device, block.device);
  EXPECT_EQ(back->inode, block.inode);
  EXPECT_EQ(back->start, block.start);
  EXPECT_EQ(back->bytes, block.bytes);

  const std::string note = *fs.FileContents(PendingNotePath("/b/L.LST"));
  for (std::size_t cut = 0; cut < note.size(); ++cut) {
    fs.AddFile(PendingNotePath("/b/L.LST"), note.substr(0, cut));
    EXPECT_FALSE(ReadPendingNote(fs, "/b/L.LST")) << "cut at " << cut;
  }
  fs.AddFile(PendingNotePath("/b/L.LST"), note + "x");
  EXPECT_FALSE(ReadPendingNote(fs, "/b/L.LST")) << "longer than it says";
  ClearPendingNote(fs, "/b/L.LST", true);
  EXPECT_FALSE(fs.FileContents(PendingNotePath("/b/L.LST")));
}

// A link planted under the note's name (a cron run as root writes it) is
// replaced, never written through.
TEST(PendingBlockTest, ALinkUnderTheNotesNameIsNotFollowed) {
  TempDir dir;
  const std::string listing = dir / "MASTER.LST";
  const std::string target = dir / "precious";
  WriteFile(listing, "A\r\n");
  WriteFile(target, "keep me");
  ASSERT_EQ(symlink(target.c_str(), PendingNotePath(listing).c_str()), 0);
  RealFileSystem fs;
  ASSERT_TRUE(WritePendingNote(fs, listing, {1, 2, 3, "B\r\n"}, true));
  EXPECT_EQ(ReadFile(target), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(PendingNotePath(listing)));
  ASSERT_TRUE(ReadPendingNote(fs, listing));
  EXPECT_EQ(ReadPendingNote(fs, listing)->bytes, "B\r\n");
}

}  // namespace
}  // namespace taglis
