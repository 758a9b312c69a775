// The master listing is made durable when it is closed, and so are a new
// setup file and the directory entry that names it; a second run on a
// master listing that another run holds is refused before it changes
// anything.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/errors.h"
#include "test_support.h"
#include "whole_run.h"

namespace taglis {
namespace {

using testing::Board;
using testing::BoardRun;
using testing::Call;
using testing::LoggedCall;
using testing::ReadFile;

// The index of the first call of `kind` on `path` at or after `from`; -1 if none.
long Find(const std::vector<LoggedCall>& log, Call kind, const std::string& path, long from = 0) {
  for (long i = from; i < static_cast<long>(log.size()); ++i)
    if (log[i].call == kind && log[i].path == path) return i;
  return -1;
}

long FindLast(const std::vector<LoggedCall>& log, Call kind, const std::string& path) {
  for (long i = static_cast<long>(log.size()) - 1; i >= 0; --i)
    if (log[i].call == kind && log[i].path == path) return i;
  return -1;
}

TEST(DurabilityTest, MasterListingAndNewSetupFileAreSyncedWithTheSetupDirectory) {
  for (char choice : {'A', 'S'}) {
    Board board;
    BoardRun run(board, choice);
    ASSERT_EQ(run.Go(), kExitCompleted) << run.fake.report.str();
    const std::vector<LoggedCall>& log = run.logged.log;

    const std::string master = board.dir / "master.lst";
    long lastWrite = FindLast(log, Call::Write, master);
    ASSERT_GE(lastWrite, 0);
    long sync = Find(log, Call::Sync, master, lastWrite);
    long close = Find(log, Call::Close, master, lastWrite);
    EXPECT_GE(sync, 0) << choice << ": no fsync of the master listing after its last record";
    EXPECT_LT(sync, close) << choice;

    const std::string setup = board.dir / "TAGLIS.CFG";
    long setupWrite = FindLast(log, Call::Write, setup);
    ASSERT_GE(setupWrite, 0);
    long setupSync = Find(log, Call::Sync, setup, setupWrite);
    long setupClose = Find(log, Call::Close, setup, setupWrite);
    EXPECT_GE(setupSync, 0) << choice;
    EXPECT_LT(setupSync, setupClose) << choice;
    // The board's directory, which now names the new file.
    long directorySync = -1;
    for (long i = setupClose; i < static_cast<long>(log.size()) && directorySync < 0; ++i)
      if (log[i].call == Call::SyncDir && (log[i].path == board.dir.path() || log[i].path == board.dir.path() + "/"))
        directorySync = i;
    EXPECT_GT(directorySync, setupClose) << choice;
  }
}

// Another process holds the master listing: "S" must not empty it, "A"
// must not add to it.
TEST(DurabilityTest, ASecondRunOnAHeldMasterListingIsRefusedAndChangesNothing) {
  for (char choice : {'A', 'S'}) {
    Board board;
    int held = open((board.dir / "master.lst").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    BoardRun run(board, choice);
    EXPECT_EQ(run.Go(), kExitFatal) << choice;
    EXPECT_EQ(run.fake.report.str().rfind("\r\nPermission denied in module TAGLIS2C at address ", 0), 0u)
        << choice << ": " << run.fake.report.str();
    EXPECT_EQ(ReadFile(board.dir / "master.lst"), board.master) << choice;
    close(held);
  }
}

}  // namespace
}  // namespace taglis
