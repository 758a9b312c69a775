/*
 * Checks the in-memory file system against the results Linux gives, then uses it as the inner
 * layer to check fault injection. Each test builds its own tree, so the steps within a test depend
 * on each other but the tests do not. File contents are read back through FileContents, apart from
 * the descriptors under test.
 */
#include "support/memory_file_system.h"
#include "support/fault_injecting_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace taglis {
namespace {

TEST(MemoryFileSystemTest, OpenFlagsBehaveLikeLinux) {
  MemoryFileSystem fs;
  fs.AddDirectory("/d");
  fs.AddFile("/d/f", "hello");

  EXPECT_EQ(fs.Open("/d/missing", O_RDONLY, 0), -ENOENT);
  EXPECT_EQ(fs.Open("/nodir/f", O_WRONLY | O_CREAT, 0666), -ENOENT);
  EXPECT_EQ(fs.Open("/d/f/x", O_RDONLY, 0), -ENOTDIR);
  EXPECT_EQ(fs.Open("/d", O_WRONLY, 0), -EISDIR);
  EXPECT_EQ(fs.Open("/d/f", O_WRONLY | O_CREAT | O_EXCL, 0666), -EEXIST);
  EXPECT_EQ(fs.Open("", O_RDONLY, 0), -ENOENT);
  int dirFd = fs.Open("/d", O_RDONLY, 0);
  ASSERT_GE(dirFd, 0);  // as on Linux: only reading it fails
  char c;
  EXPECT_EQ(fs.Read(dirFd, &c, 1), -EISDIR);
  fs.Close(dirFd);

  int fd = fs.Open("/d/f", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  char buffer[8] = {};
  EXPECT_EQ(fs.Read(fd, buffer, 3), 3);
  // The read stopped at offset 3, so "hello" becomes "helLP". The length stays 5, as the seek to
  // the end confirms, and truncating to 2 leaves "he".
  EXPECT_EQ(fs.Write(fd, "LP", 2), 2);  // at the offset the read left
  EXPECT_EQ(fs.Seek(fd, 0, SEEK_END), 5);
  EXPECT_EQ(fs.Truncate(fd, 2), 0);
  fs.Close(fd);
  EXPECT_EQ(fs.FileContents("/d/f"), "he");

  fd = fs.Open("/d/f", O_WRONLY | O_APPEND, 0);
  // Has no effect on the write that follows: append mode puts "y" after "he" and not over the "h".
  fs.Seek(fd, 0, SEEK_SET);
  fs.Write(fd, "y", 1);
  fs.Close(fd);
  EXPECT_EQ(fs.FileContents("/d/f"), "hey");

  fd = fs.Open("/d/f", O_WRONLY | O_TRUNC, 0);
  fs.Close(fd);
  EXPECT_EQ(fs.FileContents("/d/f"), "");
  EXPECT_EQ(fs.openDescriptors(), 0);
}

TEST(MemoryFileSystemTest, ListsInCreationOrderAndStats) {
  MemoryFileSystem fs;
  fs.AddDirectory("/d/sub");
  fs.AddFile("/d/zeta", "12345");
  int fd = fs.Open("d/alpha", O_WRONLY | O_CREAT, 0666);  // relative: from the root
  fs.Close(fd);
  std::vector<std::string> names;
  ASSERT_EQ(fs.ListDirectory("/d", &names), 0);
  // Creation order differs from alphabetical order here, so a sorted listing would fail.
  EXPECT_EQ(names, (std::vector<std::string>{"sub", "zeta", "alpha"}));
  EXPECT_EQ(fs.ListDirectory("/d/zeta", &names), -ENOTDIR);

  struct stat info;
  ASSERT_EQ(fs.Stat("/d/zeta", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 5);
  ASSERT_EQ(fs.Lstat("/d/sub/", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(fs.Stat("/d/zeta/", &info), -ENOTDIR);
  EXPECT_EQ(fs.Stat("/d/sub/../zeta", &info), 0);

  EXPECT_EQ(fs.Unlink("/d/sub"), -EISDIR);
  EXPECT_EQ(fs.Unlink("/d/zeta"), 0);
  EXPECT_EQ(fs.Stat("/d/zeta", &info), -ENOENT);
}

TEST(MemoryFileSystemTest, LockExcludesOtherDescriptorsUntilClosed) {
  MemoryFileSystem fs;
  fs.AddFile("/f", "");
  int first = fs.Open("/f", O_RDWR, 0);
  int second = fs.Open("/f", O_RDWR, 0);
  EXPECT_EQ(fs.Lock(first), 0);
  // Locking again through the holder succeeds; only the second descriptor is refused.
  EXPECT_EQ(fs.Lock(first), 0);
  EXPECT_EQ(fs.Lock(second), -EWOULDBLOCK);
  fs.Close(first);
  EXPECT_EQ(fs.Lock(second), 0);
  fs.Close(second);
}

TEST(FaultInjectingFileSystemTest, FailsExactlyTheChosenCall) {
  MemoryFileSystem inner;
  inner.AddFile("/f", "abc");
  FaultInjectingFileSystem fs(inner);
  // Stat is call 1, Open call 2 and the first Read call 3. The second Read is call 4 and must
  // succeed.
  fs.FailAt(3, EIO);
  struct stat info;
  EXPECT_EQ(fs.Stat("/f", &info), 0);
  int fd = fs.Open("/f", O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  char buffer[4];
  EXPECT_FALSE(fs.fired());
  EXPECT_EQ(fs.Read(fd, buffer, 3), -EIO);
  EXPECT_TRUE(fs.fired());
  // All 3 bytes arrive, which shows that the failed read did not move the inner offset.
  EXPECT_EQ(fs.Read(fd, buffer, 3), 3);
  // Four calls have been counted by now, so 5 selects the Close that comes next.
  fs.FailAt(5, ENOSPC);
  EXPECT_EQ(fs.Close(fd), -ENOSPC);
  EXPECT_EQ(inner.openDescriptors(), 0);  // a failed close still releases it
  EXPECT_EQ(fs.calls(), 5);
}

}  // namespace
}  // namespace taglis
