// Moving an upload into the download directory, on one file system and
// across two (the build's temporary directory and a tmpfs): at every moment
// of the move, and after any of its calls fails, the file stands whole under
// one of its two names (on one file system under exactly one), the final
// name never holds part of it, and a failed move leaves no copy behind.

#include "platform/file_move.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A directory on another file system than the temporary directory's, or
// none: /dev/shm when it differs.
std::optional<std::string> OtherFileSystemDirectory(const std::string& near) {
  struct stat here {}, shm {};
  if (stat(near.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) return std::nullopt;
  std::string dir = "/dev/shm/taglis-move-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return std::nullopt;
  return dir;
}

struct Places {
  TempDir local;
  std::string up, down;
  std::optional<std::string> other;
  explicit Places(bool acrossFileSystems) {
    up = local / "up";
    std::filesystem::create_directory(up);
    if (acrossFileSystems) other = OtherFileSystemDirectory(local.path());
    down = other ? *other : local / "down";
    std::filesystem::create_directory(down);
  }
  ~Places() {
    if (other) std::filesystem::remove_all(*other);
  }
  bool Across() const { return other.has_value(); }
};

std::optional<std::string> Contents(const std::string& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return ReadFile(path);
}

const std::string kBytes = std::string(200000, 'u') + "end";  // more than one copy buffer

// What must hold whenever the move is stopped: the file whole at one name
// (at both only across file systems, once the copy has its name), never
// part of it under the final name.
std::string Violation(const Places& places) {
  std::optional<std::string> from = Contents(places.up + "/new.zip");
  std::optional<std::string> to = Contents(places.down + "/new.zip");
  if (to && *to != kBytes) return "a partial file under the final name";
  if (from && *from != kBytes) return "the upload changed";
  if (!from && !to) return "the file in neither place";
  if (from && to && !places.Across()) return "the file in both places on one file system";
  return {};
}

const char kNoOtherFileSystem[] = "across file systems: /dev/shm is on the temporary directory's file system";

TEST(FileMoveTest, AMoveKeepsTheFileWholeAtEveryMomentAndAfterAnyFailure) {
  bool skipped = false;
  for (bool across : {false, true}) {
    Places probe(across);
    if (across && !probe.Across()) {
      skipped = true;
      continue;
    }
    SCOPED_TRACE(across ? "across file systems" : "on one file system");
    // A clean move, counting its calls, each moment checked.
    long calls = 0;
    {
      Places places(across);
      WriteFile(places.up + "/new.zip", kBytes);
      ASSERT_TRUE(testing::SetModified(places.up + "/new.zip", 700000000));
      RealFileSystem real;
      FaultInjectingFileSystem faults(real);
      testing::LoggingFileSystem logged(faults);
      std::vector<std::string> wrong;
      logged.beforeEachCall = [&] {
        if (std::string v = Violation(places); !v.empty()) wrong.push_back(v);
      };
      bool renamed = false;
      ASSERT_EQ(MoveFileInto(logged, places.up + "/new.zip", places.down, "new.zip", &renamed), 0);
      EXPECT_EQ(renamed, !across);
      calls = static_cast<long>(logged.log.size());
      EXPECT_EQ(wrong, std::vector<std::string>{});
      EXPECT_FALSE(std::filesystem::exists(places.up + "/new.zip"));
      EXPECT_EQ(ReadFile(places.down + "/new.zip"), kBytes);
      struct stat facts {};
      ASSERT_EQ(stat((places.down + "/new.zip").c_str(), &facts), 0);
      EXPECT_EQ(facts.st_mtime, 700000000) << "the file's date is kept";
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(places.down), {}), 1) << "no copy left";
      if (across) {
        // The copy is on disk before it takes its name, and that name before
        // the upload goes.
        const std::string temporary = places.down + "/" + MoveTemporaryName("new.zip");
        long lastWrite = -1, syncAfter = -1, rename = -1, directorySync = -1, unlink = -1;
        for (long i = 0; i < calls; ++i) {
          const testing::LoggedCall& c = logged.log[static_cast<std::size_t>(i)];
          if (c.call == testing::Call::Write && c.path == temporary) {
            lastWrite = i;
            syncAfter = -1;
          }
          if (c.call == testing::Call::Sync && c.path == temporary && syncAfter < 0) syncAfter = i;
          if (c.call == testing::Call::Rename && c.path == temporary) rename = i;
          if (c.call == testing::Call::SyncDir && c.path == places.down && rename >= 0 && directorySync < 0)
            directorySync = i;
          if (c.call == testing::Call::Unlink && c.path == places.up + "/new.zip") unlink = i;
        }
        EXPECT_GE(lastWrite, 0);
        EXPECT_GT(syncAfter, lastWrite) << "no fsync of the copy after its last write";
        EXPECT_LT(syncAfter, rename) << "the copy renamed before its fsync";
        EXPECT_GT(directorySync, rename);
        EXPECT_LT(directorySync, unlink) << "the upload removed before the copy's name is on disk";
      }
    }
    // Each call failing in turn.
    for (int error : {ENOSPC, EIO}) {
      for (long k = 1; k <= calls; ++k) {
        Places places(across);
        WriteFile(places.up + "/new.zip", kBytes);
        RealFileSystem real;
        FaultInjectingFileSystem faults(real);
        faults.FailAt(k, error);
        bool renamed = false;
        int result = MoveFileInto(faults, places.up + "/new.zip", places.down, "new.zip", &renamed);
        // Closing the upload, which was only read, may fail and harm nothing.
        if (result == 0) {
          EXPECT_FALSE(std::filesystem::exists(places.up + "/new.zip")) << "call " << k;
        } else {
          EXPECT_EQ(result, -error) << "call " << k;
        }
        EXPECT_EQ(Violation(places), "") << "call " << k;
        EXPECT_FALSE(std::filesystem::exists(places.down + "/" + MoveTemporaryName("new.zip"))) << "call " << k;
      }
    }
  }
  if (skipped) GTEST_SKIP() << kNoOtherFileSystem;
}

TEST(FileMoveTest, ANameTakenInTheDownloadDirectoryIsNeverReplaced) {
  bool skipped = false;
  for (bool across : {false, true}) {
    Places places(across);
    if (across && !places.Across()) {
      skipped = true;
      continue;
    }
    WriteFile(places.up + "/new.zip", kBytes);
    WriteFile(places.down + "/new.zip", "older");
    RealFileSystem real;
    bool renamed = false;
    EXPECT_EQ(MoveFileInto(real, places.up + "/new.zip", places.down, "new.zip", &renamed), -EEXIST);
    EXPECT_EQ(ReadFile(places.up + "/new.zip"), kBytes);
    EXPECT_EQ(ReadFile(places.down + "/new.zip"), "older");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(places.down), {}), 1) << "no copy left";
  }
  if (skipped) GTEST_SKIP() << kNoOtherFileSystem;
}

// The renames of a whole block at once, through the two directories (the
// machine's) or one RenameNoReplace a name (the default that test file
// systems take): alike in results and on disk, past a taken name, stopping at
// the first other failure.
TEST(FileMoveTest, RenamesOfABlockGoPastATakenNameAndStopAtTheFirstFailure) {
  struct Case {
    bool across;
    std::vector<int> results;
  };
  bool skipped = false;
  for (const Case& c : {Case{false, {0, -EEXIST, -ENOENT}}, Case{true, {-EXDEV}}}) {
    for (bool oneByOne : {false, true}) {
      Places places(c.across);
      if (c.across && !places.Across()) {
        skipped = true;
        continue;
      }
      SCOPED_TRACE(std::string(c.across ? "across file systems" : "on one file system") +
                   (oneByOne ? ", one RenameNoReplace a name" : ""));
      for (const char* name : {"a.zip", "taken.zip", "b.zip"}) WriteFile(places.up + "/" + name, name);
      WriteFile(places.down + "/taken.zip", "older");
      RealFileSystem real;
      FaultInjectingFileSystem byName(real);  // no faults: the default way
      FileSystem& fs = oneByOne ? static_cast<FileSystem&>(byName) : real;
      std::vector<int> results;
      ASSERT_EQ(fs.RenameEachNoReplace(places.up, places.down, {"a.zip", "taken.zip", "gone.zip", "b.zip"}, &results), 0);
      EXPECT_EQ(results, c.results);
      EXPECT_EQ(Contents(places.down + "/a.zip"), c.across ? std::nullopt : std::optional<std::string>("a.zip"));
      EXPECT_EQ(ReadFile(places.down + "/taken.zip"), "older");
      EXPECT_EQ(ReadFile(places.up + "/taken.zip"), "taken.zip");
      EXPECT_EQ(ReadFile(places.up + "/b.zip"), "b.zip") << "not tried after the failure";
      // A missing directory: the call fails, or (one by one) its first rename.
      const int r = fs.RenameEachNoReplace(places.up + "/none", places.down, {"b.zip"}, &results);
      EXPECT_TRUE(r == -ENOENT || (r == 0 && results == std::vector<int>{-ENOENT})) << r;
    }
  }
  if (skipped) GTEST_SKIP() << kNoOtherFileSystem;
}

// A move across file systems stopped after its copy took its name is
// finished by removing the upload; a download name that leads to the upload
// itself (a link, relative or absolute, or a second name of its inode) is no
// copy, and the upload stays.
TEST(FileMoveTest, AnInterruptedMoveIsFinishedOnlyOverAWholeCopyNeverOverTheFileItself) {
  enum class To { Copy, OtherBytes, RelativeLink, AbsoluteLink, HardLink };
  struct Case {
    const char* name;
    To to;
    bool removed;
  };
  const Case cases[] = {
      {"a whole copy", To::Copy, true},           {"other bytes", To::OtherBytes, false},
      {"a relative link", To::RelativeLink, false}, {"an absolute link", To::AbsoluteLink, false},
      {"a second name of its inode", To::HardLink, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Places places(false);
    const std::string from = places.up + "/new.zip", to = places.down + "/new.zip";
    WriteFile(from, kBytes);
    if (c.to == To::Copy) WriteFile(to, kBytes);
    if (c.to == To::OtherBytes) WriteFile(to, std::string(kBytes.size(), 'x'));
    if (c.to == To::RelativeLink) std::filesystem::create_symlink("../up/new.zip", to);
    if (c.to == To::AbsoluteLink) std::filesystem::create_symlink(from, to);
    if (c.to == To::HardLink) std::filesystem::create_hard_link(from, to);
    RealFileSystem real;
    bool removed = true;
    EXPECT_EQ(FinishInterruptedMove(real, from, to, &removed), 0);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(std::filesystem::exists(from), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(ReadFile(from), kBytes);
    }
  }
}

// A file still being written while it is copied across file systems (an
// upload arriving) is not moved: the copy would hold part of it and the
// rest would go to a removed file. The upload stays whole, no copy is left.
TEST(FileMoveTest, AFileThatChangesWhileItIsCopiedIsNotMoved) {
  Places places(true);
  if (!places.Across()) GTEST_SKIP() << "/dev/shm is on the temporary directory's file system";
  const std::string from = places.up + "/new.zip";
  WriteFile(from, kBytes);
  RealFileSystem real;
  testing::LoggingFileSystem logged(real);
  bool grown = false;
  logged.beforeEachCall = [&] {
    if (grown || logged.log.empty() || logged.log.back().call != testing::Call::Write) return;
    grown = true;
    std::ofstream(from, std::ios::app) << "more";
  };
  bool renamed = false;
  EXPECT_EQ(MoveFileInto(logged, from, places.down, "new.zip", &renamed), -EAGAIN);
  EXPECT_TRUE(grown);
  EXPECT_EQ(ReadFile(from).size(), kBytes.size() + 4) << "the upload as it grew";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(places.down), {}), 0) << "no copy left";
}

}  // namespace
}  // namespace taglis
