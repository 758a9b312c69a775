#include "board/run_log.h"

// Implementation details: the log is an ordinary Linux file named on the
// command line, so its name is not mapped as a DOS path, and it is opened
// with O_APPEND so that runs from cron and by hand may share one log. Each
// line goes out in one write of its own, so lines of two runs never mix; a
// write that takes part of a line is cut back, and a half line a killed run
// left at the end is cut off when the log is opened, so every line is whole.
// Only a half line of ours is cut, known by the note written beside the log
// before each line: another program's unended last line stays.
// A log is never a board file: the lines would land in a listing RBBS
// reads as fixed-length records. Files are compared by device and inode,
// and names beside them in another letter case as well, since the DOS
// mapping finds a board file whatever its letter case. Names are compared
// at the end of their symbolic links: opening a link that leads nowhere
// creates the file it names, which may be a board file not there yet.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "runtime/errors.h"
#include "board/failure_text.h"
#include "platform/cp437.h"
#include "platform/plain_text.h"
#include "runtime/pending_block.h"
#include "runtime/text_file.h"

namespace taglis {

namespace {

// Cuts off the half line the note beside the log names as ours, keeping
// what other programs appended behind it, and tells whether the log then
// ends in a line without its line end. 0, or the -errno of a failing call.
int CutOurHalfLine(FileSystem& fs, int fd, const std::string& path, bool& lineEndFirst) {
  UnfinishedBytes ours = FindUnfinishedBytes(fs, fd, path);
  if (int r = CutUnfinishedBytes(fs, fd, ours, "\n"); r < 0) return r;
  ClearPendingNote(fs, path, false);
  struct stat info;
  if (int r = fs.Fstat(fd, &info); r < 0) return r;
  lineEndFirst = false;
  if (info.st_size == 0) return 0;
  if (off_t r = fs.Seek(fd, info.st_size - 1, SEEK_SET); r < 0) return static_cast<int>(r);
  char last = 0;
  ssize_t n = fs.Read(fd, &last, 1);
  if (n < 0) return static_cast<int>(n);
  lineEndFirst = n == 1 && last != '\n';
  return 0;
}

}  // namespace

RunLog::~RunLog() { CloseRunLog(*this); }

namespace {

[[noreturn]] void Refuse(const std::string& logPath, const std::string& why) {
  throw LogRefused{WithControlBytesVisible("taglis: log file " + logPath + ": " + why)};
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

[[noreturn]] void RefuseNotRegular(const std::string& logPath, mode_t mode) {
  Refuse(logPath, std::string("is ") + KindOf(mode) + "; the log must be a regular file");
}

// The directory part of a path ("." for none) and the name after it.
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  std::size_t slash = path.find_last_of('/');
  directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void RefuseLogOnBoardFile(FileSystem& fs, const EnvironmentLookup& env, const std::string& logPath,
                          const std::vector<FileRole>& roles) {
  if (logPath.empty()) return;
  struct stat log {};
  const bool logExists = fs.Stat(logPath, &log) == 0;
  // A directory is left to the opening, which fails with its own reason.
  if (logExists && !S_ISREG(log.st_mode) && !S_ISDIR(log.st_mode)) RefuseNotRegular(logPath, log.st_mode);
  std::string logDirectory, logName;
  SplitPath(FollowLinks(fs, logPath), logDirectory, logName);
  struct stat logParent {};
  const bool logParentExists = fs.Stat(logDirectory, &logParent) == 0;
  for (const FileRole& board : roles) {
    // Directories (a scan directory) are refused as not regular files.
    if (board.role == "log file" || board.path.empty()) continue;
    const std::string systemPath = MapDosPath(board.path, fs, env);
    if (systemPath.empty()) continue;
    const std::string named = board.role + " " + board.path + " (" + systemPath + ")";
    struct stat file {};
    if (logExists && fs.Stat(systemPath, &file) == 0 && SameFile(log, file))
      Refuse(logPath, "is the " + named + "; the log must be a file of its own");
    std::string directory, name;
    SplitPath(FollowLinks(fs, systemPath), directory, name);
    struct stat parent {};
    if (logParentExists && UpperCase(name) == UpperCase(logName) && fs.Stat(directory, &parent) == 0 &&
        SameFile(logParent, parent)) {
      // The same name: a file neither names yet.
      if (name == logName) Refuse(logPath, "is the " + named + "; the log must be a file of its own");
      Refuse(logPath, "names the " + named + " in another letter case; the log must be a file of its own");
    }
  }
}

void OpenRunLog(RunLog& log, FileSystem& fs, const std::string& path, std::function<std::time_t()> now) {
  CloseRunLog(log);
  log.fs = &fs;
  log.path = path;
  log.now = now ? std::move(now) : [] { return std::time(nullptr); };
  if (path.empty()) return;
  // Without blocking: opening a FIFO that nobody reads would wait for ever.
  int fd = fs.Open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd == -ENXIO) Refuse(path, "is a FIFO; the log must be a regular file");
  if (fd < 0) RaiseSystemFatal(fs, -fd, path, path, "OpenRunLog");
  struct stat facts {};
  if (int r = fs.Fstat(fd, &facts); r < 0) {
    fs.Close(fd);
    RaiseSystemFatal(fs, -r, path, path, "OpenRunLog");
  }
  if (!S_ISREG(facts.st_mode)) {
    fs.Close(fd);
    RefuseNotRegular(path, facts.st_mode);
  }
  log.fd = fd;
  if (int r = CutOurHalfLine(fs, fd, path, log.lineEndFirst); r < 0) {
    CloseRunLog(log);
    RaiseSystemFatal(fs, -r, path, path, "OpenRunLog");
  }
}

void AppendToLog(RunLog& log, const std::string& text) {
  if (!log.IsOpen()) return;
  const std::string line =
      (log.lineEndFirst ? "\n" : "") + LocalIsoTime(log.now()) + " " + Cp437ToVisibleUtf8(text) + "\n";
  struct stat before;
  if (int r = log.fs->Fstat(log.fd, &before); r < 0) RaiseSystemFatal(*log.fs, -r, log.path, log.path, "AppendToLog");
  bool noted = WritePendingNote(*log.fs, log.path, {before.st_dev, before.st_ino, before.st_size, line}, false);
  // Another run's line that came in meanwhile stands where the note says
  // this one starts: the line goes out unnoted rather than misnoted.
  if (noted) {
    struct stat now;
    const int r = log.fs->Fstat(log.fd, &now);
    if (r < 0 || now.st_size != before.st_size) ClearPendingNote(*log.fs, log.path, false);
    if (r < 0) RaiseSystemFatal(*log.fs, -r, log.path, log.path, "AppendToLog");
    noted = now.st_size == before.st_size;
  }
  ssize_t written = log.fs->Write(log.fd, line.data(), line.size());
  if (noted) ClearPendingNote(*log.fs, log.path, false);
  if (written >= 0 && static_cast<std::size_t>(written) == line.size()) {
    log.lineEndFirst = false;
    return;
  }
  // A part of the line that went out (a full disk, a file-size limit) comes
  // off again, unless more than this line came in meanwhile.
  struct stat now;
  if (log.fs->Fstat(log.fd, &now) == 0 && now.st_size > before.st_size &&
      now.st_size - before.st_size <= static_cast<off_t>(line.size()))
    log.fs->Truncate(log.fd, before.st_size);
  RaiseSystemFatal(*log.fs, written < 0 ? static_cast<int>(-written) : ENOSPC, log.path, log.path, "AppendToLog");
}

void LogRecordNotWritten(RunLog& log, const std::string& name) {
  try {
    AppendToLog(log, "not written " + name + ": the run failed before its record reached the master listing");
  } catch (const FatalError&) {
  }
}

void LogRunFailure(RunLog& log, FileSystem& fs, const EnvironmentLookup& env, const std::string& logPath,
                   const std::vector<FileRole>* boardFiles, std::function<std::time_t()> now,
                   const std::string& failureLine) {
  const std::string prefix = "taglis: ";
  const std::string reason =
      failureLine.rfind(prefix, 0) == 0 ? failureLine.substr(prefix.size()) : failureLine;
  try {
    if (!log.IsOpen()) {
      if (!boardFiles || logPath.empty()) return;
      RefuseLogOnBoardFile(fs, env, logPath, *boardFiles);
      OpenRunLog(log, fs, logPath, std::move(now));
    }
    AppendToLog(log, "failed: " + reason);
  } catch (const LogRefused&) {
  } catch (const FatalError&) {
  }
}

void FinishRunLog(RunLog& log) {
  if (!log.IsOpen()) return;
  int fd = log.fd;
  log.fd = -1;
  if (int r = log.fs->Close(fd); r < 0) RaiseSystemFatal(*log.fs, -r, log.path, log.path, "FinishRunLog");
}

void CloseRunLog(RunLog& log) {
  if (log.fd >= 0) log.fs->Close(log.fd);
  log.fd = -1;
}

std::string RunSummaryText(long added, long skipped, long warnings, bool dryRun) {
  std::string text = std::to_string(added) + " added, " + std::to_string(skipped) + " skipped";
  if (warnings > 0) text += ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  if (dryRun) text += " (dry run: nothing written)";
  return text;
}

std::string LocalIsoTime(std::time_t when) {
  std::tm local {};
  localtime_r(&when, &local);
  char text[40];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso(text, length);
  // strftime gives the offset as +0200; the extended form has a colon.
  if (iso.size() >= 5) iso.insert(iso.size() - 2, 1, ':');
  return iso;
}

}  // namespace taglis
