/*
 * Checks MapDosPath first against an in-memory tree, where one table covers drives, separators,
 * letter case and misses, then against a real temporary directory. Environment variables come from
 * a map passed in as the lookup, so the process's own TAGLIS_DRIVE_ settings play no part. The
 * second test also writes and reads through the text file layer, which receives the same lookup
 * and must reach the same file.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "runtime/errors.h"
#include "runtime/text_file.h"
#include "support/memory_file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

// The lambda holds its own copy of the map, so the lookup stays valid after the argument is gone.
EnvironmentLookup EnvironmentOf(std::map<std::string, std::string> variables) {
  return [variables](const std::string& name) -> std::optional<std::string> {
    auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
}

struct MappingCase {
  const char* dosPath;
  const char* expected;
};

TEST(MapDosPathTest, MapsOntoTheMemoryFileSystem) {
  MemoryFileSystem fs;
  fs.AddDirectory("/RBBS");
  fs.AddFile("/RBBS/Master.Lst", "");
  fs.AddDirectory("/Mixed");
  // Upper case sorts before lower case by byte, so "aBc", which is not among these, must yield
  // "ABC".
  for (const char* name : {"abc", "Abc", "ABC", "aBC"}) fs.AddFile(std::string("/Mixed/") + name, "");
  fs.AddFile("/master.lst", "");
  fs.AddDirectory("/srv/d/Sub");
  fs.AddFile("/srv/d/Sub/x.txt", "");
  // The literal is split because "a" is a hex digit and would otherwise be read into the \x82
  // escape.
  fs.AddFile("/\x82" "a", "");
  // One value ends in a slash and one does not; both must join to the rest with exactly one.
  EnvironmentLookup env = EnvironmentOf({{"TAGLIS_DRIVE_D", "/srv/d"}, {"TAGLIS_DRIVE_E", "/srv/d/"}});

  const MappingCase cases[] = {
      {"", ""},
      {"C:\\RBBS\\MASTER.LST", "/RBBS/Master.Lst"},
      {"c:\\rbbs\\", "/RBBS/"},                      // trailing separator kept
      {"\\RBBS/master.LST", "/RBBS/Master.Lst"},    // both separators
      {"\\\\RBBS\\\\MASTER.LST", "/RBBS/Master.Lst"},
      {"/RBBS/Master.Lst", "/RBBS/Master.Lst"},     // a Linux path as it is
      {"C:MASTER.LST", "master.lst"},               // relative
      {"C:\\RBBS\\NEW.LST", "/RBBS/NEW.LST"},       // a new file keeps its name
      {"\\NOPE\\SUB\\FILE", "/NOPE/SUB/FILE"},       // the rest after a miss as written
      {"\\rbbs\\master.lst\\x", "/RBBS/Master.Lst/x"},
      {"/Mixed/abc", "/Mixed/abc"},                 // exact match wins
      {"/Mixed/aBc", "/Mixed/ABC"},                 // else the byte-wise smallest
      {"/MIXED/ABC", "/Mixed/ABC"},
      {"D:\\SUB\\X.TXT", "/srv/d/Sub/x.txt"},
      {"d:sub\\x.txt", "/srv/d/Sub/x.txt"},
      {"E:\\SUB\\", "/srv/d/Sub/"},
      {"D:", "/srv/d"},
      {"C:", "."},
      {"C:\\", "/"},
      {"/\x82" "A", "/\x82" "a"},                   // only a to z fold
      {"/\x90" "a", "/\x90" "a"},
  };
  for (const MappingCase& c : cases)
    EXPECT_EQ(MapDosPath(c.dosPath, fs, env), c.expected) << "path: " << c.dosPath;
}

TEST(MapDosPathTest, MapsOntoARealDirectoryAndCreatesInTheMatchedOne) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "Up");
  testing::WriteFile(dir / "Up/File.Zip", "data");
  RealFileSystem fs;
  EnvironmentLookup env = EnvironmentOf({{"TAGLIS_DRIVE_Q", dir.path()}});

  EXPECT_EQ(MapDosPath(dir.path() + "\\UP\\FILE.ZIP", fs, env), dir / "Up/File.Zip");
  EXPECT_EQ(MapDosPath("q:\\up\\", fs, env), dir / "Up/");
  // NEW.LST does not exist yet, so only the directory's case is corrected.
  EXPECT_EQ(MapDosPath("Q:\\UP\\NEW.LST", fs, env), dir / "Up/NEW.LST");

  TextFiles files;
  files.fs = &fs;
  files.env = env;
  TextFile out = OpenForWriting(files, "Q:\\UP\\NEW.LST");
  WriteLine(files, out, {"line"});
  CloseFile(files, out);
  EXPECT_EQ(testing::ReadFile(dir / "Up/NEW.LST"), "line\r\n");
  // The file now exists as NEW.LST, so the lower-case name must find it by listing the directory.
  TextFile in = OpenForReading(files, "q:\\up\\new.lst");
  EXPECT_EQ(ReadLine(files, in), "line");
  CloseFile(files, in);
}

}  // namespace
}  // namespace taglis
