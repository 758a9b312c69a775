/*
 * Runs real system programs and forked functions under tight limits and checks what the returned
 * outcome says about how each ended, what it wrote and what it used. The programs are started by
 * absolute path and some checks read /proc, so a Linux system with the usual tools is needed. Two
 * tests change state the whole process shares, TMPDIR and the pending stop request, and put it
 * back before they end, since later runs read both.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/signals.h"

namespace taglis {
namespace {

using SteadyClock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator ends a process whose allocation fails instead
// of throwing std::bad_alloc.
constexpr bool kAllocatorAbortsOnFailure = true;
#else
constexpr bool kAllocatorAbortsOnFailure = false;
#endif

// The default limits with the wall time cut from 2000 to 300 ms, so a test that waits for the kill
// at the limit stays short.
ChildLimits Quick() {
  ChildLimits limits;
  limits.wallMilliseconds = 300;
  return limits;
}

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

TEST(RunProgramTest, ArgumentsAreDataAndTheChildSeesOnlyWhatItIsGiven) {
  // No shell reads the words: blanks, quotes, a `$` and a leading dash arrive as they are.
  ChildOutcome echoed = RunProgram({"/usr/bin/printf", {"[%s]", "-n", "a b", "$HOME;'x'"}}, Quick());
  EXPECT_EQ(echoed.end, ChildEnd::Exited);
  // printf applies its format again while arguments remain, so three words give three bracketed
  // groups and a word split or joined on the way would show.
  EXPECT_EQ(echoed.out, "[-n][a b][$HOME;'x']");

  ChildOutcome environment = RunProgram({"/usr/bin/env", {}}, Quick());
  ASSERT_EQ(environment.end, ChildEnd::Exited);
  EXPECT_EQ(environment.out.substr(0, environment.out.find('\n')), "PATH=/usr/bin:/bin");
  // PATH, LC_ALL, HOME and TMPDIR, one line each; a variable inherited from the parent would raise
  // the count.
  EXPECT_EQ(std::count(environment.out.begin(), environment.out.end(), '\n'), 4) << environment.out;

  ChildOutcome input = RunProgram({"/bin/cat", {}}, Quick());  // stdin is /dev/null: ends at once
  EXPECT_EQ(input.end, ChildEnd::Exited);
  EXPECT_EQ(input.out, "");
}

TEST(RunProgramTest, WorksInAPrivateEmptyFolderThatGoesAfterwards) {
  // The subfolder with a file in it makes the plain rmdir of the private folder fail, so the
  // depth-first removal has to do the work.
  ChildOutcome run = RunProgram({"/bin/sh", {"-c", "pwd; ls -A; mkdir d; echo x > d/f; echo y > left"}}, Quick());
  ASSERT_EQ(run.end, ChildEnd::Exited);
  const std::string folder = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(run.out, folder + "\n");  // nothing was in it
  struct stat facts {};
  EXPECT_NE(stat(folder.c_str(), &facts), 0) << folder << " is still there";

  // The last member, true, sets outputIsLeftFile: the file's bytes become `out`, and what went to
  // stdout moves to `said`.
  ProgramRun leaves{"/bin/sh", {"-c", "printf 'made here' > OUT.TXT; echo 'File is password encrypted'"}, true};
  ChildOutcome left = RunProgram(leaves, Quick());
  EXPECT_EQ(left.end, ChildEnd::Exited);
  EXPECT_EQ(left.out, "made here");
  EXPECT_EQ(left.said, "File is password encrypted\n");  // its words, for the reasons
}

TEST(RunProgramTest, EachLimitEndsTheChild) {
  struct Case {
    const char* what;
    ProgramRun run;
    ChildEnd end;
  };
  // SIGKILL cannot be trapped, so ignoring SIGTERM gains nothing. For the big file, RLIMIT_FSIZE
  // stops the writing at 65,537 bytes, one more than the 65,536 of outputBytes, so the file left
  // is still seen to be too long.
  const Case cases[] = {
      {"a hang", {"/bin/sleep", {"30"}}, ChildEnd::OverTime},
      {"a hang that ignores SIGTERM", {"/bin/sh", {"-c", "trap '' TERM; sleep 30"}}, ChildEnd::OverTime},
      {"100 MB on stdout", {"/usr/bin/head", {"-c", "100000000", "/dev/zero"}}, ChildEnd::OverOutput},
      {"a big file left", {"/bin/sh", {"-c", "head -c 100000000 /dev/zero > BIG"}, true}, ChildEnd::OverOutput},
  };
  for (const Case& c : cases) {
    auto start = SteadyClock::now();
    ChildOutcome outcome = RunProgram(c.run, Quick());
    EXPECT_EQ(outcome.end, c.end) << c.what;
    EXPECT_LE(outcome.out.size(), Quick().outputBytes) << c.what;
    // Five times the 300 ms limit leaves room for a busy machine, yet is far below the 30 seconds
    // the sleeps ask for.
    EXPECT_LT(SecondsSince(start), 1.5) << c.what;
  }
}

TEST(RunProgramTest, TheWholeProcessGroupIsKilled) {
  // A shell without job control keeps its background sleep in its own process group, which is what
  // the kill is sent to.
  ChildOutcome run = RunProgram({"/bin/sh", {"-c", "sleep 30 & echo $!; wait"}}, Quick());
  ASSERT_EQ(run.end, ChildEnd::OverTime);
  // Output read before the kill is kept, so the pid printed by the shell is there even though the
  // run ended OverTime.
  const pid_t grandchild = static_cast<pid_t>(std::stol(run.out));
  // Reaped by init soon after the kill; until then a zombie, never running.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    std::string state;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(grandchild) + "/stat").c_str(), "r")) {
      char buffer[256] = {};
      std::fgets(buffer, sizeof buffer, f);
      std::fclose(f);
      state = buffer;
    }
    // An empty state means the /proc entry could not be read because the process is gone; the
    // state letter follows the command name's closing parenthesis.
    gone = state.empty() || state.find(") Z") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST(RunProgramTest, AMissingProgramSaysSo) {
  ChildOutcome run = RunProgram({"/nonexistent/unzip", {"-p"}}, Quick());
  EXPECT_EQ(run.end, ChildEnd::NotStarted);
  EXPECT_EQ(run.startError, ENOENT);
  EXPECT_TRUE(run.programMissing);
  // A program that is there but cannot run is not missing.
  char plain[] = "/tmp/taglis-not-a-program-XXXXXX";
  // mkstemp creates the file with mode 0600, and with no execute bit set execve gives EACCES even
  // to root.
  const int fd = mkstemp(plain);
  ASSERT_GE(fd, 0);
  close(fd);
  ChildOutcome notExecutable = RunProgram({plain, {}}, Quick());
  std::remove(plain);
  EXPECT_EQ(notExecutable.end, ChildEnd::NotStarted);
  EXPECT_EQ(notExecutable.startError, EACCES);
  EXPECT_FALSE(notExecutable.programMissing);
}

// A tool runs in a session of its own with no controlling terminal, so
// that it can never stop the run by asking there (unzip's password).
TEST(RunProgramTest, TheProgramHasNoControllingTerminal) {
  // Cutting the stat line after the command name leaves state, parent, group, session and
  // terminal, in the order read below. A shell may exit when the exec redirection fails; that
  // still counts as Exited, so only the word "opened" would betray a terminal.
  ChildOutcome run = RunProgram(
      {"/bin/sh",
       {"-c", "read -r stat < /proc/$$/stat; echo $$ ${stat#*) }; if exec 3</dev/tty; then echo opened; fi"}},
      Quick());
  ASSERT_EQ(run.end, ChildEnd::Exited) << run.err;
  std::istringstream words(run.out);
  std::string pid, state, parent, group, session, tty;
  words >> pid >> state >> parent >> group >> session >> tty;
  EXPECT_EQ(session, pid) << run.out;  // the leader of a new session
  EXPECT_EQ(group, pid) << run.out;
  EXPECT_EQ(tty, "0") << run.out;
  EXPECT_EQ(run.out.find("opened"), std::string::npos) << run.out;
}

// TMPDIR names where the tools' folders go; one that cannot serve (missing,
// a file, not writable) gives way to the system's, with a note said once,
// and a tool is never taken for missing because of it.
TEST(RunProgramTest, ATemporaryFolderThatCannotServeGivesWayToTheSystemsWithANote) {
  const char* before = std::getenv("TMPDIR");
  // Copied, because the setenv calls below may invalidate the text getenv points to; afterwards
  // `before` only tells whether TMPDIR was set.
  const std::string saved = before ? before : "";
  char pattern[] = "/tmp/taglis-tmpdir-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  const std::string file = base + "/a-file", readOnly = base + "/read-only";
  std::fclose(std::fopen(file.c_str(), "w"));
  mkdir(readOnly.c_str(), 0555);
  struct Case {
    const char* what;
    std::string tmpdir;
    bool usable;
  };
  const Case cases[] = {
      {"usable", base, true},
      {"missing", base + "/none", false},
      {"a file", file, false},
      // root writes there all the same
      {"read-only", readOnly, geteuid() == 0},
  };
  for (const Case& c : cases) {
    // The base folder is remembered per value of TMPDIR, so each new value here leads to a fresh
    // probe.
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    ChildOutcome run = RunProgram({"/bin/pwd", {}}, Quick());
    ASSERT_EQ(run.end, ChildEnd::Exited) << c.what << ": " << run.startError;
    // rfind from position 0 is a prefix test. A fallback is only required to be an absolute path,
    // as it may be /dev/shm or /tmp.
    EXPECT_EQ(run.out.rfind(c.usable ? c.tmpdir + "/" : "/", 0), 0u) << c.what << ": " << run.out;
    const std::string note = TemporaryFolderNote();
    if (c.usable) {
      EXPECT_EQ(note, "") << c.what;
    } else {
      EXPECT_EQ(note.rfind("TMPDIR " + c.tmpdir + " cannot be used (", 0), 0u) << c.what << ": " << note;
      EXPECT_NE(note.find("): outside tools work in /"), std::string::npos) << c.what << ": " << note;
    }
  }
  if (before) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(TemporaryFolderNote(), "");
  // The contents go before `base`, since rmdir removes only an empty folder.
  rmdir(readOnly.c_str());
  std::remove(file.c_str());
  rmdir(base.c_str());
}

TEST(RunInChildTest, TheResultComesBackThroughThePipe) {
  ChildLimits limits = Quick();
  limits.outputBytes = 200 * 1024;
  // More than a Linux pipe holds by default (64 KiB), so the child can finish only if the parent
  // reads while it is still writing.
  const std::string big(150 * 1024, 'r');
  ChildOutcome outcome = RunInChild([&] { return big; }, limits);
  EXPECT_EQ(outcome.end, ChildEnd::Exited);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.out, big);

  limits.outputBytes = 1000;
  EXPECT_EQ(RunInChild([&] { return big; }, limits).end, ChildEnd::OverOutput);
}

TEST(RunInChildTest, MemoryAndCpuAreBounded) {
  ChildLimits limits = Quick();
  limits.memoryBytes = 64 << 20;
  ChildOutcome hog = RunInChild(
      [] {
        std::vector<std::string> held;
        // The limit is 64 MiB on top of the parent's size at the fork, so an allocation fails long
        // before the 64 strings of 16 MiB are made.
        for (int i = 0; i < 64; ++i) held.emplace_back(16 << 20, 'x');  // 1 GiB in all
        return std::string("never");
      },
      limits);
  if (kAllocatorAbortsOnFailure) {
    EXPECT_NE(hog.end, ChildEnd::Exited);
  } else {
    EXPECT_EQ(hog.end, ChildEnd::Exited);
    EXPECT_EQ(hog.exitStatus, kChildOutOfMemory);
  }
  EXPECT_EQ(hog.out, "");
  // Linux gives ru_maxrss in KiB, so this bound is 512 MiB, half of what the function asks for.
  EXPECT_LT(hog.usage.ru_maxrss, 512 * 1024) << "KiB";

  limits.wallMilliseconds = 30000;  // CPU, not time, ends it, however busy the machine
  limits.cpuSeconds = 1;
  ChildOutcome spin = RunInChild(
      [] {
        // volatile keeps the compiler from dropping the loop, which must really burn CPU time.
        volatile unsigned long turns = 0;
        for (;;) turns = turns + 1;
        return std::string();
      },
      limits);
  EXPECT_EQ(spin.end, ChildEnd::Signalled);
  // The soft limit of 1 second sends SIGXCPU; SIGKILL would follow only at the hard limit of 2.
  EXPECT_EQ(spin.signal, SIGXCPU);
  const double cpu = static_cast<double>(spin.usage.ru_utime.tv_sec + spin.usage.ru_stime.tv_sec) +
                     static_cast<double>(spin.usage.ru_utime.tv_usec + spin.usage.ru_stime.tv_usec) / 1e6;
  EXPECT_GT(cpu, 0.8);  // the kernel's accounting reaches the limit in its own steps
  EXPECT_LT(cpu, 2.5);
}

TEST(RunInChildTest, AStopSignalEndsTheWaitWithinASecond) {
  for (bool program : {false, true}) {
    ChildLimits limits;
    // Far beyond the stop at 200 ms, so that the wall-time limit cannot end the child first.
    limits.wallMilliseconds = 20000;
    SteadyClock::time_point start;
    std::thread stopper([&start] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      start = SteadyClock::now();
      RequestStopForTest(SIGTERM);
    });
    try {
      if (program) {
        RunProgram({"/bin/sleep", {"30"}}, limits);
      } else {
        RunInChild(
            [] {
              sleep(30);
              return std::string();
            },
            limits);
      }
      ADD_FAILURE() << "no StopSignal";
    } catch (const StopSignal& stop) {
      EXPECT_EQ(stop.signal, SIGTERM);
    }
    // Joined before `start` is read, so there is no race on it, and before the request is cleared,
    // so a late one cannot stay pending.
    stopper.join();
    // A request left pending would make the next run kill its child at once.
    ClearStopRequest();
    EXPECT_LT(SecondsSince(start), 1.0) << (program ? "program" : "function");
  }
}

}  // namespace
}  // namespace taglis
