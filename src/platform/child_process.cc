#include "platform/child_process.h"

// Implementation details: a program becomes the leader of a session (and
// so of a process group) of its own, with no controlling terminal, so that
// a kill at a limit (SIGKILL to the group) also ends whatever it started
// and no tool can open /dev/tty to ask the sysop something (and be
// stopped); a forked function becomes the leader of a process group. The
// parent waits in poll() on the child's stdout, its stderr and a pidfd
// (readable once the child has ended), with short timeouts, so that a stop
// signal (which interrupts poll, or is seen at the next timeout) ends the
// wait within a fraction of a second. The group is killed once more after
// the child has ended but before it is reaped: the zombie still holds the
// group's id, so no other process can have it.
//
// Limits: RLIMIT_CPU (SIGXCPU, then SIGKILL one second later), RLIMIT_AS
// (allocations fail), RLIMIT_FSIZE (a file past it ends the writer with
// SIGXFSZ), no core file. A forked function starts with the parent's whole
// address space, so its memory limit is counted from the parent's size at
// the fork; a program's address space is new at execve, so its limit is
// absolute. A failed execve leaves its errno in the memory vfork shares.
// A program is started by vfork (see RunProgram), a function by fork.

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/signals.h"

namespace taglis {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kPollMilliseconds = 100;
constexpr int kExecFailed = 127;

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read, write;
};

bool OpenPipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  pipe.read.Reset(ends[0]);
  pipe.write.Reset(ends[1]);
  return true;
}

// The parent's address space now, in bytes (the first field of statm).
std::uint64_t AddressSpaceBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (!statm) return 0;
  unsigned long long pages = 0;
  if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

void SetLimit(int resource, std::uint64_t soft, std::uint64_t hard) {
  struct rlimit limit {
    static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)
  };
  setrlimit(resource, &limit);
}

// In the child, right after fork: its own session or group, default
// signals, stdin from /dev/null, stdout and stderr into the pipes, the
// limits.
void EnterChild(int outFd, int errFd, const ChildLimits& limits, std::uint64_t addressSpaceLimit,
                bool newSession) {
  // A program gets a session of its own (no controlling terminal); our own
  // forked function never opens the terminal, and a session costs the kernel
  // a scheduling group, so it gets a process group only.
  if (!newSession || setsid() < 0) setpgid(0, 0);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int devNull = open("/dev/null", O_RDONLY);
  if (devNull >= 0) dup2(devNull, STDIN_FILENO);
  if (devNull > STDERR_FILENO) close(devNull);
  dup2(outFd, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
  SetLimit(RLIMIT_CORE, 0, 0);
  SetLimit(RLIMIT_CPU, static_cast<std::uint64_t>(limits.cpuSeconds),
           static_cast<std::uint64_t>(limits.cpuSeconds) + 1);
  SetLimit(RLIMIT_FSIZE, limits.fileBytes, limits.fileBytes);
  SetLimit(RLIMIT_AS, addressSpaceLimit, addressSpaceLimit);
}

bool Drain(int fd, std::string& into, std::size_t cap, bool& overCap, bool& atEnd) {
  char buffer[16384];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0) {
      atEnd = true;
      return true;
    }
    std::size_t room = cap > into.size() ? cap - into.size() : 0;
    std::size_t keep = static_cast<std::size_t>(got) < room ? static_cast<std::size_t>(got) : room;
    into.append(buffer, keep);
    if (keep < static_cast<std::size_t>(got)) overCap = true;
  }
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits for the child within the limits and reaps it; a pending stop signal
// kills it and throws StopSignal once it is reaped.
ChildOutcome Watch(pid_t pid, int outFd, int errFd, const ChildLimits& limits) {
  ChildOutcome outcome;
  fcntl(outFd, F_SETFL, O_NONBLOCK);
  fcntl(errFd, F_SETFL, O_NONBLOCK);
  Descriptor pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limits.wallMilliseconds);
  bool outOpen = true, errOpen = true, outOver = false, errOver = false;
  bool stopped = false;
  for (;;) {
    if (PendingStopSignal() != 0) {
      stopped = true;
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) {
      outcome.end = ChildEnd::OverTime;
      break;
    }
    pollfd watched[3] = {
        {outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}, {pidFd.get(), POLLIN, 0}};
    int timeout = static_cast<int>(left < kPollMilliseconds ? left : kPollMilliseconds);
    // Without a pidfd (an old kernel) the child's end is looked for often.
    if (pidFd.get() < 0 && timeout > 10) timeout = 10;
    // EINTR: the loop looks at the flag. Only what poll calls ready is read
    // or asked: a tool that writes a few bytes at a time wakes us often.
    const bool polled = poll(watched, 3, timeout) > 0;
    const auto ready = [&watched, polled](int at) { return polled && watched[at].revents != 0; };
    bool atEnd = false;
    if (outOpen && ready(0) && !Drain(outFd, outcome.out, limits.outputBytes, outOver, atEnd)) atEnd = true;
    if (atEnd) outOpen = false;
    if (outOver) {
      outcome.end = ChildEnd::OverOutput;
      break;
    }
    atEnd = false;
    if (errOpen && ready(1) && !Drain(errFd, outcome.err, limits.errorBytes, errOver, atEnd)) atEnd = true;
    if (atEnd) errOpen = false;
    if (pidFd.get() >= 0 ? ready(2) : HasEnded(pid)) {
      // What it wrote just before it ended is still in the pipes.
      atEnd = false;
      if (outOpen) Drain(outFd, outcome.out, limits.outputBytes, outOver, atEnd);
      if (outOver) outcome.end = ChildEnd::OverOutput;
      if (errOpen) Drain(errFd, outcome.err, limits.errorBytes, errOver, atEnd);
      break;
    }
  }
  kill(-pid, SIGKILL);
  int status = 0;
  while (wait4(pid, &status, 0, &outcome.usage) < 0 && errno == EINTR) {
  }
  if (stopped) {
    outcome.end = ChildEnd::Signalled;
    outcome.signal = SIGKILL;
    return outcome;
  }
  if (outcome.end == ChildEnd::NotStarted) {
    if (WIFEXITED(status)) {
      outcome.end = ChildEnd::Exited;
      outcome.exitStatus = WEXITSTATUS(status);
    } else {
      outcome.end = ChildEnd::Signalled;
      outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
  }
  return outcome;
}

// Where private folders go when TMPDIR is not set or cannot serve: in
// memory (/dev/shm) when there is such a folder, since a folder made and
// removed per archive costs a disk file system more than the tool's own
// start; else /tmp.
std::string SystemTemporaryFolder() {
  struct stat facts {};
  return stat("/dev/shm", &facts) == 0 && S_ISDIR(facts.st_mode) && access("/dev/shm", W_OK | X_OK) == 0
             ? "/dev/shm"
             : "/tmp";
}

struct FolderBase {
  std::string path;
  std::string note;  // why TMPDIR was passed over, or ""
};

// The base for private folders, tried once per value of TMPDIR: a folder
// is made there and removed again.
const FolderBase& TemporaryFolderBase() {
  static std::string seenTmpdir;
  static bool seen = false;
  static FolderBase base;
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string given = tmpdir ? tmpdir : "";
  if (seen && given == seenTmpdir) return base;
  seen = true;
  seenTmpdir = given;
  base = {SystemTemporaryFolder(), ""};
  if (given.empty()) return base;
  std::string why;
  if (given[0] != '/') {
    why = "not an absolute path";
  } else {
    std::string probe = given + "/taglis-probe-XXXXXX";
    if (mkdtemp(probe.data())) {
      rmdir(probe.c_str());
      base.path = given;
      return base;
    }
    why = std::strerror(errno);
  }
  base.note = "TMPDIR " + given + " cannot be used (" + why + "): outside tools work in " + base.path;
  return base;
}

// The private folder, removed with everything in it when it goes.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = TemporaryFolderBase().path + "/taglis-tool-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    // Most tools leave the folder empty.
    if (path_.empty() || rmdir(path_.c_str()) == 0) return;
    // Depth first, links not followed: only what lies inside goes.
    nftw(
        path_.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) {
          remove(path);
          return 0;
        },
        16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The one regular file the program left in `folder`, at most `cap` bytes;
// false when it is longer.
bool ReadLeftFile(const std::string& folder, std::size_t cap, std::string& into) {
  DIR* directory = opendir(folder.c_str());
  if (!directory) return true;
  bool fits = true;
  while (dirent* entry = readdir(directory)) {
    int fd = openat(dirfd(directory), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat facts {};
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode)) {
      std::string bytes(cap + 1, '\0');
      std::size_t have = 0;
      for (ssize_t got; have < bytes.size() && (got = read(fd, bytes.data() + have, bytes.size() - have)) > 0;)
        have += static_cast<std::size_t>(got);
      fits = have <= cap;
      bytes.resize(fits ? have : 0);
      into = std::move(bytes);
      close(fd);
      break;
    }
    close(fd);
  }
  closedir(directory);
  return fits;
}

}  // namespace

std::string TemporaryFolderNote() { return TemporaryFolderBase().note; }

std::string LimitText(const ChildLimits& limits) {
  const int ms = limits.wallMilliseconds;
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

ChildOutcome RunProgram(const ProgramRun& run, const ChildLimits& limits) {
  ChildOutcome outcome;
  PrivateFolder folder;
  if (folder.path().empty()) {
    outcome.startError = errno;
    return outcome;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> words = {run.program};
  words.insert(words.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + folder.path(),
                                          "TMPDIR=" + folder.path()};
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  Pipe out, err;
  if (!OpenPipe(out) || !OpenPipe(err)) {
    outcome.startError = errno;
    return outcome;
  }
  // vfork: the child borrows the parent's memory until its execve, so no
  // page table is copied (a run's fork costs more than the tool's own
  // start). It makes only system calls, and every signal stays blocked
  // until it has set them all to their defaults, so no handler of the
  // parent's runs in it. A failed execve's errno is left in that shared
  // memory, where this thread, resumed once the child has exited, finds it.
  volatile int failure = 0;
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  pid_t pid = vfork();
  if (pid < 0) {
    outcome.startError = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return outcome;
  }
  if (pid == 0) {
    EnterChild(out.write.get(), err.write.get(), limits, limits.memoryBytes, true);
    int why = chdir(folder.path().c_str()) == 0 ? 0 : errno;
    if (why == 0) {
      // Nothing of the parent's but the three standard descriptors goes
      // into the program.
      close_range(STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC);
      execve(run.program.c_str(), argv.data(), envp.data());
      why = errno;
    }
    failure = why;
    _exit(kExecFailed);
  }
  // vfork kept this thread waiting until the child's execve, so its
  // session (and group) exists before any kill.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  out.write.Reset();
  err.write.Reset();
  if (failure != 0) {
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    outcome.startError = failure;
    outcome.programMissing = failure == ENOENT || failure == ENOTDIR;
    return outcome;
  }
  outcome = Watch(pid, out.read.get(), err.read.get(), limits);
  ThrowIfStopRequested();  // the folder goes on the way out
  if (outcome.end == ChildEnd::Signalled && outcome.signal == SIGXFSZ) outcome.end = ChildEnd::OverOutput;
  if (run.outputIsLeftFile && outcome.end == ChildEnd::Exited) {
    outcome.said = std::move(outcome.out);
    outcome.out.clear();
    if (!ReadLeftFile(folder.path(), limits.outputBytes, outcome.out)) outcome.end = ChildEnd::OverOutput;
  }
  return outcome;
}

ChildOutcome RunInChild(const std::function<std::string()>& work, const ChildLimits& limits) {
  ChildOutcome outcome;
  const std::uint64_t addressSpaceLimit = AddressSpaceBytes() + limits.memoryBytes;
  Pipe out, err;
  if (!OpenPipe(out) || !OpenPipe(err)) {
    outcome.startError = errno;
    return outcome;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t pid = fork();
  if (pid < 0) {
    outcome.startError = errno;
    return outcome;
  }
  if (pid == 0) {
    EnterChild(out.write.get(), err.write.get(), limits, addressSpaceLimit, false);
    int status = 0;
    std::string result;
    try {
      result = work();
    } catch (const std::bad_alloc&) {
      status = kChildOutOfMemory;
    } catch (...) {
      status = kExecFailed;
    }
    for (std::size_t at = 0; at < result.size();) {
      ssize_t put = write(STDOUT_FILENO, result.data() + at, result.size() - at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    _exit(status);
  }
  setpgid(pid, pid);  // also here, so that the group exists before any kill
  out.write.Reset();
  err.write.Reset();
  outcome = Watch(pid, out.read.get(), err.read.get(), limits);
  ThrowIfStopRequested();
  return outcome;
}

}  // namespace taglis
