#include "catalog/same_content.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "support/memory_file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

// Counts the opens of each path.
class CountingFileSystem : public MemoryFileSystem {
 public:
  std::map<std::string, int> opens;
  int Open(const std::string& path, int flags, mode_t mode) override {
    ++opens[path];
    return MemoryFileSystem::Open(path, flags, mode);
  }
};

// Files of one size with other bytes: each is read once, however many
// come; equal bytes are found under another name; a file of a size of its
// own is never opened.
TEST(SameContentTest, EqualSizesReadEachFileOnceAndEqualBytesAreFound) {
  CountingFileSystem fs;
  fs.AddDirectory("/down");
  fs.AddDirectory("/up");
  for (int i = 0; i < 20; ++i) fs.AddFile(std::string("/down/D").append(std::to_string(100 + i)), std::string("d").append(std::to_string(100 + i)));
  fs.AddFile("/down/BIG", std::string(50, 'b'));
  ContentIndex index;
  ASSERT_EQ(AddDirectoryFiles(index, fs, "/down", "C:\\DOWN\\"), 0);
  for (int i = 0; i < 20; ++i) {
    const std::string path = std::string("/up/U").append(std::to_string(i));
    fs.AddFile(path, std::string("u").append(std::to_string(100 + i)));
    const SameContent found = FindSameContent(index, fs, path, 4);
    ASSERT_EQ(found.error, 0);
    EXPECT_FALSE(found.sameAs) << path << " " << *found.sameAs;
    AddKnownFile(index, 4, path, "", found.facts);
  }
  for (const auto& [path, count] : fs.opens) EXPECT_EQ(count, 1) << path;
  EXPECT_EQ(fs.opens.count("/down/BIG"), 0u);
  EXPECT_EQ(fs.opens.size(), 40u);

  fs.AddFile("/up/AGAIN", "d107");
  const SameContent again = FindSameContent(index, fs, "/up/AGAIN", 4);
  ASSERT_EQ(again.error, 0);
  EXPECT_EQ(again.sameAs, "C:\\DOWN\\D107");
  fs.AddFile("/up/LONE", "lone file");
  const SameContent lone = FindSameContent(index, fs, "/up/LONE", 9);
  ASSERT_EQ(lone.error, 0);
  EXPECT_FALSE(lone.sameAs);
  EXPECT_EQ(fs.opens.count("/up/LONE"), 0u);

  std::vector<std::vector<std::string>> groups;
  AddKnownFile(index, 4, "/up/AGAIN", "", again.facts);
  ASSERT_EQ(IdenticalGroups(index, fs, &groups), 0);
  EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"C:\\DOWN\\D107", "AGAIN"}}));
}

// A directory of more files than are statted at once is indexed whole: the
// first file, the last, and those at the edges of a slice are found.
TEST(SameContentTest, EveryFileOfALargeDirectoryIsKnown) {
  MemoryFileSystem fs;
  fs.AddDirectory("/down");
  fs.AddDirectory("/up");
  const int files = 2500;
  for (int i = 0; i < files; ++i) fs.AddFile("/down/D" + std::to_string(i), std::string(static_cast<std::size_t>(i + 1), 'd'));
  ContentIndex index;
  ASSERT_EQ(AddDirectoryFiles(index, fs, "/down", "C:\\DOWN\\"), 0);
  EXPECT_EQ(index.files.size(), static_cast<std::size_t>(files));
  for (int i : {0, 1023, 1024, 2047, 2048, files - 1}) {
    const std::string path = "/up/U" + std::to_string(i);
    fs.AddFile(path, std::string(static_cast<std::size_t>(i + 1), 'd'));
    const SameContent found = FindSameContent(index, fs, path, static_cast<std::uint64_t>(i + 1));
    ASSERT_EQ(found.error, 0);
    EXPECT_EQ(found.sameAs, "C:\\DOWN\\D" + std::to_string(i));
  }
}

// Opens of the paths in `unreadable` fail with EACCES.
class UnreadableFileSystem : public MemoryFileSystem {
 public:
  std::set<std::string> unreadable;
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (unreadable.count(path)) return -EACCES;
    return MemoryFileSystem::Open(path, flags, mode);
  }
};

// A known file that cannot be read leaves only that pair out, named; the
// others of the size are still compared; the file looked for itself failing
// is its own error.
TEST(SameContentTest, AnUnreadableKnownFileLeavesOnlyItsPairOut) {
  struct Case {
    const char* name;
    std::set<std::string> unreadable;
    std::optional<std::string> sameAs;
    std::vector<std::string> skipped;
    int error;
  };
  const Case cases[] = {
      {"another holds the bytes", {"/down/A"}, "B", {"A"}, 0},
      {"none other does", {"/down/A", "/down/B"}, std::nullopt, {"A", "B"}, 0},
      {"the file itself", {"/up/U"}, std::nullopt, {}, -EACCES},
  };
  for (const Case& c : cases) {
    UnreadableFileSystem fs;
    fs.AddDirectory("/down");
    fs.AddDirectory("/up");
    fs.AddFile("/down/A", "same");
    fs.AddFile("/down/B", "same");
    fs.AddFile("/up/U", "same");
    ContentIndex index;
    ASSERT_EQ(AddDirectoryFiles(index, fs, "/down", ""), 0);
    fs.unreadable = c.unreadable;
    const SameContent found = FindSameContent(index, fs, "/up/U", 4);
    EXPECT_EQ(found.sameAs, c.sameAs) << c.name;
    std::vector<std::string> skipped;
    for (const SkippedPair& pair : found.skipped) {
      skipped.push_back(pair.with);
      EXPECT_EQ(pair.error, -EACCES) << c.name;
    }
    EXPECT_EQ(skipped, c.skipped) << c.name;
    EXPECT_EQ(found.error, c.error) << c.name;
    EXPECT_EQ(found.notCompared, "") << c.name;
    // Readable again, the pair left out is compared.
    fs.unreadable.clear();
    EXPECT_TRUE(FindSameContent(index, fs, "/up/U", 4).sameAs) << c.name;
  }
}

// Past the index's read bound a file is not compared, and says so; a file
// whose size no other file has is never read, bound or not.
TEST(SameContentTest, PastTheReadBoundNothingMoreIsRead) {
  EXPECT_EQ(ReadBoundReachedText(ContentIndex{}.allowance), "read bound of 4 GiB reached");
  MemoryFileSystem fs;
  fs.AddDirectory("/down");
  fs.AddDirectory("/up");
  fs.AddFile("/down/A", std::string(100, 'a'));
  fs.AddFile("/up/U", std::string(100, 'a'));
  fs.AddFile("/up/V", std::string(100, 'a'));
  ContentIndex index;
  index.allowance.bound = 250;
  ASSERT_EQ(AddDirectoryFiles(index, fs, "/down", ""), 0);
  const SameContent first = FindSameContent(index, fs, "/up/U", 100);  // reads 100 + 100 to hash, then 200
  EXPECT_FALSE(first.sameAs);
  EXPECT_EQ(first.notCompared, "read bound of 250 bytes reached");
  EXPECT_EQ(first.error, 0);
  const SameContent second = FindSameContent(index, fs, "/up/V", 100);
  EXPECT_FALSE(second.sameAs);
  EXPECT_EQ(second.notCompared, "read bound of 250 bytes reached");
  EXPECT_LE(index.allowance.read, 250u);
  fs.AddFile("/up/W", "a size of its own");
  EXPECT_EQ(FindSameContent(index, fs, "/up/W", 17).notCompared, "");
}

// A file reached through a link or another spelling of its directory is
// that file, never a copy of itself, and it is not read to learn so.
TEST(SameContentTest, AFileIsNeverACopyOfItself) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "up");
  std::filesystem::create_directory(dir / "down");
  testing::WriteFile(dir / "up/u", "bytes");
  testing::WriteFile(dir / "up/other", "other size");
  std::filesystem::create_symlink(dir / "up/u", dir / "down/link");
  std::filesystem::create_directory_symlink(dir / "up", dir / "uplink");
  RealFileSystem fs;
  ContentIndex index;
  ASSERT_EQ(AddDirectoryFiles(index, fs, dir / "down", "C:\\DOWN\\"), 0);
  ASSERT_EQ(AddDirectoryFiles(index, fs, dir / "uplink", "C:\\UPLINK\\"), 0);
  ASSERT_EQ(AddDirectoryFiles(index, fs, dir.path() + "/./up/", "C:\\UP\\"), 0);
  const SameContent found = FindSameContent(index, fs, dir / "up/u", 5);
  EXPECT_FALSE(found.sameAs) << *found.sameAs;
  EXPECT_EQ(index.allowance.read, 0u);
  testing::WriteFile(dir / "down/copy", "bytes");
  ASSERT_EQ(AddDirectoryFiles(index, fs, dir / "down", "C:\\DOWN\\"), 0);
  EXPECT_EQ(FindSameContent(index, fs, dir / "up/u", 5).sameAs, "C:\\DOWN\\copy");
}

}  // namespace
}  // namespace taglis
