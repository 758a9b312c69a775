#include "driver/run_log.h"

// Implementation details: the log is an ordinary Linux file named on the
// command line, so its name is not mapped as a DOS path, and it is opened
// with O_APPEND so that runs from cron and by hand may share one log. Each
// line goes out in one write of its own, so lines of two runs never mix; a
// write that takes part of a line is cut back, and a half line a killed run
// left at the end is cut off when the log is opened, so every line is whole.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "runtime/errors.h"
#include "driver/failure_text.h"
#include "platform/plain_text.h"
#include "runtime/text_file.h"

namespace taglis {

namespace {

// Cuts off the log's last bytes behind its last line feed: half a line that
// a killed run left, which the next line would otherwise be glued onto. 0, or
// the -errno of a failing call.
int CutHalfLastLine(FileSystem& fs, int fd) {
  struct stat info;
  if (int r = fs.Fstat(fd, &info); r < 0) return r;
  if (!S_ISREG(info.st_mode)) return 0;  // a device or a pipe has no end to cut
  char chunk[4096];
  for (off_t end = info.st_size; end > 0;) {
    const off_t start = end > static_cast<off_t>(sizeof chunk) ? end - static_cast<off_t>(sizeof chunk) : 0;
    if (off_t r = fs.Seek(fd, start, SEEK_SET); r < 0) return static_cast<int>(r);
    ssize_t n = fs.Read(fd, chunk, static_cast<std::size_t>(end - start));
    if (n < 0) return static_cast<int>(n);
    if (n == 0) break;
    for (ssize_t i = n; i > 0; --i)
      if (chunk[i - 1] == '\n') {
        const off_t whole = start + i;
        return whole == info.st_size ? 0 : fs.Truncate(fd, whole);
      }
    end = start;
  }
  return info.st_size == 0 ? 0 : fs.Truncate(fd, 0);
}

}  // namespace

RunLog::~RunLog() { CloseRunLog(*this); }

void OpenRunLog(RunLog& log, FileSystem& fs, const std::string& path, std::function<std::time_t()> now) {
  CloseRunLog(log);
  log.fs = &fs;
  log.path = path;
  log.now = now ? std::move(now) : [] { return std::time(nullptr); };
  if (path.empty()) return;
  int fd = fs.Open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) RaiseSystemFatal(fs, -fd, path, path, "OpenRunLog");
  log.fd = fd;
  if (int r = CutHalfLastLine(fs, fd); r < 0) {
    CloseRunLog(log);
    RaiseSystemFatal(fs, -r, path, path, "OpenRunLog");
  }
}

void AppendToLog(RunLog& log, const std::string& text) {
  if (!log.IsOpen()) return;
  const std::string line = LocalIsoTime(log.now()) + " " + WithControlBytesVisible(text) + "\n";
  struct stat before;
  if (int r = log.fs->Fstat(log.fd, &before); r < 0) RaiseSystemFatal(*log.fs, -r, log.path, log.path, "AppendToLog");
  ssize_t written = log.fs->Write(log.fd, line.data(), line.size());
  if (written >= 0 && static_cast<std::size_t>(written) == line.size()) return;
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

std::string LocalIsoTime(std::time_t when) {
  std::tm local {};
  localtime_r(&when, &local);
  char text[40];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso(text, length);
  // strftime gives the offset as +0200; the extended form has a colon.
  if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
  return iso;
}

}  // namespace taglis
