// What a batch run tells cron and scripts about the uploads it leaves for
// the sysop: its exit status (4), one line on stderr, each upload named with
// why in the report, the JSON and the log; paths in the JSON that name the
// files where they are; the log's last word on a refused or stopped run; and
// --scan, the outside scanner that lets no upload through unless it says
// clean.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive_builders.h"
#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using nlohmann::json;
using testing::BatchBoardRun;
using testing::Board;
using testing::BoardRun;
using testing::ReadFile;
using testing::WriteFile;

std::vector<json> JsonObjects(const std::string& text) {
  std::vector<json> objects;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) objects.push_back(json::parse(line));
  return objects;
}

// The log's lines without their times.
std::vector<std::string> LogTexts(const std::string& path) {
  std::vector<std::string> texts;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) texts.push_back(line.substr(line.find(' ') + 1));
  return texts;
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A scanner script in the board's folder.
std::string Scanner(const Board& board, const std::string& body) {
  const std::string path = board.dir / "scanner";
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(SysopToldTest, TheExitStatusOfABatchRunSaysWhetherUploadsWaitAndADryRunSaysTheSame) {
  using testing::WriteArchive;
  using testing::WrittenFormat;
  struct Case {
    const char* name;
    std::function<void(const Board&, Options&)> prepare;
    int status;
    std::string err;  // "" or the whole of stderr; "*" any one line
  };
  const std::string one = "taglis: 1 upload needs the sysop, named with why in the report\n";
  const Case cases[] = {
      {"every upload catalogued or listed", [](const Board&, Options&) {}, kExitCompleted, ""},
      {"with --move, every upload catalogued or listed", [](const Board&, Options& o) { o.move = true; },
       kExitCompleted, ""},
      {"a name that is not an 8.3 name",
       [](const Board& b, Options&) { WriteFile(b.dir / "up/long name.zip", "x"); }, kExitUploadsWait, one},
      {"a damaged archive under --test",
       [](const Board& b, Options& o) {
         const std::string good = WriteArchive(WrittenFormat::Zip, {{"README.TXT", std::string(4000, 'r')}});
         WriteFile(b.dir / "up/bad.zip", good.substr(0, good.size() / 2));
         o.test = true;
       },
       // The sample board's other uploads are text files named .zip: no archives, so damaged too.
       kExitUploadsWait, "taglis: 4 uploads need the sysop, each named with why in the report\n"},
      {"with --move, a name the download directory holds",
       [](const Board& b, Options& o) {
         WriteFile(b.dir / "down/NEW2.Zip", "another file");
         o.move = true;
       },
       kExitUploadsWait, one},
      {"two of them, and a log",
       [](const Board& b, Options& o) {
         WriteFile(b.dir / "up/long name.zip", "x");
         WriteFile(b.dir / "up/toolongname.zip", "x");
         o.logFile = b.dir / "taglis.log";
       },
       kExitUploadsWait, "*"},
      {"a failure", [](const Board& b, Options&) { b.WriteSetup("MI"); }, kExitFatal, "*"},
      {"a log on a board file",
       [](const Board& b, Options& o) {
         WriteFile(b.dir / "up/long name.zip", "x");
         o.logFile = b.dir / "master.lst";
       },
       kExitUsage, "*"},
  };
  for (const Case& c : cases) {
    for (bool dry : {false, true}) {
      Board board;
      board.WriteSetup();
      Options options;
      c.prepare(board, options);
      if (dry && options.logFile && c.status != kExitUsage) options.logFile.reset();  // refused with --dry-run
      options.dryRun = dry;
      BatchBoardRun run(board, options);
      EXPECT_EQ(run.Go(), c.status) << c.name << (dry ? " (dry run)" : "") << ": " << run.err.str();
      if (c.err == "*") {
        const std::string err = run.err.str();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << err;
      } else {
        EXPECT_EQ(run.err.str(), c.err) << c.name << (dry ? " (dry run)" : "");
      }
    }
  }

  // The line says how many and where they are named.
  Board board;
  board.WriteSetup();
  WriteFile(board.dir / "up/long name.zip", "x");
  WriteFile(board.dir / "up/toolongname.zip", "x");
  Options logged;
  logged.logFile = board.dir / "taglis.log";
  logged.json = true;
  BatchBoardRun run(board, logged);
  EXPECT_EQ(run.Go(), kExitUploadsWait);
  EXPECT_EQ(run.err.str(), "taglis: 2 uploads need the sysop, each named with why in the report and in the log " +
                               *logged.logFile + "\n");
  const std::vector<json> objects = JsonObjects(run.out.str());
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(objects.back().value("need_sysop", 0), 2) << objects.back().dump();
  int flagged = 0;
  for (const json& object : objects) flagged += object.value("needs_sysop", false) ? 1 : 0;
  EXPECT_EQ(flagged, 2) << run.out.str();
}

// --move: a listed upload whose name the download directory holds with other
// bytes stays, and each night the report, the JSON and the log name it.
TEST(SysopToldTest, WithMoveEveryUploadLeftBehindIsNamedInTheReportTheJsonAndTheLog) {
  for (bool asJson : {false, true}) {
    Board board;
    board.WriteSetup();
    WriteFile(board.dir / "down/old.zip", "another old file");
    Options options;
    options.move = true;
    options.json = asJson;
    options.logFile = board.dir / "taglis.log";
    for (int night = 0; night < 2; ++night) {
      BatchBoardRun run(board, options);
      EXPECT_EQ(run.Go(), kExitUploadsWait) << run.err.str();
      EXPECT_EQ(ReadFile(board.dir / "up/old.zip"), std::string(10, 'c'));
      EXPECT_EQ(ReadFile(board.dir / "down/old.zip"), "another old file");
      if (asJson) {
        bool named = false;
        for (const nlohmann::json& object : JsonObjects(run.out.str()))
          if (object.value("file", "") == "OLD.ZIP")
            named = object.value("not_moved", "") == "the download directory holds another file of that name" &&
                    object.value("needs_sysop", false);
        EXPECT_TRUE(named) << run.out.str();
      } else {
        EXPECT_NE(run.out.str().find("not moved OLD.ZIP: the download directory holds another file of that name\n"),
                  std::string::npos)
            << run.out.str();
      }
      const std::vector<std::string> log = LogTexts(board.dir / "taglis.log");
      EXPECT_EQ(std::count(log.begin(), log.end(), "not moved OLD.ZIP: the download directory holds another file of that name"),
                night + 1)
          << ReadFile(board.dir / "taglis.log");
    }
  }
}

// Scripts take `moved_to` as a path to open, and `file` as the record's name.
TEST(SysopToldTest, JsonPathsAreWhereTheFilesAreAndTheDiskNameIsGivenWhereItDiffers) {
  Board board;
  board.WriteSetup();
  Options options;
  options.move = true;
  options.json = true;
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(board.dir.path());
  BatchBoardRun run(board, options);
  run.files.env = [](const std::string&) { return std::optional<std::string>(); };  // relative setup paths
  WriteFile(board.dir / "TAGLIS.CFG",
            "40\r\nMASTER.LST\r\nUPLOAD.LST\r\n1\r\nDIR.CAT\r\nDOWN/\r\nUP/\r\n"
            "No description\r\nUT\r\nZIP\r\n");
  run.batch.setupWords = {"TAGLIS.CFG"};
  const int status = run.Go();
  std::filesystem::current_path(before);
  ASSERT_EQ(status, kExitCompleted) << run.err.str();
  int moved = 0;
  for (const json& object : JsonObjects(run.out.str())) {
    if (object.contains("summary")) continue;
    const std::string file = object["file"];
    EXPECT_EQ(object.value("disk_name", ""), LowerCase(file)) << object.dump();
    if (!object.contains("moved_to")) continue;
    ++moved;
    const std::string path = object["moved_to"];
    EXPECT_EQ(path, board.dir / ("down/" + LowerCase(file))) << object.dump();
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path << " names no file";
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(moved, 4) << run.out.str();
}

// A run that another holds the lock against tells its log why it did nothing.
TEST(SysopToldTest, ARefusedRunWritesItsReasonToItsLog) {
  Board board;
  board.WriteSetup();
  const int held = open((board.dir / "master.lst").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  Options options;
  options.logFile = board.dir / "taglis.log";
  BatchBoardRun run(board, options);
  EXPECT_EQ(run.Go(), kExitFatal);
  close(held);
  const std::string why =
      "master listing C:\\MASTER.LST (" + board.dir.path() + "/master.lst): locked by another taglis run";
  EXPECT_EQ(run.err.str(), "taglis: " + why + "\n");
  EXPECT_EQ(LogTexts(*options.logFile), std::vector<std::string>{"failed: " + why});

  // A scan directory it cannot scan: the log, not opened yet, is opened for the reason.
  Board missing;
  missing.WriteSetup();
  std::filesystem::remove_all(missing.dir / "up");
  Options logged;
  logged.logFile = missing.dir / "taglis.log";
  BatchBoardRun refused(missing, logged);
  EXPECT_EQ(refused.Go(), kExitFatal);
  EXPECT_EQ(LogTexts(*logged.logFile),
            std::vector<std::string>{"failed: upload directory C:\\UP\\ (" + missing.dir.path() +
                                     "/UP/): No such file or directory"});

  // A log that is a board file stays untouched by the refusal.
  Board onBoard;
  onBoard.WriteSetup();
  const std::string master = ReadFile(onBoard.dir / "master.lst");
  Options intoMaster;
  intoMaster.logFile = onBoard.dir / "master.lst";
  BatchBoardRun intoBoard(onBoard, intoMaster);
  EXPECT_EQ(intoBoard.Go(), kExitUsage);
  EXPECT_EQ(ReadFile(onBoard.dir / "master.lst"), master);
}

// A key source that delivers a stop signal after its script runs out.
class StoppingKeys : public testing::ScriptedKeySource {
 public:
  using ScriptedKeySource::ScriptedKeySource;
  Key NextKey() override {
    if (remaining() == 0) throw StopSignal{15};
    return ScriptedKeySource::NextKey();
  }
};

// An interactive run over a board written with Write(): real files, typed keys.
struct TypedRun {
  explicit TypedRun(const std::string& typed) : fake(typed) {
    files.fs = &fs;
    files.env = [](const std::string&) { return std::optional<std::string>(); };
    fake.console.files = &files;
  }
  int Go(const Board& board) {
    RunEnvironment run;
    run.console = &fake.console;
    run.files = &files;
    run.arguments = {board.dir / "taglis.cfg"};
    run.options = options;
    run.scanLimits = scanLimits;
    return RunProgram(run);
  }
  bool Showed(const std::string& text) const {
    for (const Screen& s : fake.renderer.frames)
      for (int row = 1; row <= 25; ++row)
        if (s.RowText(row).find(text) != std::string::npos) return true;
    return false;
  }
  RealFileSystem fs;
  TextFiles files;
  testing::FakeConsole fake;
  Options options;
  ChildLimits scanLimits = ScannerLimits();
};

TEST(SysopToldTest, AnInteractiveRunEndedByAStopSignalOrTheBreakKeyLogsItsSummary) {
  for (bool breakKey : {false, true}) {
    Board board(Board::kBlank);
    board.Write();
    board.AddUpload("a.zip", 1, 1995, 5, 5);
    board.AddUpload("b.zip", 2, 1995, 5, 5);
    // One whole file, then the signal or the break key at the next description.
    const std::string typed = std::string("S\rU\rfirst\rUT\r") + (breakKey ? "\x03" : "");
    StoppingKeys keys(typed);
    TypedRun run("");
    run.fake.console.io.keys = &keys;
    run.options.logFile = board.dir / "taglis.log";
    EXPECT_EQ(run.Go(board), breakKey ? kExitBreak : kExitSignalBase + 15);
    const std::vector<std::string> log = LogTexts(board.dir / "taglis.log");
    ASSERT_EQ(log.size(), 2u) << ReadFile(board.dir / "taglis.log");
    EXPECT_EQ(log[0].rfind("added ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], breakKey ? "1 added, 0 skipped (stopped by the break key)"
                               : "1 added, 0 skipped (stopped by signal 15)");
  }
}

TEST(SysopToldTest, TheInteractiveRunShowsAFileTheScannerRefusesAndDoesNotCatalogueIt) {
  Board board(Board::kBlank);
  board.Write();
  board.AddUpload("a.zip", 1, 1995, 5, 5);
  board.AddUpload("b.zip", 2, 1995, 5, 5);
  board.AddUpload("c.zip", 3, 1995, 5, 5);
  TypedRun run("S\rU\rfirst\rUT\rthird\rUT\r");
  run.options.scanProgram =
      Scanner(board, "case \"$1\" in *b.zip) echo \"$1: Eicar-Test-Signature FOUND\"; exit 1;; esac");
  run.options.logFile = board.dir / "taglis.log";
  EXPECT_EQ(run.Go(board), kExitCompleted);
  const std::string master = board.MasterBytes();
  EXPECT_NE(master.find("A.ZIP"), std::string::npos) << master;
  EXPECT_EQ(master.find("B.ZIP"), std::string::npos) << master;
  EXPECT_NE(master.find("C.ZIP"), std::string::npos) << master;
  EXPECT_TRUE(run.Showed("B.ZIP is not catalogued:"));
  EXPECT_TRUE(run.Showed("infected or refused: " + board.dir.path().substr(0, 10)));
  const std::vector<std::string> log = LogTexts(board.dir / "taglis.log");
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "skipped B.ZIP infected or refused: " + board.dir.path() +
                          "/up/b.zip: Eicar-Test-Signature FOUND"),
            log.end())
      << ReadFile(board.dir / "taglis.log");
}

// --scan in the batch run: only a clean verdict lets an upload through; the
// run then waits for the sysop (status 4), in a dry run too.
TEST(SysopToldTest, TheBatchRunCataloguesOnlyWhatTheScannerCallsClean) {
  struct Case {
    const char* name;
    std::string body;  // "" for a missing scanner
    std::string newTwoLine;
    int status;
  };
  const Case cases[] = {
      {"clean", "exit 0", "added NEW2.ZIP UT No description", kExitCompleted},
      {"infected", "case \"$1\" in *new2.zip) echo \"$1: Eicar-Test-Signature FOUND\"; exit 1;; esac",
       "skipped NEW2.ZIP infected or refused: @/up/new2.zip: Eicar-Test-Signature FOUND", kExitUploadsWait},
      {"an error", "case \"$1\" in *new2.zip) echo 'ERROR: Can not connect to clamd' >&2; exit 2;; esac",
       "skipped NEW2.ZIP not scanned: scanner ended with status 2: ERROR: Can not connect to clamd",
       kExitUploadsWait},
      {"a hang", "case \"$1\" in *new2.zip) exec sleep 30;; esac",
       "skipped NEW2.ZIP not scanned: scanner took over 300 ms", kExitUploadsWait},
      {"missing", "", "skipped NEW2.ZIP not scanned: no program @/scanner", kExitUploadsWait},
  };
  for (const Case& c : cases) {
    for (bool dry : {false, true}) {
      Board board;
      board.WriteSetup();
      const std::string masterBefore = board.MasterBytes();
      Options options;
      options.scanProgram = c.body.empty() ? board.dir / "scanner" : Scanner(board, c.body);
      options.dryRun = dry;
      BatchBoardRun run(board, options);
      run.batch.scanLimits.wallMilliseconds = 300;
      EXPECT_EQ(run.Go(), c.status) << c.name << ": " << run.err.str();
      std::string line = c.newTwoLine;
      if (std::size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, board.dir.path());
      EXPECT_NE(("\n" + run.out.str()).find("\n" + line + "\n"), std::string::npos) << c.name << "\n"
                                                                                    << run.out.str();
      const std::string master = board.MasterBytes();
      if (dry) {
        EXPECT_EQ(master, masterBefore) << c.name;
        continue;
      }
      EXPECT_EQ(master.find("NEW2.ZIP") != std::string::npos, c.status == kExitCompleted) << c.name;
      EXPECT_EQ(master.find("NEW1.ZIP") != std::string::npos, !c.body.empty())
          << c.name;  // a missing one passes none
    }
  }
}

}  // namespace
}  // namespace taglis

namespace taglis {
namespace {

// A description that runs past its field would end the record "...NNEW": the
// batch run names the line in a warning.
TEST(SysopToldTest, AnUploadedFilesLineOutOfItsColumnsIsNamedInAWarning) {
  Board board;
  board.WriteSetup();
  WriteFile(board.dir / "upload.lst",
            Board::Line("UPL.ZIP", "    100  01-01-90  A description much longer than its fortyish columns, N"));
  BatchBoardRun run(board);
  EXPECT_EQ(run.Go(), kExitCompleted) << run.err.str();
  EXPECT_NE(
      run.out.str().find("warning: UPL.ZIP: uploaded-files listing line: its description runs on past column 73 "
                         "into the record's category code\n"),
      std::string::npos)
      << run.out.str();
  EXPECT_NE(run.out.str().find(", 1 warning\n"), std::string::npos) << run.out.str();
}

}  // namespace
}  // namespace taglis

namespace taglis {
namespace {

// `same_as` is a path too: the file whose bytes the upload repeats, where it is.
TEST(SysopToldTest, JsonSameAsIsThePathOfTheFileTheUploadRepeats) {
  Board board;
  board.WriteSetup();
  WriteFile(board.dir / "down/Copy.Zip", std::string(1234, 'a'));  // new1.zip's bytes
  Options options;
  options.sameContent = true;
  options.json = true;
  BatchBoardRun run(board, options);
  ASSERT_EQ(run.Go(), kExitCompleted) << run.err.str();
  bool seen = false;
  for (const json& object : JsonObjects(run.out.str())) {
    if (object.value("file", "") != "NEW1.ZIP") continue;
    seen = true;
    EXPECT_EQ(object.value("same_as", ""), board.dir / "down/Copy.Zip") << object.dump();
  }
  EXPECT_TRUE(seen) << run.out.str();
  EXPECT_NE(run.out.str().find("same_as"), std::string::npos);
}

}  // namespace
}  // namespace taglis

namespace taglis {
namespace {

// The interactive run that another run holds the lock against tells its log why.
TEST(SysopToldTest, AnInteractiveRunThatFailsWritesItsReasonToItsLog) {
  Board board(Board::kBlank);
  board.Write();
  board.AddUpload("a.zip", 1, 1995, 5, 5);
  const int held = open((board.dir / "master.lst").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  TypedRun run("A\rU\r");
  run.options.logFile = board.dir / "taglis.log";
  EXPECT_EQ(run.Go(board), kExitFatal);
  close(held);
  const std::vector<std::string> log = LogTexts(board.dir / "taglis.log");
  ASSERT_EQ(log.size(), 1u) << ReadFile(board.dir / "taglis.log");
  EXPECT_EQ(log[0].rfind("failed: master listing ", 0), 0u) << log[0];
  const std::string end = ": locked by another taglis run";
  EXPECT_EQ(log[0].substr(log[0].size() - end.size()), end) << log[0];
}

}  // namespace
}  // namespace taglis
