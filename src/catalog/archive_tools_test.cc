#include "catalog/archive_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "archive_builders.h"
#include "catalog/archive_description.h"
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
      {"fails", "echo broken >&2; exit 3", "archive not readable: arj ended with status 3"},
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
