// Hostile archives, made by the test: each gives a description or a reason,
// never a crash or a hang, within the caps, and no byte below 0x20 ever
// reaches a description or a screen line.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "archive_builders.h"
#include "catalog/archive_description.h"

namespace taglis {
namespace {

using testing::ArchiveMember;
using testing::WriteArchive;
using testing::WrittenFormat;

const std::string kDiz = "Quick text editor\r\nversion 2\r\n";

void ExpectCleanText(const ArchiveDescription& found, const std::string& what) {
  for (unsigned char byte : found.description.value_or("")) EXPECT_GE(byte, 0x20) << what;
  for (const std::string& line : found.lines) {
    for (unsigned char byte : line) EXPECT_GE(byte, 0x20) << what;
  }
  EXPECT_LE(found.memberBytes.size(), kMaxDescriptionMemberBytes) << what;
  EXPECT_EQ(found.description.has_value(), found.reason.empty()) << what;
}

// Rewrites fields of every local and central header of a ZIP: the method
// and the uncompressed size, as a damaged or forged archive might hold them.
std::string ForgeZipHeaders(std::string zip, std::uint16_t method, std::uint32_t size) {
  auto put = [&zip](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) zip[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (std::size_t at = 0; (at = zip.find("PK\x03\x04", at)) != std::string::npos; at += 4) {
    put(at + 8, method, 2);
    put(at + 22, size, 4);
  }
  for (std::size_t at = 0; (at = zip.find("PK\x01\x02", at)) != std::string::npos; at += 4) {
    put(at + 10, method, 2);
    put(at + 24, size, 4);
  }
  return zip;
}

TEST(HostileArchiveTest, EachGivesNoDescriptionAndItsReason) {
  struct Case {
    const char* what;
    std::string archive;
    std::string reasonStart;
  };
  const std::string stored = WriteArchive(WrittenFormat::ZipStored, {{"FILE_ID.DIZ", kDiz}});
  const std::string deflated = WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", kDiz}});
  const std::string zeros(8 << 20, '\0');
  const std::string bomb = WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", zeros}});
  std::vector<ArchiveMember> crowd(100000, ArchiveMember{"", ""});
  for (std::size_t i = 0; i < crowd.size(); ++i) crowd[i].path = "F" + std::to_string(i);
  crowd.push_back({"FILE_ID.DIZ", kDiz});
  // A CAB, found by the fuzz target, whose data block fails to read: the
  // walk must end at the failed read, since the CAB reader crashes when
  // asked to skip past it. (The seed's first byte is the fuzz target's
  // maximum length.)
  std::ifstream seed(std::string(TAGLIS_SOURCE_DIR) + "/fuzz/corpus/archive_description/cab_failed_data_read",
                     std::ios::binary);
  const std::string badCab = std::string(std::istreambuf_iterator<char>(seed), {}).substr(1);
  ASSERT_EQ(badCab.substr(0, 4), "MSCF");
  const Case cases[] = {
      {"a member declaring 1 GiB", ForgeZipHeaders(stored, 0, 1u << 30), "member too large"},
      {"a zip bomb declaring its size", bomb, "member too large"},
      {"a zip bomb declaring 45 bytes", ForgeZipHeaders(bomb, 8, 45), ""},
      {"100,000 entries", WriteArchive(WrittenFormat::Zip, crowd), "no FILE_ID.DIZ in the first 10000 entries"},
      {"an encrypted member", WriteArchive(WrittenFormat::ZipEncrypted, {{"FILE_ID.DIZ", kDiz}}),
       "archive not readable: member is encrypted"},
      {"PKZIP 1.x implode", ForgeZipHeaders(deflated, 6, static_cast<std::uint32_t>(kDiz.size())),
       "archive not readable: "},
      {"PKZIP 1.x shrink", ForgeZipHeaders(deflated, 1, static_cast<std::uint32_t>(kDiz.size())),
       "archive not readable: "},
      {"a directory and a symlink named FILE_ID.DIZ",
       WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", "", ArchiveMember::Directory},
                                         {"DOCS/file_id.diz", "/etc/passwd", ArchiveMember::Symlink}}),
       "no FILE_ID.DIZ"},
      {"a CAB data block that fails its checksum", badCab, "archive not readable: "},
      {"an empty file", "", "archive not readable: "},
      {"random bytes", std::string(5000, '\xA5'), "archive not readable: "},
  };
  for (const Case& c : cases) {
    ArchiveDescription found = ReadArchiveDescriptionFromBytes(c.archive, 46);
    EXPECT_FALSE(found.description) << c.what;
    EXPECT_EQ(found.reason.substr(0, c.reasonStart.size()), c.reasonStart) << c.what << ": " << found.reason;
    EXPECT_FALSE(found.reason.empty()) << c.what;
    ExpectCleanText(found, c.what);
  }
}

TEST(HostileArchiveTest, TruncatedArchivesGiveTheWholeDescriptionOrNone) {
  for (WrittenFormat format : {WrittenFormat::Zip, WrittenFormat::SevenZip}) {
    std::string archive = WriteArchive(format, {{"README.TXT", std::string(3000, 'r')}, {"FILE_ID.DIZ", kDiz}});
    for (std::size_t length = 0; length < archive.size(); ++length) {
      ArchiveDescription found = ReadArchiveDescriptionFromBytes(std::string_view(archive).substr(0, length), 46);
      std::string what = "cut at " + std::to_string(length);
      if (found.description) {
        EXPECT_EQ(*found.description, "Quick text editor version 2") << what;
      }
      ExpectCleanText(found, what);
    }
  }
}

TEST(HostileArchiveTest, EscapeSequencesAndNulsNeverReachTheText) {
  std::string diz;
  for (int i = 0; i < 200; ++i) diz += std::string("\x1B[1;3", 5) + std::to_string(i % 8) + "m\0\x07\x08\x1B" "7" + "Word ";
  diz += std::string("\r\n\0\0\x1B[", 6) + "\r\n" + std::string(300, '\0') + "\x1B";
  ArchiveDescription found =
      ReadArchiveDescriptionFromBytes(WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", diz}}), 46);
  ASSERT_TRUE(found.description) << found.reason;
  EXPECT_EQ(found.description->substr(0, 15), "Word Word Word ");
  EXPECT_LE(found.description->size(), 46u);
  ExpectCleanText(found, "escapes");
}

}  // namespace
}  // namespace taglis
