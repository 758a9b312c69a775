#include "catalog/same_content.h"

#include <gtest/gtest.h>

#include <map>

#include "support/memory_file_system.h"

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

}  // namespace
}  // namespace taglis
