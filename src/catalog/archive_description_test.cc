#include "catalog/archive_description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>

#include "archive_builders.h"
#include "catalog/archive_testing.h"
#include "support/memory_file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::ArchiveMember;
using testing::WriteArchive;
using testing::WrittenFormat;

const std::string kDiz = "SUPER TETRIS v2.1\r\nThe falling-blocks game\r\n";
const std::string kSdi = "Tax calculator 1993\r\n";

struct Format {
  const char* name;
  std::function<std::string(const std::vector<ArchiveMember>&)> make;
  char separator;
};

std::vector<Format> ReadableFormats() {
  return {
      {"zip", [](const auto& m) { return WriteArchive(WrittenFormat::Zip, m); }, '/'},
      {"zip stored", [](const auto& m) { return WriteArchive(WrittenFormat::ZipStored, m); }, '/'},
      {"7z", [](const auto& m) { return WriteArchive(WrittenFormat::SevenZip, m); }, '/'},
      {"lha", [](const auto& m) { return testing::MakeLha(m); }, '\\'},
      {"cab", testing::MakeCab, '\\'},
      {"rar", testing::MakeRar, '\\'},
  };
}

TEST(ReadArchiveDescriptionTest, EachFormatFindsTheMemberWhereverItIs) {
  struct Layout {
    const char* what;
    std::vector<ArchiveMember> members;  // "|" stands for the format's separator
    std::string description;
    std::string reason;
  };
  const ArchiveMember readme{"README.TXT", "Read me first\r\n"};
  const Layout layouts[] = {
      {"top level", {readme, {"FILE_ID.DIZ", kDiz}}, "SUPER TETRIS v2.1 The falling-blocks game", ""},
      {"in a folder", {readme, {"DOCS|FILE_ID.DIZ", kDiz}}, "SUPER TETRIS v2.1 The falling-blocks game", ""},
      {"lower case", {{"file_id.diz", kDiz}, readme}, "SUPER TETRIS v2.1 The falling-blocks game", ""},
      {"missing", {readme}, "", "no FILE_ID.DIZ"},
      {"DESC.SDI only", {readme, {"DESC.SDI", kSdi}}, "Tax calculator 1993", ""},
      {"top-level DESC.SDI before a deeper FILE_ID.DIZ",
       {{"LIB|FILE_ID.DIZ", "Library inside\r\n"}, {"Desc.Sdi", kSdi}}, "Tax calculator 1993", ""},
      {"top-level FILE_ID.DIZ before everything",
       {{"DESC.SDI", kSdi}, {"A|B|FILE_ID.DIZ", "Deep\r\n"}, {"FILE_ID.DIZ", kDiz}},
       "SUPER TETRIS v2.1 The falling-blocks game", ""},
  };
  for (const Format& format : ReadableFormats()) {
    for (const Layout& layout : layouts) {
      std::vector<ArchiveMember> members = layout.members;
      for (ArchiveMember& m : members) {
        for (char& c : m.path) if (c == '|') c = format.separator;
      }
      ArchiveDescription found = ReadArchiveDescriptionFromBytes(format.make(members), 46);
      EXPECT_EQ(found.description.value_or(""), layout.description) << format.name << ": " << layout.what;
      EXPECT_EQ(found.reason, layout.reason) << format.name << ": " << layout.what;
    }
  }
}

TEST(ReadArchiveDescriptionTest, ReadsTheFileThroughTheFileSystemReadOnly) {
  MemoryFileSystem fs;
  fs.AddDirectory("/up");
  fs.AddFile("/up/tetris.zip", WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", kDiz}}));
  ArchiveDescription found = ReadArchiveDescription(fs, "/up/tetris.zip", 20);
  EXPECT_EQ(found.description, "SUPER TETRIS v2.1");
  EXPECT_EQ(found.memberName, "FILE_ID.DIZ");
  EXPECT_EQ(found.memberBytes, kDiz);
  EXPECT_EQ(found.lines, (std::vector<std::string>{"SUPER TETRIS v2.1", "The falling-blocks game"}));
  EXPECT_EQ(fs.openDescriptors(), 0);

  EXPECT_EQ(ReadArchiveDescription(fs, "/up/gone.zip", 46).reason,
            "archive not readable: No such file or directory");
  EXPECT_EQ(ReadArchiveDescription(fs, "/up", 46).reason, "archive not readable: not a regular file");
  EXPECT_EQ(fs.openDescriptors(), 0);
}

// A file that one block holds is read from memory; a longer one through
// libarchive's reads, seeks and skips on the descriptor, which must find the
// same member in every format, wherever in the file it stands, with the
// first block read ahead to pick the readers.
TEST(ReadArchiveDescriptionTest, FilesLongerThanABlockAreReadThroughTheFileSystem) {
  std::string noise;
  for (std::uint32_t x = 1; noise.size() < 200 * 1024;) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  for (const Format& format : ReadableFormats()) {
    // The CAB builder writes one data block, which holds at most 64 KiB.
    if (std::string(format.name) == "cab") continue;
    for (bool dizFirst : {true, false}) {
      std::vector<ArchiveMember> members = {{"BIG.DAT", noise}};
      members.insert(dizFirst ? members.begin() : members.end(), ArchiveMember{"FILE_ID.DIZ", kDiz});
      const std::string archive = format.make(members);
      std::string what = std::string(format.name) + (dizFirst ? ", member first" : ", member last");
      ASSERT_GT(archive.size(), 128u * 1024) << what;
      MemoryFileSystem fs;
      fs.AddDirectory("/up");
      fs.AddFile("/up/big.arc", archive);
      ArchiveDescription found = ReadArchiveDescription(fs, "/up/big.arc", 46);
      EXPECT_EQ(found.description.value_or(""), "SUPER TETRIS v2.1 The falling-blocks game") << what << ": "
                                                                                        << found.reason;
      EXPECT_EQ(fs.openDescriptors(), 0) << what;
    }
  }
}

// In a solid 7z, a member before FILE_ID.DIZ that is skipped, not read,
// and is a whole number of 64 KiB long, makes libarchive 3.6 lose its place
// ("Truncated 7-Zip file body"); the member is found all the same, from
// memory and from a file, in libarchive's 7z and in p7zip's.
TEST(ReadArchiveDescriptionTest, A7zMemberOfWhole64KiBBlocksBeforeTheDizIsNoObstacle) {
  std::vector<std::string> archives;
  for (std::size_t size : {std::size_t{64 * 1024}, std::size_t{192 * 1024}}) {
    archives.push_back(
        WriteArchive(WrittenFormat::SevenZip, {{"BIG.DAT", std::string(size, 'x')}, {"FILE_ID.DIZ", kDiz}}));
  }
  const bool have7z = testing::HaveTool("7z");
  if (have7z) {
    testing::TempDir dir;
    std::ofstream(dir / "BIG.DAT", std::ios::binary) << std::string(64 * 1024, 'x');
    std::ofstream(dir / "FILE_ID.DIZ", std::ios::binary) << kDiz;
    EXPECT_EQ(testing::RunTool(dir.path(), {"7z", "a", "-ms=on", "S.7Z", "BIG.DAT", "FILE_ID.DIZ"}), 0);
    archives.push_back(testing::ReadFile(dir / "S.7Z"));
  }
  for (const std::string& archive : archives) {
    const std::size_t size = archive.size();
    ArchiveDescription found = ReadArchiveDescriptionFromBytes(archive, 46);
    EXPECT_EQ(found.description.value_or(""), "SUPER TETRIS v2.1 The falling-blocks game") << size << ": "
                                                                                      << found.reason;
    MemoryFileSystem fs;
    fs.AddDirectory("/up");
    fs.AddFile("/up/solid.7z", archive + std::string(128 * 1024, '\0'));  // longer than a block
    found = ReadArchiveDescription(fs, "/up/solid.7z", 46);
    EXPECT_EQ(found.description.value_or(""), "SUPER TETRIS v2.1 The falling-blocks game") << size << ": "
                                                                                      << found.reason;
  }
  if (!have7z) GTEST_SKIP() << "7z (p7zip-full) is not installed: p7zip's solid archive not read";
}

TEST(ReadArchiveDescriptionTest, NotAnArchiveGivesAReason) {
  ArchiveDescription found = ReadArchiveDescriptionFromBytes("Just a text file\r\n", 46);
  EXPECT_FALSE(found.description);
  EXPECT_EQ(found.reason.rfind("archive not readable: ", 0), 0u) << found.reason;
  EXPECT_EQ(ReadArchiveDescriptionFromBytes(WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", "\xDB\xDB\r\n"}}), 46)
                .reason,
            "FILE_ID.DIZ holds no text");
}

}  // namespace
}  // namespace taglis

namespace taglis {
namespace {

// Text that does not compress to nothing, so that a byte in the middle of an
// archive of it lies in its data.
std::string VariedText(std::size_t length) {
  std::string text;
  for (std::uint32_t x = 7; text.size() < length;) {
    x = x * 1103515245u + 12345u;
    text += static_cast<char>('A' + (x >> 24) % 26);
    if ((x >> 16) % 9 == 0) text += "\r\n";
  }
  return text;
}

// Each format, good, cut short and with one byte of its data changed, tested
// whole: by libarchive (ZIP, 7z, LHA) or by the format's own tester (ARC,
// ARJ, and a ZIP member of the shrink method libarchive lacks).
TEST(TestArchiveWholeTest, GoodTruncatedAndBitFlippedArchivesOfEachFormat) {
  struct Maker {
    const char* name;
    const char* tool;  // that must be installed, or ""
    std::function<std::string(const testing::TempDir&)> make;
  };
  const std::string text = VariedText(6000);
  const std::vector<ArchiveMember> members = {{"README.TXT", text}, {"FILE_ID.DIZ", kDiz}};
  auto byTool = [&](std::vector<std::string> words) {
    return [&, words](const testing::TempDir& dir) {
      for (const ArchiveMember& m : members) std::ofstream(dir / m.path, std::ios::binary) << m.bytes;
      EXPECT_EQ(testing::RunTool(dir.path(), words), 0) << words[0];
      return testing::ReadFile(dir / words[2]);
    };
  };
  const Maker makers[] = {
      {"zip", "", [&](const auto&) { return WriteArchive(WrittenFormat::Zip, members); }},
      {"7z", "", [&](const auto&) { return WriteArchive(WrittenFormat::SevenZip, members); }},
      {"lha", "", [&](const auto&) { return testing::MakeLha(members); }},
      {"zip shrink", "unzip", [&](const auto&) { return testing::MakeShrunkZip(members); }},
      {"arj", "arj", byTool({"arj", "a", "MADE.ARJ", "README.TXT", "FILE_ID.DIZ"})},
      {"arc", "nomarch", byTool({"arc", "a", "MADE.ARC", "README.TXT", "FILE_ID.DIZ"})},
  };
  std::string skipped;  // the formats whose tools are not installed
  for (const Maker& format : makers) {
    const bool arcMissing = std::string(format.name) == "arc" && !testing::HaveTool("arc");
    if ((*format.tool && !testing::HaveTool(format.tool)) || arcMissing) {
      skipped += std::string(skipped.empty() ? "" : ", ") + format.name;
      continue;
    }
    testing::TempDir dir;
    const std::string good = format.make(dir);
    ASSERT_GT(good.size(), 1000u) << format.name;
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
    const struct {
      const char* what;
      std::string bytes;
      ArchiveVerdict verdict;
    } cases[] = {
        {"good", good, ArchiveVerdict::Whole},
        {"truncated", good.substr(0, good.size() * 2 / 3), ArchiveVerdict::Damaged},
        {"bit-flipped", flipped, ArchiveVerdict::Damaged},
    };
    for (const auto& c : cases) {
      const std::string path = dir / (std::string(c.what) + ".UP");
      std::ofstream(path, std::ios::binary) << c.bytes;
      RealFileSystem fs;
      ArchiveTest tested = TestArchiveWhole(fs, path);
      EXPECT_EQ(tested.verdict, c.verdict) << format.name << ", " << c.what << ": " << tested.reason;
      if (c.verdict == ArchiveVerdict::Damaged) {
        EXPECT_EQ(tested.reason.rfind("damaged archive: ", 0), 0u) << format.name << ", " << c.what;
      }
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "not made, their tools not installed: " << skipped;
}

// libarchive's 7z with its LZMA dictionary declared as `dictionaryBytes`
// (the header's CRCs made again): its decoder reserves that much, whatever
// the content.
std::string WithDictionary(std::string archive, std::uint32_t dictionaryBytes) {
  const std::string lzmaCoder("\x23\x03\x01\x01\x05", 5);  // id 03 01 01, 5 bytes of properties
  const std::size_t at = archive.find(lzmaCoder, 32);
  if (at == std::string::npos) throw std::runtime_error("no LZMA coder in the header");
  std::string size;
  testing::PutLittleEndian(size, dictionaryBytes, 4);
  archive.replace(at + lzmaCoder.size() + 1, 4, size);
  auto number = [&archive](std::size_t from) {
    std::size_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(archive[from + i]);
    return value;
  };
  std::string crc;  // the start header's: the next header's offset (after it), size, CRC; then its own
  testing::PutLittleEndian(crc, testing::Crc32(archive.substr(32 + number(12), number(20))), 4);
  archive.replace(28, 4, crc);
  crc.clear();
  testing::PutLittleEndian(crc, testing::Crc32(archive.substr(12, 20)), 4);
  archive.replace(8, 4, crc);
  return archive;
}

// A 7z whose decoder needs more memory than the child may take (a 64 MiB
// dictionary, always a mapping of its own) stops at the limit, which says
// nothing of damage.
TEST(TestArchiveWholeTest, AMemoryLimitIsNoDamage) {
  testing::TempDir dir;
  const std::string path = dir / "BIGDICT.7Z";
  std::ofstream(path, std::ios::binary) << WithDictionary(
      WriteArchive(WrittenFormat::SevenZip, {{"FILE_ID.DIZ", kDiz}}), 64u << 20);
  ArchiveReading tight;
  tight.limits.memoryBytes = 16 << 20;
  RealFileSystem fs;
  ArchiveTest tested = TestArchiveWhole(fs, path, tight);
  EXPECT_EQ(tested.verdict, ArchiveVerdict::NotTested) << tested.reason;
  EXPECT_EQ(tested.reason.rfind("archive too large to test", 0), 0u) << tested.reason;
  // Within the bounds it is whole.
  EXPECT_EQ(TestArchiveWhole(fs, path).verdict, ArchiveVerdict::Whole);
}

// A 7z of a method libarchive lacks (Deflate64) is no damage: 7z t judges
// it, and without 7z it is not tested.
TEST(TestArchiveWholeTest, A7zMethodLibarchiveLacksIsJudgedBy7z) {
  if (!testing::HaveTool("7z")) GTEST_SKIP() << "7z (p7zip-full) is not installed";
  testing::TempDir dir;
  std::ofstream(dir / "README.TXT", std::ios::binary) << VariedText(6000);
  std::ofstream(dir / "FILE_ID.DIZ", std::ios::binary) << kDiz;
  ASSERT_EQ(testing::RunTool(dir.path(), {"7z", "a", "-m0=Deflate64", "D64.7Z", "README.TXT", "FILE_ID.DIZ"}), 0);
  const std::string good = testing::ReadFile(dir / "D64.7Z");
  std::string flipped = good;
  flipped[good.size() / 3] = static_cast<char>(flipped[good.size() / 3] ^ 0x10);
  std::ofstream(dir / "FLIPPED.7Z", std::ios::binary) << flipped;
  RealFileSystem fs;
  ArchiveTest tested = TestArchiveWhole(fs, dir / "D64.7Z");
  EXPECT_EQ(tested.verdict, ArchiveVerdict::Whole) << tested.reason;
  tested = TestArchiveWhole(fs, dir / "FLIPPED.7Z");
  EXPECT_EQ(tested.verdict, ArchiveVerdict::Damaged) << tested.reason;
  EXPECT_EQ(tested.reason.rfind("damaged archive: ", 0), 0u) << tested.reason;

  ArchiveReading no7z;
  no7z.tools.sevenZip = dir / "none";
  tested = TestArchiveWhole(fs, dir / "D64.7Z", no7z);
  EXPECT_EQ(tested.verdict, ArchiveVerdict::NotTested);
  EXPECT_EQ(tested.reason, "7Z archive, and 7z is not installed");
}

TEST(TestArchiveWholeTest, WhatCannotBeTestedSaysWhy) {
  testing::TempDir dir;
  RealFileSystem fs;
  std::ofstream(dir / "NOTE.TXT") << "Just a text file\r\n";
  EXPECT_EQ(TestArchiveWhole(fs, dir / "NOTE.TXT").verdict, ArchiveVerdict::NotAnArchive);

  std::ofstream(dir / "OLD.ARJ", std::ios::binary) << std::string("\x60\xEA\x29\x00", 4) << std::string(100, '\0');
  ArchiveReading noArj;
  noArj.tools.arj = dir / "none";
  ArchiveTest tested = TestArchiveWhole(fs, dir / "OLD.ARJ", noArj);
  EXPECT_EQ(tested.verdict, ArchiveVerdict::NotTested);
  EXPECT_EQ(tested.reason, "ARJ archive, and arj is not installed");

  std::ofstream(dir / "LOCKED.ZIP", std::ios::binary)
      << WriteArchive(WrittenFormat::ZipEncrypted, {{"FILE_ID.DIZ", kDiz}});
  tested = TestArchiveWhole(fs, dir / "LOCKED.ZIP");
  EXPECT_EQ(tested.verdict, ArchiveVerdict::NotTested);
  EXPECT_EQ(tested.reason, "encrypted");
}

}  // namespace
}  // namespace taglis
