/*
 * Runs ScanUpload against small shell scripts that play the scanner, and checks the verdict, the
 * reason and the words the program was called with. Each script first appends its arguments to the
 * file `calls` beside it, then runs the body that acts out the case. Reading `calls` back shows
 * that the upload's path arrived whole and as the one argument.
 */
#include "catalog/upload_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace taglis {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A scanner that runs `body` (a shell script) and notes each call's words.
std::string FakeScanner(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir / name;
  // The shell's printf uses its format again for each argument left over, so a call with one path
  // notes `1|PATH|`. The redirection appends, so notes of earlier calls in the same directory
  // stay.
  WriteFile(path, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> " + (dir / "calls") + "\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

ChildLimits Quick() {
  ChildLimits limits = ScannerLimits();
  // Ends the hanging script soon; the figure comes back in the expected reason, "took over 300
  // ms".
  limits.wallMilliseconds = 300;
  return limits;
}

TEST(UploadScanTest, EachStatusOfTheScannerIsAVerdictAndABrokenScannerPassesNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "up");
  const std::string upload = dir / "up/-rf.zip";  // a name that reads as an option when passed bare
  WriteFile(upload, "PK");
  struct Case {
    const char* name;
    std::string body;
    ScanVerdict verdict;
    std::string reason;
  };
  // The infected script prints lines before and after the one that names the upload, so the reason
  // has to be picked by the path, not by its position. `exec` puts sleep in the shell's place, so
  // the time limit meets one process.
  const Case cases[] = {
      {"clean", "echo \"$1: OK\"; exit 0", ScanVerdict::Clean, ""},
      {"infected",
       "echo 'Loading signatures'; echo \"$1: Eicar-Test-Signature FOUND\"; echo; echo '--- SCAN SUMMARY ---'; "
       "exit 1",
       ScanVerdict::Refused, "infected or refused: " + upload + ": Eicar-Test-Signature FOUND"},
      {"refused, naming no file", "echo 'Infected files: 1'; exit 1", ScanVerdict::Refused,
       "infected or refused: Infected files: 1"},
      {"an error", "echo \"ERROR: Can't connect to clamd\" >&2; exit 2", ScanVerdict::NotScanned,
       "not scanned: scanner ended with status 2: ERROR: Can't connect to clamd"},
      {"a hang", "exec sleep 30", ScanVerdict::NotScanned, "not scanned: scanner took over 300 ms"},
      {"a crash", "kill -SEGV $$", ScanVerdict::NotScanned, "not scanned: scanner ended by signal 11"},
  };
  for (const Case& c : cases) {
    // The scripts append, so a note left by the last case would break the exact comparison below.
    std::filesystem::remove(dir / "calls");
    const ScanResult result = ScanUpload(FakeScanner(dir, "scanner", c.body), upload, Quick());
    EXPECT_EQ(result.verdict, c.verdict) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    EXPECT_EQ(ReadFile(dir / "calls"), "1|" + upload + "|") << c.name;  // PROGRAM PATH, nothing else
  }

  const ScanResult missing = ScanUpload(dir / "no-such-scanner", upload, Quick());
  EXPECT_EQ(missing.verdict, ScanVerdict::NotScanned);
  EXPECT_EQ(missing.reason, "not scanned: no program " + (dir / "no-such-scanner"));
  const ScanResult notInPath = ScanUpload("taglis-no-such-scanner", upload, Quick());
  EXPECT_EQ(notInPath.verdict, ScanVerdict::NotScanned);
  EXPECT_EQ(notInPath.reason, "not scanned: no program taglis-no-such-scanner in PATH");
}

TEST(UploadScanTest, ARelativeUploadPathReachesTheScannerAbsolute) {
  TempDir dir;
  // The status of `test` becomes the script's own, so Clean also says that the path named an
  // existing file.
  const std::string scanner = FakeScanner(dir, "scanner", "test -f \"$1\"");
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  WriteFile(dir / "a.zip", "PK");
  const ScanResult result = ScanUpload(scanner, "a.zip", Quick());
  std::filesystem::current_path(before);
  EXPECT_EQ(result.verdict, ScanVerdict::Clean) << result.reason;
  EXPECT_EQ(ReadFile(dir / "calls"), "1|" + (dir / "a.zip") + "|");
}

TEST(UploadScanTest, TheDefaultLimitIsAMinuteAFile) {
  EXPECT_EQ(ScannerLimits().wallMilliseconds, kScanSecondsPerFile * 1000);
  EXPECT_EQ(kScanSecondsPerFile, 60);
}

}  // namespace
}  // namespace taglis
