// --dry-run tells the truth: over a table of boards, with and without
// --move, --same-content, --test, --diz and --reject, the dry run's report
// is the real run's line for line, "would move" where the run moved and
// "would reject" where it set aside, the same "not moved" lines where it did
// not, and after each "added" line the record the run then wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "archive_builders.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::BatchBoardRun;
using testing::Board;
using testing::ReadFile;
using testing::WriteFile;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The sample board and what each case adds to it.
struct Layout {
  const char* name;
  std::function<void(const Board&)> make;
};

const std::string kDiz = "Nice tool\r\n";

const Layout kLayouts[] = {
    {"the sample board", [](const Board&) {}},
    {"another file under a listed upload's name in the download directory",
     [](const Board& b) { WriteFile(b.dir / "down/old.zip", std::string(10, 'z')); }},
    {"a whole copy of a listed upload in the download directory",
     [](const Board& b) { WriteFile(b.dir / "down/old.zip", std::string(10, 'c')); }},
    {"a download entry linked to a listed upload",
     [](const Board& b) { std::filesystem::create_symlink("../up/old.zip", b.dir / "down/old.zip"); }},
    {"a new upload under a download's name in another case",
     [](const Board& b) { WriteFile(b.dir / "down/NEW2.Zip", "a download"); }},
    {"a new upload under a taken name",
     [](const Board& b) { WriteFile(b.dir / "up/old.zip", std::string(99, 'c')); }},
    {"an upload that is a symbolic link",
     [](const Board& b) {
       WriteFile(b.dir / "elsewhere.zip", std::string(77, 'd'));
       std::filesystem::remove(b.dir / "up/new2.zip");
       std::filesystem::create_symlink("../elsewhere.zip", b.dir / "up/new2.zip");
     }},
    {"archives: damaged, described, repeated, no 8.3 name",
     [](const Board& b) {
       const std::string good =
           testing::WriteArchive(testing::WrittenFormat::Zip, {{"README.TXT", std::string(4000, 'r')}});
       WriteFile(b.dir / "up/bad.zip", good.substr(0, good.size() / 2));
       WriteFile(b.dir / "up/diz.zip",
                 testing::WriteArchive(testing::WrittenFormat::Zip, {{"FILE_ID.DIZ", kDiz}}));
       WriteFile(b.dir / "up/again.zip", std::string(77, 'd'));
       WriteFile(b.dir / "down/kept.zip", std::string(1234, 'a'));
       WriteFile(b.dir / "up/longer-name.zip", "long");
     }},
    {"a name the reject folder holds",
     [](const Board& b) {
       WriteFile(b.dir / "up/old.zip", std::string(99, 'c'));
       WriteFile(b.dir / "rejected/old.zip", "an earlier one");
     }},
};

struct OptionSet {
  const char* name;
  bool move, sameContent, test, diz, reject;
};

const OptionSet kOptionSets[] = {
    {"none", false, false, false, false, false},
    {"--move", true, false, false, false, false},
    {"--same-content", false, true, false, false, false},
    {"--test", false, false, true, false, false},
    {"--diz", false, false, false, true, false},
    {"--move --same-content", true, true, false, false, false},
    {"--move --test --diz", true, false, true, true, false},
    {"--reject --test", false, false, true, false, true},
    {"--move --same-content --test --diz --reject", true, true, true, true, true},
};

struct RunResult {
  int status;
  std::string report;
  std::string appended;  // what the run added to the master listing
};

RunResult RunOver(const Layout& layout, const OptionSet& set, bool dry) {
  Board board;
  board.WriteSetup();
  std::filesystem::create_directory(board.dir / "rejected");
  layout.make(board);
  const std::string masterBefore = board.MasterBytes();
  Options options;
  options.move = set.move;
  options.sameContent = set.sameContent;
  options.test = set.test;
  options.diz = set.diz;
  if (set.reject) options.reject = board.dir / "rejected";
  options.dryRun = dry;
  BatchBoardRun run(board, options);
  const int status = run.Go();
  std::string report = run.out.str();
  // The reject folder's path is the board's, which differs between the runs.
  for (std::size_t at; (at = report.find(board.dir.path())) != std::string::npos;)
    report.replace(at, board.dir.path().size(), "BOARD");
  const std::string master = board.MasterBytes();
  // Appending cuts the listing at its Ctrl-Z and puts it back behind the
  // records: what was added stands between.
  const std::string kept = masterBefore.substr(0, masterBefore.find('\x1A'));
  std::string appended = master.substr(0, master.find('\x1A'));
  appended = StartsWith(appended, kept) ? appended.substr(kept.size()) : "the listing's old lines changed";
  return {status, report, appended};
}

TEST(DryRunTruthTest, ADryRunReportsLineForLineWhatTheRunDoes) {
  for (const Layout& layout : kLayouts) {
    for (const OptionSet& set : kOptionSets) {
      SCOPED_TRACE(std::string(layout.name) + ", " + set.name);
      const RunResult real = RunOver(layout, set, false);
      const RunResult dry = RunOver(layout, set, true);
      EXPECT_EQ(dry.status, real.status);
      std::vector<std::string> expected;
      for (std::string line : LinesOf(real.report)) {
        if (StartsWith(line, "moved ")) line = "would move " + line.substr(6);
        if (StartsWith(line, "rejected ")) line = "would reject " + line.substr(9);
        expected.push_back(line);
      }
      if (!expected.empty()) expected.back() += " (dry run: nothing written)";
      // The dry run's record lines, each after its "added" line and its
      // move's, are those the run wrote.
      std::vector<std::string> said;
      std::string records;
      const std::vector<std::string> dryLines = LinesOf(dry.report);
      for (std::size_t i = 0; i < dryLines.size(); ++i) {
        said.push_back(dryLines[i]);
        if (!StartsWith(dryLines[i], "added ")) continue;
        while (i + 1 < dryLines.size() &&
               (StartsWith(dryLines[i + 1], "would move ") || StartsWith(dryLines[i + 1], "not moved ")))
          said.push_back(dryLines[++i]);
        if (i + 1 < dryLines.size()) records += dryLines[++i] + "\r\n";
      }
      EXPECT_EQ(said, expected) << "dry run:\n" << dry.report << "real run:\n" << real.report;
      EXPECT_EQ(records, real.appended);
    }
  }
}

}  // namespace
}  // namespace taglis
