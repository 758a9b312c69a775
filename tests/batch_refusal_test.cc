// What a batch run refuses before it writes anything: a scan directory it
// cannot scan, files whose lines end in LF alone, a log that is no log. Each
// ends the run with status 1 (64 for a log named on the command line) and
// one stderr line, the board exactly as it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "board/run_log.h"
#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::BoardRun;
using testing::ReadFile;
using testing::WriteFile;

TEST(BatchRefusalTest, AScanDirectoryMissingNotADirectoryOrUnreadableIsAFailure) {
  struct Case {
    const char* name;
    bool download;
    std::function<void(const Board&, BatchBoardRun&)> prepare;
    std::string role;
    std::string dosPath;
    std::string place;  // under the board; a missing name stays as the setup writes it
    std::string reason;
  };
  const Case cases[] = {
      {"missing", false, [](const Board& b, BatchBoardRun&) { std::filesystem::remove_all(b.dir / "up"); },
       "upload directory", "C:\\UP\\", "UP/", "No such file or directory"},
      {"a plain file", false,
       [](const Board& b, BatchBoardRun&) {
         std::filesystem::remove_all(b.dir / "up");
         WriteFile(b.dir / "up", "a file");
       },
       "upload directory", "C:\\UP\\", "up/", "Not a directory"},
      {"unreadable", false,
       [](const Board& b, BatchBoardRun& run) {
         run.logged.failListingOf = b.dir / "up";
         run.logged.failListingWith = EACCES;
       },
       "upload directory", "C:\\UP\\", "up/", "Permission denied"},
      {"the download directory, missing", true,
       [](const Board& b, BatchBoardRun&) { std::filesystem::remove_all(b.dir / "down"); }, "download directory",
       "C:\\DOWN\\", "DOWN/", "No such file or directory"},
  };
  for (const Case& c : cases) {
    for (bool dry : {false, true}) {
      Board board;
      board.WriteSetup();
      Options options;
      options.download = c.download;
      options.dryRun = dry;
      options.logFile = board.dir / "taglis.log";
      BatchBoardRun run(board, options);
      c.prepare(board, run);
      std::map<std::string, std::string> before = board.Contents();
      EXPECT_EQ(run.Go(), kExitFatal) << c.name;
      EXPECT_EQ(run.err.str(), "taglis: " + c.role + " " + c.dosPath + " (" + board.dir.path() + "/" + c.place +
                                   "): " + c.reason + "\n")
          << c.name;
      EXPECT_EQ(run.out.str(), "") << c.name;
      // No backup, no record; the log (never in a dry run) says why.
      std::map<std::string, std::string> expected = before;
      if (!dry) expected["taglis.log"] = LocalIsoTime(1700000000) + " failed: " + run.err.str().substr(8);
      EXPECT_EQ(board.Contents(), expected) << c.name;
    }
  }
}

TEST(BatchRefusalTest, AFileWhoseLinesEndInLFAloneIsRefusedBeforeAnythingIsWritten) {
  const std::string setupLF =
      "40\nC:\\MASTER.LST\nC:\\UPLOAD.LST\n1\nC:\\DIR.CAT\nC:\\DOWN\\\nC:\\UP\\\nNo description\nUT\nZIP\n";
  struct Case {
    const char* file;  // under the board
    std::string bytes;
    std::string role;
    std::string dosPath;
    std::string line;
    bool sed;  // no line ends in CR LF, so sed converts it as well
  };
  const Case cases[] = {
      {"TAGLIS.CFG", setupLF, "setup file", "C:\\TAGLIS.CFG", "1", true},
      {"upload.lst", "UPL.ZIP         100  01-01-90  Listed\n", "uploaded-files listing", "C:\\UPLOAD.LST", "1", true},
      {"master.lst", Board::Line("OLD.ZIP", "     10  01-01-90  old") + "KEPT.ARC        200  02-02-91  kept\n\x1A",
       "master listing", "C:\\MASTER.LST", "2", false},
      {"dir.cat", "1,UT,Utilities\n2,GA,Games\n", "category file", "C:\\DIR.CAT", "1", true},
  };
  for (const Case& c : cases) {
    Board board;
    board.WriteSetup();
    WriteFile(board.dir / c.file, c.bytes);
    std::map<std::string, std::string> before = board.Contents();
    Options logged;
    logged.logFile = board.dir / "taglis.log";
    BatchBoardRun run(board, logged);
    EXPECT_EQ(run.Go(), kExitFatal) << c.file;
    const std::string path = board.dir / c.file;
    std::string expected = "taglis: " + c.role + " " + c.dosPath + " (" + path + "): line " + c.line +
                           " ends in LF alone, as a Linux editor saves it; RBBS needs CR LF at the end of every "
                           "line: convert the file with unix2dos " + path;
    if (c.sed) expected += " or sed -i 's/$/\\r/' " + path;
    EXPECT_EQ(run.err.str(), expected + "\n") << c.file;
    EXPECT_EQ(run.out.str(), "") << c.file;
    // Once the setup is read, the log is known to be no board file and says why.
    if (std::string(c.file) != "TAGLIS.CFG")
      before["taglis.log"] = LocalIsoTime(1700000000) + " failed: " + expected.substr(8) + "\n";
    EXPECT_EQ(board.Contents(), before) << c.file;
  }
}

// The interactive run reads such files as it always did: a listing of LF
// lines is one long line to it, and the run goes on to its end.
TEST(BatchRefusalTest, TheInteractiveRunStillReadsFilesOfLFLines) {
  Board board;
  WriteFile(board.dir / "upload.lst", "UPL.ZIP         100  01-01-90  Listed description here\nOTHER.ZIP ...\n");
  WriteFile(board.dir / "master.lst", "OLD.ZIP          10  01-01-90  an old file\nKEPT.ARC ...\n");
  BoardRun run(board, 'A');
  EXPECT_EQ(run.Go(), kExitCompleted) << run.failureLine;
  const std::string master = ReadFile(board.dir / "master.lst");
  EXPECT_NE(master.find("NEW1.ZIP         1234"), std::string::npos) << master;
}

// --log at a board file, by any name that leads to it, or at a FIFO: status
// 64 and one line, before anything is opened for writing.
TEST(BatchRefusalTest, ALogThatIsABoardFileOrAFifoIsRefused) {
  struct Case {
    const char* name;
    std::function<std::string(const Board&)> logAt;  // makes what it needs, gives the --log path
    std::string why;  // the stderr line after "taglis: log file PATH: "
  };
  auto is = [](const char* role, const char* dos, const char* file) {
    return std::string("is the ") + role + " " + dos + " (%/" + file + "); the log must be a file of its own";
  };
  auto otherCase = [](const char* role, const char* dos, const char* file) {
    return std::string("names the ") + role + " " + dos + " (%/" + file +
           ") in another letter case; the log must be a file of its own";
  };
  const Case cases[] = {
      {"the setup file", [](const Board& b) { return b.dir / "TAGLIS.CFG"; },
       is("setup file", "C:\\TAGLIS.CFG", "TAGLIS.CFG")},
      {"the master listing", [](const Board& b) { return b.dir / "master.lst"; },
       is("master listing", "C:\\MASTER.LST", "master.lst")},
      {"another letter case", [](const Board& b) { return b.dir / "Master.Lst"; },
       otherCase("master listing", "C:\\MASTER.LST", "master.lst")},
      {"another path", [](const Board& b) { return b.dir / "up/../upload.lst"; },
       is("uploaded-files listing", "C:\\UPLOAD.LST", "upload.lst")},
      {"a hard link", [](const Board& b) {
         std::filesystem::create_hard_link(b.dir / "dir.cat", b.dir / "down/cat.log");
         return b.dir / "down/cat.log";
       }, is("category file", "C:\\DIR.CAT", "dir.cat")},
      {"a symbolic link", [](const Board& b) {
         std::filesystem::create_symlink(b.dir / "master.lst", b.dir / "down/master.log");
         return b.dir / "down/master.log";
       }, is("master listing", "C:\\MASTER.LST", "master.lst")},
      {"the backup", [](const Board& b) {
         WriteFile(b.dir / "master.bak", "an earlier master listing\r\n");
         return b.dir / "master.bak";
       }, is("backup of the master listing", "C:\\MASTER.BAK", "master.bak")},
      {"the backup, not there yet", [](const Board& b) { return b.dir / "master.bak"; },
       otherCase("backup of the master listing", "C:\\MASTER.BAK", "MASTER.BAK")},
      // Opening a link that leads nowhere creates its target: the place it
      // leads to counts, though neither it nor the board file exists yet.
      {"a link to the backup, not there yet", [](const Board& b) {
         std::filesystem::create_symlink(b.dir / "MASTER.BAK", b.dir / "down/backup.log");
         return b.dir / "down/backup.log";
       }, is("backup of the master listing", "C:\\MASTER.BAK", "MASTER.BAK")},
      {"a relative link to the backup in another letter case", [](const Board& b) {
         std::filesystem::create_symlink("../master.bak", b.dir / "down/backup.log");
         return b.dir / "down/backup.log";
       }, otherCase("backup of the master listing", "C:\\MASTER.BAK", "MASTER.BAK")},
      {"links to a link to the backup", [](const Board& b) {
         std::filesystem::create_symlink(b.dir / "MASTER.BAK", b.dir / "up/last.log");
         std::filesystem::create_symlink("../up/last.log", b.dir / "down/first.log");
         return b.dir / "down/first.log";
       }, is("backup of the master listing", "C:\\MASTER.BAK", "MASTER.BAK")},
  };
  for (const Case& c : cases) {
    for (bool interactive : {false, true}) {
      Board board;
      board.WriteSetup();
      Options options;
      options.logFile = c.logAt(board);
      std::map<std::string, std::string> before = board.Contents();
      std::string err;
      int status;
      if (interactive) {
        BoardRun run(board, "A\rU\r");
        run.options = options;
        status = run.Go();
        err = run.failureLine + "\n";
      } else {
        BatchBoardRun run(board, options);
        status = run.Go();
        err = run.err.str();
        EXPECT_EQ(run.out.str(), "") << c.name;
      }
      std::string why = c.why;
      why.replace(why.find('%'), 1, board.dir.path());
      EXPECT_EQ(status, kExitUsage) << c.name << (interactive ? ", interactive" : "");
      EXPECT_EQ(err, "taglis: log file " + *options.logFile + ": " + why + "\n") << c.name;
      EXPECT_EQ(board.Contents(), before) << c.name;
    }
  }

  // A FIFO nobody reads would block the opening for ever; one that is read
  // is no log either.
  testing::TempDir elsewhere;
  const std::string fifo = elsewhere / "log.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Board board;
  board.WriteSetup();
  std::map<std::string, std::string> before = board.Contents();
  Options options;
  options.logFile = fifo;
  BatchBoardRun run(board, options);
  EXPECT_EQ(run.Go(), kExitUsage);
  EXPECT_EQ(run.err.str(), "taglis: log file " + fifo + ": is a FIFO; the log must be a regular file\n");
  EXPECT_EQ(board.Contents(), before);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunLog log;
  RealFileSystem fs;
  try {
    OpenRunLog(log, fs, fifo, {});
    ADD_FAILURE() << "a FIFO was opened as the log";
  } catch (const LogRefused& refused) {
    EXPECT_EQ(refused.line, "taglis: log file " + fifo + ": is a FIFO; the log must be a regular file");
  }
  EXPECT_FALSE(log.IsOpen());
  close(reader);

  // A link that leads to a new file of no board is a log like any other.
  std::filesystem::create_symlink(elsewhere / "new.log", elsewhere / "link.log");
  BatchBoardRun linked(board, [&] {
    Options withLink;
    withLink.logFile = elsewhere / "link.log";
    return withLink;
  }());
  EXPECT_EQ(linked.Go(), kExitCompleted) << linked.err.str();
  EXPECT_NE(ReadFile(elsewhere / "new.log").find(" added NEW1.ZIP "), std::string::npos);
}

}  // namespace
}  // namespace taglis
