// Whole batch runs with --same-content over boards where a file could be
// taken for its own copy (the download directory is the upload directory
// under another spelling or through a link, or holds a link to an upload),
// over sparse files of a huge apparent size, over a download that cannot
// be read, and with the read bound reached.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::ReadFile;
using testing::WriteFile;

// The sample board's setup with another download directory line.
void WriteSetupWithDownload(const Board& board, const std::string& downloadDirectory) {
  WriteFile(board.dir / "TAGLIS.CFG", "40\r\nC:\\MASTER.LST\r\nC:\\UPLOAD.LST\r\n1\r\nC:\\DIR.CAT\r\n" +
                                          downloadDirectory + "\r\nC:\\UP\\\r\nNo description\r\nUT\r\nZIP\r\n");
}

// What the sample board's run reports when no file repeats another.
const char kEveryFileItsOwn[] =
    "added NEW1.ZIP UT No description\n"
    "added NEW2.ZIP UT No description\n"
    "skipped OLD.ZIP already in the master listing\n"
    "added UPL.ZIP UT Listed description here\n"
    "3 added, 1 skipped\n";

// Every path of the board but the master listing, which the run appends to.
std::map<std::string, std::string> AllButTheMaster(const Board& board) {
  std::map<std::string, std::string> contents = board.Contents();
  contents.erase("master.lst");
  return contents;
}

// A file is never its own copy: whichever way the download directory leads
// back to the uploads, each upload is catalogued and none is lost.
TEST(SameContentRunTest, NoFileIsTakenForACopyOfItself) {
  struct Case {
    const char* name;
    std::function<std::string(const Board&)> download;  // makes the board's layout; the setup's line
  };
  const Case cases[] = {
      {"the upload directory's own spelling", [](const Board&) { return std::string("C:\\UP\\"); }},
      {"with .\\", [](const Board&) { return std::string("C:\\UP\\.\\"); }},
      {"a system path", [](const Board& b) { return b.dir.path() + "/up"; }},
      {"a system path with ./", [](const Board& b) { return b.dir.path() + "/./up/./"; }},
      {"a system path with a trailing /", [](const Board& b) { return b.dir.path() + "/up//"; }},
      {"a symbolic link to the folder",
       [](const Board& b) {
         std::filesystem::create_directory_symlink("up", b.dir / "uplink");
         return std::string("C:\\UPLINK\\");
       }},
      {"download entries that are links to uploads",
       [](const Board& b) {
         std::filesystem::create_symlink("../up/new1.zip", b.dir / "down/copy1.zip");
         std::filesystem::create_symlink(b.dir / "up/new2.zip", b.dir / "down/copy2.zip");
         std::filesystem::create_hard_link(b.dir / "up/upl.zip", b.dir / "down/copy3.zip");
         return std::string("C:\\DOWN\\");
       }},
  };
  for (const Case& c : cases) {
    Board board;
    WriteSetupWithDownload(board, c.download(board));
    const std::map<std::string, std::string> before = AllButTheMaster(board);
    Options options;
    options.sameContent = true;
    BatchBoardRun run(board, options);
    EXPECT_EQ(run.Go(), kExitCompleted) << c.name << ": " << run.err.str();
    EXPECT_EQ(run.out.str(), kEveryFileItsOwn) << c.name;
    EXPECT_EQ(AllButTheMaster(board), before) << c.name;
  }
}

// When the download directory is the upload directory, two uploads of one
// content are one upload kept twice: the first is catalogued and the second
// skipped as its copy, not both skipped as each other's.
TEST(SameContentRunTest, InADownloadDirectoryThatIsTheUploadDirectoryTheFirstOfTwoCopiesIsKept) {
  for (const char* download : {"C:\\UP\\", "C:\\UP\\.\\", "C:\\UPLINK\\"}) {
    Board board;
    std::filesystem::create_directory_symlink("up", board.dir / "uplink");
    WriteFile(board.dir / "up/new3.zip", std::string(77, 'd'));  // NEW2.ZIP's bytes
    WriteSetupWithDownload(board, download);
    Options options;
    options.sameContent = true;
    BatchBoardRun run(board, options);
    EXPECT_EQ(run.Go(), kExitCompleted) << download << ": " << run.err.str();
    EXPECT_EQ(run.out.str(),
              "added NEW1.ZIP UT No description\n"
              "added NEW2.ZIP UT No description\n"
              "skipped NEW3.ZIP: same content as C:\\UP\\new2.zip\n"
              "skipped OLD.ZIP already in the master listing\n"
              "added UPL.ZIP UT Listed description here\n"
              "3 added, 2 skipped\n")
        << download;
  }
}

// A file of `size` bytes that are all holes but `data` at `at`; false when
// it cannot be made.
bool MakeSparseFile(const std::string& path, off_t size, off_t at, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool made = ::ftruncate(fd, size) == 0 &&
                    ::pwrite(fd, data.data(), data.size(), at) == static_cast<ssize_t>(data.size());
  return ::close(fd) == 0 && made;
}

// Sparse files of a terabyte's apparent size are compared by their data:
// the holes are never read, so the run is quick and reads a few blocks.
TEST(SameContentRunTest, SparseFilesOfATerabyteAreComparedByTheirData) {
  constexpr off_t kTerabyte = off_t{1} << 40;
  struct Case {
    const char* name;
    std::string downloadData;
    std::string report;
  };
  const Case cases[] = {
      {"the same data", "data", "skipped HUGE.ZIP: same content as C:\\DOWN\\copy.zip\n"},
      {"other data", "date", "added HUGE.ZIP UT No description\n"},
  };
  for (const Case& c : cases) {
    Board board(Board::kBlank);
    board.WriteListings();
    board.WriteSetup();
    ASSERT_TRUE(MakeSparseFile(board.dir / "up/huge.zip", kTerabyte, kTerabyte / 2, "data"));
    ASSERT_TRUE(MakeSparseFile(board.dir / "down/copy.zip", kTerabyte, kTerabyte / 2, c.downloadData));
    Options options;
    options.sameContent = true;
    BatchBoardRun run(board, options);
    EXPECT_EQ(run.Go(), kExitCompleted) << c.name << ": " << run.err.str();
    EXPECT_NE(run.out.str().find(c.report), std::string::npos) << c.name << ": " << run.out.str();
    long reads = 0;
    for (const testing::LoggedCall& call : run.logged.log) reads += call.call == testing::Call::Read ? 1 : 0;
    EXPECT_LT(reads, 100) << c.name;
  }
}

// Opens of one path fail with `error`; every other call goes on below.
class FailingOpens : public testing::LoggingFileSystem {
 public:
  FailingOpens(FileSystem& inner, std::string path, int error)
      : LoggingFileSystem(inner), path_(std::move(path)), error_(error) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (path == path_) return -error_;
    return LoggingFileSystem::Open(path, flags, mode);
  }

 private:
  std::string path_;
  int error_;
};

// The line of `text` that holds `part`, or "".
std::string LineWith(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', at) + 1;  // 0 when there is none
  return text.substr(start, text.find('\n', at) - start);
}

// A download of the upload's size that cannot be read is left out of the
// comparison, named on the upload's line and in the log, and the run goes
// on: the upload is catalogued when no other file holds its bytes.
TEST(SameContentRunTest, AnUnreadableDownloadIsNamedAndTheRunGoesOn) {
  for (const bool byMode : {false, true}) {
    Board board;
    board.WriteSetup();
    WriteFile(board.dir / "down/keep.zip", std::string(1234, 'k'));  // NEW1.ZIP's size
    Options options;
    options.sameContent = true;
    options.logFile = board.dir / "taglis.log";
    BatchBoardRun run(board, options);
    FailingOpens failing(run.logged, board.dir / "down/keep.zip", EACCES);
    if (byMode) {
      if (::geteuid() == 0) continue;  // root reads whatever the mode says
      ASSERT_EQ(::chmod((board.dir / "down/keep.zip").c_str(), 0), 0);
    } else {
      run.files.fs = &failing;
    }
    EXPECT_EQ(run.Go(), kExitCompleted) << run.err.str();
    const std::string note = " (not compared with C:\\DOWN\\keep.zip: Permission denied)";
    EXPECT_EQ(run.out.str(), "added NEW1.ZIP UT No description" + note +
                                 "\n"
                                 "added NEW2.ZIP UT No description\n"
                                 "skipped OLD.ZIP already in the master listing\n"
                                 "added UPL.ZIP UT Listed description here\n"
                                 "3 added, 1 skipped\n")
        << byMode;
    const std::string logged = LineWith(ReadFile(board.dir / "taglis.log"), "added NEW1.ZIP ");
    EXPECT_TRUE(logged.ends_with(note)) << logged;
    ::chmod((board.dir / "down/keep.zip").c_str(), 0644);
  }
}

// With --json the added file's object says which pairs were left out, and why.
TEST(SameContentRunTest, JsonNamesThePairsNotCompared) {
  Board board;
  board.WriteSetup();
  WriteFile(board.dir / "down/keep.zip", std::string(1234, 'k'));  // NEW1.ZIP's size
  Options options;
  options.sameContent = true;
  options.json = true;
  BatchBoardRun run(board, options);
  FailingOpens failing(run.logged, board.dir / "down/keep.zip", EACCES);
  run.files.fs = &failing;
  EXPECT_EQ(run.Go(), kExitCompleted) << run.err.str();
  const std::string line = LineWith(run.out.str(), "\"file\":\"NEW1.ZIP\"");
  EXPECT_NE(line.find(",\"not_compared\":\"C:\\\\DOWN\\\\keep.zip: Permission denied\"}"), std::string::npos)
      << line;
  EXPECT_EQ(LineWith(run.out.str(), "not_compared"), line) << run.out.str();
}

// Past the bound on the bytes a run reads to compare, a file is catalogued
// and its line says it was not compared; files the bound still lets be
// read are compared as before.
TEST(SameContentRunTest, PastTheReadBoundAFileIsCataloguedAndSaysSo) {
  struct Case {
    std::uint64_t bound;
    std::string newLine;  // NEW1.ZIP's line
  };
  const Case cases[] = {
      {1000, "added NEW1.ZIP UT No description (not compared: read bound of 1000 bytes reached)\n"},
      {3000, "added NEW1.ZIP UT No description (not compared: read bound of 3000 bytes reached)\n"},
      {5000, "skipped NEW1.ZIP: same content as C:\\DOWN\\keep.zip\n"},
      {std::uint64_t{4} << 30, "skipped NEW1.ZIP: same content as C:\\DOWN\\keep.zip\n"},
  };
  for (const Case& c : cases) {
    Board board;
    board.WriteSetup();
    WriteFile(board.dir / "down/keep.zip", std::string(1234, 'a'));  // NEW1.ZIP's bytes
    Options options;
    options.sameContent = true;
    BatchBoardRun run(board, options);
    run.batch.sameContentReadBound = c.bound;
    EXPECT_EQ(run.Go(), kExitCompleted) << c.bound << ": " << run.err.str();
    EXPECT_EQ(run.out.str().substr(0, run.out.str().find('\n') + 1), c.newLine) << c.bound;
  }
}

}  // namespace
}  // namespace taglis
