// Hostile archives, made by the test: each gives a description or a reason,
// never a crash or a hang, within the caps, and no byte below 0x20 ever
// reaches a description or a screen line.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive_builders.h"
#include "catalog/archive_description.h"
#include "catalog/archive_testing.h"
#include "platform/signals.h"
#include "runtime/errors.h"
#include "test_support.h"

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
        EXPECT_EQ(*found.description, "Quick text editor v2") << what;
      }
      ExpectCleanText(found, what);
    }
  }
}

TEST(HostileArchiveTest, EscapeSequencesAndNulsNeverReachTheText) {
  std::string diz;
  for (int i = 0; i < 200; ++i)
    diz += std::string("\x1B[1;3", 5) + std::to_string(i % 8) +
           "m\0\x07\x08\x1B"
           "7" +
           "Word ";
  diz += std::string("\r\n\0\0\x1B[", 6) + "\r\n" + std::string(300, '\0') + "\x1B";
  ArchiveDescription found =
      ReadArchiveDescriptionFromBytes(WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", diz}}), 46);
  ASSERT_TRUE(found.description) << found.reason;
  EXPECT_EQ(found.description->substr(0, 15), "Word Word Word ");
  EXPECT_LE(found.description->size(), 46u);
  ExpectCleanText(found, "escapes");
}

// Under --test, a file named as an archive whose bytes are no archive of
// any kind is damaged; one named otherwise is no archive, as before.
TEST(HostileArchiveTest, AFileNamedAsAnArchiveThatIsNoneIsDamaged) {
  struct Case {
    const char* name;
    std::string bytes;
    ArchiveVerdict verdict;
    std::string reason;
  };
  const Case cases[] = {
      {"EMPTY.ZIP", "", ArchiveVerdict::Damaged, "not a ZIP archive: empty file"},
      {"NOTES.ZIP", "Notes of the night\r\nNothing here\r\n", ArchiveVerdict::Damaged,
       "not a ZIP archive: no archive header"},
      {"empty.arj", "", ArchiveVerdict::Damaged, "not an ARJ archive: empty file"},
      {"TEXT.LZH", "Just text\r\n", ArchiveVerdict::Damaged, "not an LZH archive: no archive header"},
      {"TEXT.ARC", std::string(300, '\xA5'), ArchiveVerdict::Damaged, "not an ARC archive: no archive header"},
      {"TEXT.7Z", "7 zips\r\n", ArchiveVerdict::Damaged, "not a 7Z archive: no archive header"},
      {"NOTES.TXT", "Notes\r\n", ArchiveVerdict::NotAnArchive, ""},
      {"EMPTY.EXE", "", ArchiveVerdict::NotAnArchive, ""},
      // An archive of another kind than its name says is tested as what it is.
      {"REALLY.ARJ", WriteArchive(WrittenFormat::Zip, {{"FILE_ID.DIZ", kDiz}}), ArchiveVerdict::Whole, ""},
  };
  testing::TempDir dir;
  RealFileSystem fs;
  for (const Case& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    ArchiveTest tested = TestArchiveWhole(fs, dir / c.name);
    EXPECT_EQ(tested.verdict, c.verdict) << c.name << ": " << tested.reason;
    EXPECT_EQ(tested.reason, c.reason) << c.name;
    EXPECT_EQ(tested.noArchive, c.reason.rfind("not a", 0) == 0) << c.name;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator ends a process whose allocation fails, so the
// child ends by a signal rather than with libarchive's report.
constexpr bool kAllocatorAbortsOnFailure = true;
#else
constexpr bool kAllocatorAbortsOnFailure = false;
#endif

// Archives whose cost libarchive does not bound by their size are read in a
// child within limits; the run itself never holds more than the member.
class BoundedArchiveTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  static long PeakKiB(int who) {
    struct rusage usage {};
    getrusage(who, &usage);
    return usage.ru_maxrss;
  }
  static double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Reads `path` as the runs do, and checks the bounds: no description, a
  // reason starting with `reasonStart`, the run's own peak memory not 64 MiB
  // higher than before, no child over the run's size plus its limit, an end
  // well within the time limit.
  void ExpectRefused(const std::string& path, const ArchiveReading& reading, const std::string& reasonStart,
                     const std::string& what) {
    const long before = PeakKiB(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    ArchiveDescription found = ReadArchiveDescription(fs_, path, 46, reading);
    EXPECT_LT(SecondsSince(start), reading.limits.wallMilliseconds / 1000.0 + 1.0) << what;
    EXPECT_FALSE(found.description) << what;
    EXPECT_EQ(found.reason.substr(0, reasonStart.size()), reasonStart) << what << ": " << found.reason;
    EXPECT_LT(PeakKiB(RUSAGE_SELF) - before, 64 * 1024) << what;
    EXPECT_LT(PeakKiB(RUSAGE_CHILDREN), PeakKiB(RUSAGE_SELF) + static_cast<long>(reading.limits.memoryBytes >> 10))
        << what;
  }
  testing::TempDir dir_;
  RealFileSystem fs_;
};

TEST_F(BoundedArchiveTest, A7zHeaderDeclaring100MillionEntriesIsRefused) {
  // Read in the run, it would take about 9 GB before the entry cap applies.
  const std::string path = Put("BOMB.7Z", testing::MakeSevenZipHeaderBomb(100000000));
  ExpectRefused(path, {}, kAllocatorAbortsOnFailure ? "archive " : "archive too large to read", "header bomb");
  // The same header with a thousand entries is an archive libarchive reads.
  EXPECT_EQ(ReadArchiveDescription(fs_, Put("SMALL.7Z", testing::MakeSevenZipHeaderBomb(1000)), 46).reason,
            "no FILE_ID.DIZ");
}

TEST_F(BoundedArchiveTest, AHugeZipCentralDirectoryStaysInTheChild) {
  // Under 65,536 entries, so that libarchive's seeking reader takes it and
  // holds its whole central directory.
  std::vector<ArchiveMember> crowd(60000, ArchiveMember{"", ""});
  for (std::size_t i = 0; i < crowd.size(); ++i) crowd[i].path = "F" + std::to_string(i);
  crowd.push_back({"FILE_ID.DIZ", kDiz});
  const std::string path = Put("CROWD.ZIP", WriteArchive(WrittenFormat::ZipStored, crowd));
  // Its memory is what is looked at: time enough for a slow (sanitized, loaded) build.
  ArchiveReading patient;
  patient.limits.wallMilliseconds = 30000;
  patient.limits.cpuSeconds = 30;
  ExpectRefused(path, patient, "no FILE_ID.DIZ in the first 10000 entries", "a 60,000-entry directory");
}

TEST_F(BoundedArchiveTest, ASolid7zOfZerosBeforeTheMemberIsStoppedAtTheTimeLimit) {
  if (!testing::HaveTool("7z")) GTEST_SKIP() << "7z (p7zip-full) is not installed";
  Put("FILE_ID.DIZ", kDiz);
  // 7z keeps the names' order in the block: the zeros come first.
  std::ofstream(dir_ / "AAAA.DAT").close();
  std::filesystem::resize_file(dir_ / "AAAA.DAT", 64 << 20);  // sparse: nothing written
  ASSERT_EQ(testing::RunTool(dir_.path(), {"7z", "a", "-t7z", "-ms=4g", "-mx=1", "-mmt=1", "SOLID.7Z", "AAAA.DAT",
                                           "FILE_ID.DIZ"}),
            0);
  std::filesystem::remove(dir_ / "AAAA.DAT");
  const std::string path = dir_ / "SOLID.7Z";
  ASSERT_LT(std::filesystem::file_size(path), 64u * 1024);

  // 64 MiB cannot be decoded in 5 ms.
  ArchiveReading hurried;
  hurried.limits.wallMilliseconds = 5;
  ExpectRefused(path, hurried, "archive too large to read: over 5 ms", "5 ms");

  // A stop signal ends the read at once and reaches the run.
  RequestStopForTest(SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(ReadArchiveDescription(fs_, path, 46), StopSignal);
  ClearStopRequest();
  EXPECT_LT(SecondsSince(start), 1.0);
}

}  // namespace
}  // namespace taglis
