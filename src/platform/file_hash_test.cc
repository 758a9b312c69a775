#include "platform/file_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/memory_file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

constexpr std::uint64_t kNoBound = ~std::uint64_t{0};

// A file of `size` bytes: holes, but `data` written at `at`.
void MakeSparse(const std::string& path, off_t size, off_t at, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ASSERT_EQ(::pwrite(fd, data.data(), data.size(), at), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

struct Opened {
  FileSystem& fs;
  OpenedFile file;
  Opened(FileSystem& system, const std::string& path) : fs(system) {
    EXPECT_EQ(OpenFileData(fs, path, &file), 0) << path;
  }
  ~Opened() { CloseFileData(fs, file); }
};

// The same bytes hash and compare alike whether their zeros are holes or
// written; a byte apart anywhere tells them apart; the holes are not read.
TEST(FileHashTest, HolesAndWrittenZerosAreTheSameBytes) {
  struct Case {
    const char* name;
    off_t size;
    off_t at;  // where the second file's data goes, the first's at the size's middle
    std::string data;
    bool same;
  };
  constexpr off_t kTerabyte = off_t{1} << 40;
  const Case cases[] = {
      {"a terabyte, the same data", kTerabyte, kTerabyte / 2, "data", true},
      {"a terabyte, a byte apart", kTerabyte, kTerabyte / 2, "date", false},
      {"a terabyte, the data elsewhere", kTerabyte, kTerabyte / 4, "data", false},
      {"the data across two blocks", 1 << 20, (1 << 19), "data", true},
  };
  RealFileSystem fs;
  for (const Case& c : cases) {
    testing::TempDir dir;
    MakeSparse(dir / "a", c.size, c.size / 2, "data");
    MakeSparse(dir / "b", c.size, c.at, c.data);
    Opened a(fs, dir / "a"), b(fs, dir / "b");
    ReadAllowance allowance{kNoBound};
    std::uint64_t hashA = 0, hashB = 0;
    ASSERT_TRUE(HashFileData(fs, a.file, allowance, &hashA).whole()) << c.name;
    ASSERT_TRUE(HashFileData(fs, b.file, allowance, &hashB).whole()) << c.name;
    bool same = false;
    ASSERT_TRUE(CompareFileData(fs, a.file, b.file, allowance, &same).whole()) << c.name;
    EXPECT_EQ(same, c.same) << c.name;
    EXPECT_EQ(hashA == hashB, c.same) << c.name;
    EXPECT_LE(allowance.read, 8u * 64 * 1024) << c.name;  // a few blocks, whatever the size
  }
  // The written zeros of a whole file hash as its holes do.
  testing::TempDir dir;
  MakeSparse(dir / "sparse", 3 << 16, (3 << 16) - 1, "x");
  testing::WriteFile(dir / "dense", std::string((3 << 16) - 1, '\0') + "x");
  Opened sparse(fs, dir / "sparse"), dense(fs, dir / "dense");
  ReadAllowance allowance{kNoBound};
  std::uint64_t hashSparse = 0, hashDense = 1;
  ASSERT_TRUE(HashFileData(fs, sparse.file, allowance, &hashSparse).whole());
  ASSERT_TRUE(HashFileData(fs, dense.file, allowance, &hashDense).whole());
  EXPECT_EQ(hashSparse, hashDense);
  bool same = false;
  ASSERT_TRUE(CompareFileData(fs, sparse.file, dense.file, allowance, &same).whole());
  EXPECT_TRUE(same);
}

// A file system that cannot tell holes (SEEK_DATA fails with EINVAL) is
// read whole; the bound stops a read before it, never after.
TEST(FileHashTest, WithoutHolesAFileIsReadWholeUpToTheBound) {
  MemoryFileSystem fs;
  fs.AddFile("/a", std::string(200000, 'a'));
  fs.AddFile("/b", std::string(199999, 'a') + "b");
  Opened a(fs, "/a"), b(fs, "/b");
  ReadAllowance whole{kNoBound};
  std::uint64_t hashA = 0, hashB = 0;
  ASSERT_TRUE(HashFileData(fs, a.file, whole, &hashA).whole());
  ASSERT_TRUE(HashFileData(fs, b.file, whole, &hashB).whole());
  EXPECT_NE(hashA, hashB);
  EXPECT_EQ(whole.read, 400000u);
  bool same = true;
  ASSERT_TRUE(CompareFileData(fs, a.file, b.file, whole, &same).whole());
  EXPECT_FALSE(same);

  for (std::uint64_t bound : {0ull, 1000ull, 199999ull}) {
    ReadAllowance allowance{bound};
    std::uint64_t hash = 0;
    EXPECT_TRUE(HashFileData(fs, a.file, allowance, &hash).boundReached) << bound;
    EXPECT_LE(allowance.read, bound);
    allowance = {bound};
    EXPECT_TRUE(CompareFileData(fs, a.file, b.file, allowance, &same).boundReached) << bound;
    EXPECT_LE(allowance.read, bound);
  }
}

}  // namespace
}  // namespace taglis
