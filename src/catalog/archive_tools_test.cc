#include "catalog/archive_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archive_builders.h"
#include "catalog/archive_description.h"
#include "catalog/archive_testing.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::HaveTool;
using testing::RunTool;

const std::string kDiz = "OLD TOOL v1.0\r\nfrom a BBS of 1991\r\n";

TEST(KindOfArchiveTest, TheFirstBytesTellTheKind) {
  struct Case {
    std::string head;
    ArchiveKind kind;
  };
  const Case cases[] = {
      {std::string("PK\x03\x04\x14\x00", 6), ArchiveKind::Zip},
      {std::string("PK\x05\x06\0\0", 6), ArchiveKind::Zip},
      {"PKG: a text file", ArchiveKind::Other},
      {std::string("\x1F\x9A-lh1-\x10\0", 9), ArchiveKind::Lzh},
      {std::string("\x1F\x9A-lz5-\x10\0", 9), ArchiveKind::Lzh},
      {std::string("\x1A\x08README.DOC\0", 13), ArchiveKind::Arc},
      {std::string("\x1A\x00", 2), ArchiveKind::Other},  // only an end marker
      {"\x1A\x1BZ", ArchiveKind::Other},
      {std::string("\x60\xEA\x29\x00", 4), ArchiveKind::Arj},
      {"7z\xBC\xAF\x27\x1C", ArchiveKind::SevenZip},
      {"", ArchiveKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfArchive(c.head), c.kind) << c.head;
}

// Archives made at test time by the Debian tools that write the format (or,
// for shrink, no tool writes, by our own builder), read through the runs'
// own call: libarchive reads none of these members.
TEST(ArchiveToolsTest, OldFormatsAreReadByTheirOwnTools) {
  struct Case {
    const char* what;
    const char* writer;  // the tool that must be installed to make it ("" for none)
    const char* reader;
    std::vector<std::string> make;  // the writer's words; "" when built in memory
  };
  const Case cases[] = {
      {"ARJ", "arj", "arj", {"arj", "a", "OLD.ARJ", "FILE_ID.DIZ", "README.TXT"}},
      {"ARC", "arc", "nomarch", {"arc", "a", "OLD.ARJ", "FILE_ID.DIZ", "README.TXT"}},
      {"ZIP shrink", "", "unzip", {}},
  };
  std::string skipped;  // the cases whose tools are not installed
  for (const Case& c : cases) {
    if ((*c.writer && !HaveTool(c.writer)) || !HaveTool(c.reader)) {
      skipped += std::string(skipped.empty() ? "" : ", ") + c.what + " (" + c.writer + " or " + c.reader + ")";
      continue;
    }
    testing::TempDir dir;
    std::ofstream(dir / "FILE_ID.DIZ", std::ios::binary) << kDiz;
    std::ofstream(dir / "README.TXT", std::ios::binary) << std::string(3000, 'r');
    if (c.make.empty()) {
      std::ofstream(dir / "OLD.ARJ", std::ios::binary)
          << testing::MakeShrunkZip({{"README.TXT", "Read me\r\n"}, {"FILE_ID.DIZ", kDiz}});
    } else {
      ASSERT_EQ(RunTool(dir.path(), c.make), 0) << c.what;
    }
    std::filesystem::remove(dir / "FILE_ID.DIZ");
    RealFileSystem fs;
    ArchiveDescription found = ReadArchiveDescription(fs, dir / "OLD.ARJ", 46);
    EXPECT_EQ(found.description.value_or(""), "OLD TOOL v1.0 from a BBS of 1991")
        << c.what << ": " << found.reason;
    EXPECT_EQ(found.memberBytes, kDiz) << c.what;
    // Nothing is left on disk by the tools: the folder holds what it held.
    std::vector<std::string> names;
    fs.ListDirectory(dir.path(), &names);
    EXPECT_EQ(names.size(), 2u) << c.what;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run, their tools not installed: " << skipped;
}

// Fake tools, small scripts in a folder of their own: the argument list they
// get, a hang, a flood, one missing; and a method libarchive lists but
// cannot decode (LZH -lh1-) handed to "lha".
class FakeToolTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = tools_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(archives_ / name, std::ios::binary) << bytes;
    return archives_ / name;
  }
  testing::TempDir tools_, archives_;
  RealFileSystem fs_;
};

TEST_F(FakeToolTest, TheMemberNameIsDataAndTheToolGetsAFixedArgumentList) {
  ArchiveReading reading;
  reading.tools.lha =
      Script("lha", "printf '%s\\n' \"$@\" > " + (tools_ / "args") + "; printf 'LH1 TEXT\\r\\n' > out");
  const std::string path = Put("OLD.LZH", testing::MakeLha({{"FILE_ID.DIZ", "\x01\x02 lh1 bits"}}, "-lh1-"));
  ArchiveDescription found = ReadArchiveDescription(fs_, path, 46, reading);
  EXPECT_EQ(found.description.value_or(""), "LH1 TEXT") << found.reason;
  EXPECT_EQ(testing::ReadFile(tools_ / "args"), "-eiq\n" + path + "\nFILE_ID.DIZ\n");

  // A relative path (a board in the current directory) reaches the tool,
  // which works in a folder of its own, as an absolute one.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(archives_.path());
  found = ReadArchiveDescription(fs_, "OLD.LZH", 46, reading);
  std::filesystem::current_path(before);
  EXPECT_EQ(found.description.value_or(""), "LH1 TEXT") << found.reason;
  EXPECT_EQ(testing::ReadFile(tools_ / "args"), "-eiq\n" + path + "\nFILE_ID.DIZ\n");

  // Names that a tool could take as options or patterns never reach it.
  std::filesystem::remove(tools_ / "args");
  for (const std::string name : {"-x", "-d/tmp", "*", "FILE?ID.DIZ", "[F]ILE_ID.DIZ", "A\\B"}) {
    ToolResult refused = ReadMemberWithTool(ArchiveKind::Lzh, reading.tools, path, {name}, reading.limits);
    EXPECT_FALSE(refused.done) << name;
    EXPECT_EQ(refused.reason, "member name not passed to lha: it could be taken as an option or a pattern")
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(tools_ / "args"));
}

TEST_F(FakeToolTest, AToolThatHangsFloodsOrIsMissingGivesAReason) {
  struct Case {
    const char* what;
    std::string body;  // "" for no tool at all
    std::string reason;
  };
  const Case cases[] = {
      {"hangs", "trap '' TERM; sleep 30", "archive too large to read: arj took over 300 ms"},
      {"100 MB on stdout", "head -c 100000000 /dev/zero", "member too large"},
      {"100 MB into its folder", "head -c 100000000 /dev/zero > FILE_ID.DIZ", "member too large"},
      {"fails", "echo broken >&2; exit 3", "archive not readable: broken"},
      {"fails silently", "exit 3", "archive not readable: arj ended with status 3"},
      {"finds nothing", "exit 1", "no FILE_ID.DIZ"},
      {"missing", "", "ARJ archive, and arj is not installed"},
  };
  const std::string path = Put("OLD.ARJ", std::string("\x60\xEA\x29\x00", 4) + std::string(100, '\0'));
  for (const Case& c : cases) {
    ArchiveReading reading;
    reading.limits.wallMilliseconds = 300;
    reading.tools.arj = c.body.empty() ? tools_ / "none" : Script("arj", c.body);
    const auto start = std::chrono::steady_clock::now();
    ArchiveDescription found = ReadArchiveDescription(fs_, path, 46, reading);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.5) << c.what;
    EXPECT_FALSE(found.description) << c.what;
    EXPECT_EQ(found.reason, c.reason) << c.what;
    std::filesystem::remove(tools_ / "arj");
  }
}

// 7z t: a fixed argument list, never a name it could expand as a pattern;
// its status 2 is damage, unless it ran out of memory (a limit).
TEST_F(FakeToolTest, SevenZipTestsWithAFixedArgumentListAndRunningOutOfMemoryIsNoDamage) {
  struct Case {
    const char* what;
    std::string body;
    bool done, damaged;
    std::string reason;
  };
  const std::string record = "printf '%s\\n' \"$@\" > " + (tools_ / "args") + "; ";
  const Case cases[] = {
      {"whole", record + "exit 0", true, false, ""},
      {"damaged", record + "echo 'ERROR: CRC Failed : A.TXT' >&2; exit 2", false, true, "ERROR: CRC Failed : A.TXT"},
      {"no memory", record + "echo \"ERROR: Can't allocate required memory!\" >&2; exit 2", false, false,
       "archive too large to test: 7z ran out of memory"},
      {"status 8", record + "exit 8", false, false, "archive too large to test: 7z ran out of memory"},
  };
  const std::string path = Put("NEW.7Z", "7z\xBC\xAF\x27\x1C");
  ArchiveTools tools;
  for (const Case& c : cases) {
    tools.sevenZip = Script("7z", c.body);
    ToolResult tested = TestWithTool(ArchiveKind::SevenZip, tools, path, {});
    EXPECT_EQ(tested.done, c.done) << c.what;
    EXPECT_EQ(tested.damaged, c.damaged) << c.what;
    EXPECT_EQ(tested.reason, c.reason) << c.what;
    EXPECT_EQ(testing::ReadFile(tools_ / "args"), "t\n-t7z\n-bd\n-bso0\n-bsp0\n-p-\n-y\n--\n" + path + "\n") << c.what;
  }
  std::filesystem::remove(tools_ / "args");
  ToolResult refused = TestWithTool(ArchiveKind::SevenZip, tools, Put("NEW*.7Z", "7z"), {});
  EXPECT_FALSE(refused.done || refused.damaged);
  EXPECT_EQ(refused.reason, "archive name not passed to 7z: it could be taken as a pattern");
  EXPECT_FALSE(std::filesystem::exists(tools_ / "args"));
}

TEST_F(FakeToolTest, WhereLibarchiveReadsTheMemberNoToolRuns) {
  ArchiveReading reading;
  reading.tools.unzip = Script("unzip", "touch " + (tools_ / "ran"));
  const std::string path =
      Put("NEW.ZIP", testing::WriteArchive(testing::WrittenFormat::Zip, {{"FILE_ID.DIZ", kDiz}}));
  EXPECT_EQ(ReadArchiveDescription(fs_, path, 46, reading).description.value_or(""),
            "OLD TOOL v1.0 from a BBS of 1991");
  const std::string none = Put("NONE.ZIP", testing::WriteArchive(testing::WrittenFormat::Zip, {{"A.TXT", "a"}}));
  EXPECT_EQ(ReadArchiveDescription(fs_, none, 46, reading).reason, "no FILE_ID.DIZ");
  EXPECT_FALSE(std::filesystem::exists(tools_ / "ran"));

  // A shrunk member with unzip missing: libarchive's reason, and why no more.
  reading.tools.unzip = tools_ / "none";
  const std::string shrunk = Put("OLD.ZIP", testing::MakeShrunkZip({{"FILE_ID.DIZ", kDiz}}));
  const std::string reason = ReadArchiveDescription(fs_, shrunk, 46, reading).reason;
  EXPECT_EQ(reason.rfind("archive not readable: ", 0), 0u) << reason;
  EXPECT_NE(reason.find(", and unzip is not installed"), std::string::npos) << reason;
}

}  // namespace
}  // namespace taglis

namespace taglis {
namespace {

// Archives the installed tools make in a folder, each a README.TXT and a
// description member named as the case gives it.
class RealToolTest : public ::testing::Test {
 protected:
  // Makes `archive` in the folder by `words` (the tool's), from the members.
  bool Make(const std::vector<std::string>& words, const std::vector<testing::ArchiveMember>& members) {
    if (!testing::HaveTool(words[0])) return false;
    for (const testing::ArchiveMember& m : members) std::ofstream(dir_ / m.path, std::ios::binary) << m.bytes;
    EXPECT_EQ(RunTool(dir_.path(), words), 0) << words[0];
    for (const testing::ArchiveMember& m : members) std::filesystem::remove(dir_ / m.path);
    return true;
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  std::string Text(std::size_t length) {
    std::string text;
    for (std::uint32_t x = 11; text.size() < length;) {
      x = x * 1103515245u + 12345u;
      text += static_cast<char>('a' + (x >> 24) % 26);
      if ((x >> 16) % 11 == 0) text += "\r\n";
    }
    return text;
  }
  testing::TempDir dir_;
  RealFileSystem fs_;
};

// A description member spelled "File_id.diz" (as most BBS uploads hold it)
// is found by every reader and asked for by its stored name.
TEST_F(RealToolTest, AMemberInAnyLetterCaseIsFound) {
  const std::vector<testing::ArchiveMember> members = {{"README.TXT", Text(3000)}, {"File_id.diz", kDiz}};
  struct Case {
    const char* what;
    std::vector<std::string> make;  // empty: built in memory
    std::string bytes;
  };
  const Case cases[] = {
      {"ARJ", {"arj", "a", "-i", "-y", "UP.ARJ", "README.TXT", "File_id.diz"}, ""},
      {"ARC", {"arc", "a", "UP.ARJ", "README.TXT", "File_id.diz"}, ""},
      {"ZIP shrunk (unzip)", {}, testing::MakeShrunkZip(members)},
      {"ZIP (libarchive)", {}, testing::WriteArchive(testing::WrittenFormat::Zip, members)},
      {"LZH (libarchive)", {}, testing::MakeLha(members)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "UP.ARJ");
    if (c.make.empty()) {
      Put("UP.ARJ", c.bytes);
    } else if (!Make(c.make, members)) {
      std::cout << "skipped " << c.what << ": " << c.make[0] << " is not installed\n";
      continue;
    }
    ArchiveDescription found = ReadArchiveDescription(fs_, dir_ / "UP.ARJ", 46);
    EXPECT_EQ(found.description.value_or(""), "OLD TOOL v1.0 from a BBS of 1991")
        << c.what << ": " << found.reason;
    EXPECT_EQ(found.memberName, "File_id.diz") << c.what;
  }
  // lha, asked for what libarchive listed, or for FILE_ID.DIZ in any case.
  if (!testing::HaveTool("lha")) return;
  const std::string lzh = Put("UP.LZH", testing::MakeLha(members));
  for (const std::string asked : {"File_id.diz", "FILE_ID.DIZ"}) {
    ToolResult read = ReadMemberWithTool(ArchiveKind::Lzh, {}, lzh, {asked}, {});
    EXPECT_TRUE(read.done) << asked << ": " << read.reason;
    EXPECT_EQ(read.bytes, kDiz) << asked;
    EXPECT_EQ(read.memberName, "File_id.diz") << asked;
  }
}

// The reason of a damaged archive is the tester's line naming the fault and
// the member: never its banner, a member that tested good, a summary, or
// only its exit status.
TEST_F(RealToolTest, ADamageReasonIsTheTestersLineNamingTheFault) {
  const std::vector<testing::ArchiveMember> members = {{"FILE_ID.DIZ", kDiz}, {"README.TXT", Text(6000)}};
  struct Case {
    const char* what;
    ArchiveKind kind;
    std::vector<std::string> make;
    std::string bytes;
  };
  const Case cases[] = {
      {"arj", ArchiveKind::Arj, {"arj", "a", "-i", "-y", "UP.ARJ", "FILE_ID.DIZ", "README.TXT"}, ""},
      {"nomarch", ArchiveKind::Arc, {"arc", "a", "UP.ARJ", "FILE_ID.DIZ", "README.TXT"}, ""},
      {"lha", ArchiveKind::Lzh, {}, testing::MakeLha(members)},
      {"unzip", ArchiveKind::Zip, {}, testing::MakeShrunkZip(members)},
      {"7z", ArchiveKind::SevenZip, {}, testing::WriteArchive(testing::WrittenFormat::SevenZip, members)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "UP.ARJ");
    if (c.make.empty()) {
      Put("UP.ARJ", c.bytes);
    } else if (!Make(c.make, members)) {
      std::cout << "skipped " << c.what << ": " << c.make[0] << " is not installed\n";
      continue;
    }
    std::string bytes = testing::ReadFile(dir_ / "UP.ARJ");
    // A byte of README.TXT's data, far from every header.
    const std::size_t at = c.kind == ArchiveKind::SevenZip ? 32 + 40 : bytes.size() * 3 / 4;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    const std::string path = Put("BAD.ARJ", bytes);
    ToolResult tested = TestWithTool(c.kind, {}, path, {});
    EXPECT_TRUE(tested.damaged) << c.what << ": " << tested.reason;
    std::string lower = tested.reason;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find("readme.txt"), std::string::npos) << c.what << ": " << tested.reason;
    EXPECT_TRUE(lower.find("crc") != std::string::npos || lower.find("error") != std::string::npos ||
                lower.find("invalid") != std::string::npos)
        << c.what << ": " << tested.reason;
    for (const char* never : {"copyright", " ok", "ended with status", "unknown error", "error(s)", "  "})
      EXPECT_EQ(lower.find(never), std::string::npos) << c.what << ": " << tested.reason;
  }
}

// Uploads by XMODEM end with 1 to 127 Ctrl-Z bytes past the archive's end:
// no damage, and no obstacle to the description.
TEST_F(RealToolTest, CtrlZPaddingIsNoDamage) {
  const std::vector<testing::ArchiveMember> members = {{"README.TXT", Text(3000)}, {"FILE_ID.DIZ", kDiz}};
  struct Case {
    const char* what;
    std::vector<std::string> make;
    std::string bytes;
    std::vector<int> paddings;
  };
  std::vector<int> every;
  for (int n = 1; n <= 127; ++n) every.push_back(n);
  const std::vector<int> some = {1, 2, 63, 64, 100, 127};
  const Case cases[] = {
      {"ZIP", {}, testing::WriteArchive(testing::WrittenFormat::Zip, members), every},
      {"7z", {}, testing::WriteArchive(testing::WrittenFormat::SevenZip, members), every},
      {"LZH", {}, testing::MakeLha(members), every},
      {"LZH without its end byte",
       {},
       testing::MakeLha(members).substr(0, testing::MakeLha(members).size() - 1),
       every},
      {"ZIP shrunk", {}, testing::MakeShrunkZip(members), some},
      {"ARJ", {"arj", "a", "-i", "-y", "UP.ARJ", "README.TXT", "FILE_ID.DIZ"}, "", some},
      {"ARC", {"arc", "a", "UP.ARJ", "README.TXT", "FILE_ID.DIZ"}, "", some},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "UP.ARJ");
    std::string archive = c.bytes;
    if (!c.make.empty()) {
      if (!Make(c.make, members)) continue;
      archive = testing::ReadFile(dir_ / "UP.ARJ");
    }
    for (int n : c.paddings) {
      const std::string what = std::string(c.what) + " + " + std::to_string(n) + " Ctrl-Z";
      const std::string path = Put("PADDED.ARJ", archive + std::string(n, '\x1A'));
      ArchiveTest tested = TestArchiveWhole(fs_, path);
      EXPECT_EQ(tested.verdict, ArchiveVerdict::Whole) << what << ": " << tested.reason;
      ArchiveDescription found = ReadArchiveDescription(fs_, path, 46);
      EXPECT_EQ(found.description.value_or(""), "OLD TOOL v1.0 from a BBS of 1991")
          << what << ": " << found.reason;
    }
  }
  // libarchive alone, and an LZH without a description: padding is no header.
  ArchiveReading libarchiveAlone;
  libarchiveAlone.tools = {dir_ / "none", dir_ / "none", dir_ / "none", dir_ / "none", dir_ / "none"};
  // Longer than a block (read through the file system) and than the in-run
  // bound (read in a child), too.
  for (const std::size_t length : {std::size_t{3000}, std::size_t{200 << 10}, std::size_t{1200 << 10}}) {
    for (bool withEnd : {true, false}) {
      std::string lzh = testing::MakeLha({{"README.TXT", Text(length)}});
      if (!withEnd) lzh.pop_back();
      for (int n : length == 3000 ? every : some) {
        const std::string what = std::string(withEnd ? "LZH" : "LZH without its end byte") + " of " +
                                 std::to_string(length) + " + " + std::to_string(n);
        const std::string path = Put("PADDED.LZH", lzh + std::string(n, '\x1A'));
        ArchiveTest tested = TestArchiveWhole(fs_, path, libarchiveAlone);
        EXPECT_EQ(tested.verdict, ArchiveVerdict::Whole) << what << ": " << tested.reason;
        EXPECT_EQ(ReadArchiveDescription(fs_, path, 46, libarchiveAlone).reason, "no FILE_ID.DIZ") << what;
      }
    }
  }
}

// An encrypted archive is not tested, and says why; no tool asks for a
// password.
TEST_F(RealToolTest, AnEncryptedArchiveIsNotTested) {
  const std::vector<testing::ArchiveMember> members = {{"README.TXT", Text(3000)}, {"FILE_ID.DIZ", kDiz}};
  struct Case {
    const char* what;
    std::vector<std::string> make;
  };
  const Case cases[] = {
      {"ARJ with a password", {"arj", "a", "-i", "-y", "-gsecret", "UP.ARJ", "README.TXT", "FILE_ID.DIZ"}},
      {"ZIP encrypted", {"zip", "-q", "-P", "secret", "UP.ARJ", "README.TXT", "FILE_ID.DIZ"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "UP.ARJ");
    if (!Make(c.make, members)) continue;
    ArchiveTest tested = TestArchiveWhole(fs_, dir_ / "UP.ARJ");
    EXPECT_EQ(tested.verdict, ArchiveVerdict::NotTested) << c.what << ": " << tested.reason;
    EXPECT_EQ(tested.reason, "encrypted") << c.what;
    const std::string reason = ReadArchiveDescription(fs_, dir_ / "UP.ARJ", 46).reason;
    EXPECT_NE(reason.find("encrypted"), std::string::npos) << c.what << ": " << reason;
  }
}

// A real ZIP of shrunk members (from the Walnut Creek CP/M CD) that
// Debian's unzip 6.0 calls damaged and 7z tests good: good, and skipped
// only where unzip alone judges it.
TEST_F(RealToolTest, ARealShrunkZipThatUnzipMisjudgesIsGood) {
  if (!testing::HaveTool("unzip") || !testing::HaveTool("7z")) GTEST_SKIP() << "unzip or 7z is not installed";
  const std::string path = std::string(TAGLIS_SOURCE_DIR) + "/tests/fixtures/ZLL125.ZIP";
  ArchiveTest tested = TestArchiveWhole(fs_, path);
  EXPECT_EQ(tested.verdict, ArchiveVerdict::Whole) << tested.reason;

  ArchiveReading unzipAlone;
  unzipAlone.tools.sevenZip = dir_ / "none";
  tested = TestArchiveWhole(fs_, path, unzipAlone);
  EXPECT_EQ(tested.verdict, ArchiveVerdict::Damaged);
  EXPECT_EQ(tested.reason, "damaged archive: error: invalid compressed data to unshrink ZSDMONO.COM");
}

// A tool that finds the terminal would ask there and be stopped: it runs
// with none, so it tells its fault at once.
TEST_F(FakeToolTest, AToolCannotReachTheTerminal) {
  ArchiveReading reading;
  reading.limits.wallMilliseconds = 2000;
  reading.tools.unzip = Script("unzip",
                               "if sh -c ': < /dev/tty' 2> /dev/null; then sleep 30; fi; "
                               "echo 'skipping: FILE_ID.DIZ  unable to get password' >&2; exit 82");
  reading.tools.sevenZip = tools_ / "none";
  const std::string path = Put("OLD.ZIP", testing::MakeShrunkZip({{"FILE_ID.DIZ", kDiz}}));
  const auto start = std::chrono::steady_clock::now();
  ArchiveTest tested = TestArchiveWhole(fs_, path, reading);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.5);
  EXPECT_EQ(tested.verdict, ArchiveVerdict::NotTested) << tested.reason;
  EXPECT_EQ(tested.reason, "encrypted");
}

// A TMPDIR that cannot serve never makes a tool "not installed".
TEST_F(FakeToolTest, AToolRunsWhateverTmpdirHolds) {
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  ArchiveReading reading;
  reading.tools.arj = Script("arj", "echo 'Testing README.TXT   CRC error!'; exit 3");
  reading.tools.sevenZip = tools_ / "none";
  const std::string path = Put("OLD.ARJ", std::string("\x60\xEA\x29\x00", 4) + std::string(100, '\0'));
  for (const std::string& tmpdir : {tools_ / "missing", tools_ / "arj"}) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    ArchiveTest tested = TestArchiveWhole(fs_, path, reading);
    EXPECT_EQ(tested.verdict, ArchiveVerdict::Damaged) << tmpdir << ": " << tested.reason;
    EXPECT_EQ(tested.reason, "damaged archive: Testing README.TXT CRC error!") << tmpdir;
  }
  if (before) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// Where one tester calls an archive damaged and another installed tester
// of the format calls it good, it is good; where every one calls it
// damaged, the first one's words stand.
TEST_F(FakeToolTest, ADamageVerdictIsConfirmedByAnotherTester) {
  const std::string good = "exit 0", bad = "echo 'ERROR: CRC Failed : README.TXT' >&2; exit 2";
  struct Case {
    const char* what;
    std::string sevenZip;  // "" for not installed
    ArchiveVerdict verdict;
    std::string reason;
  };
  const Case cases[] = {
      {"7z good", good, ArchiveVerdict::Whole, ""},
      {"7z damaged too", bad, ArchiveVerdict::Damaged, "damaged archive: Testing README.TXT CRC error!"},
      {"no 7z", "", ArchiveVerdict::Damaged, "damaged archive: Testing README.TXT CRC error!"},
  };
  const std::string path = Put("OLD.ARJ", std::string("\x60\xEA\x29\x00", 4) + std::string(100, '\0'));
  for (const Case& c : cases) {
    ArchiveReading reading;
    reading.tools.arj = Script("arj",
                               "echo 'ARJ32 v 3.10, Copyright (c) 1998-2004'; echo 'Testing FILE_ID.DIZ  OK';"
                               "echo 'Testing README.TXT   CRC error!'; echo 'Found 1 error(s)!'; exit 3");
    reading.tools.sevenZip = c.sevenZip.empty() ? tools_ / "none" : Script("7z", c.sevenZip);
    ArchiveTest tested = TestArchiveWhole(fs_, path, reading);
    EXPECT_EQ(tested.verdict, c.verdict) << c.what << ": " << tested.reason;
    EXPECT_EQ(tested.reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace taglis
