#include "driver/run_log.h"

// Implementation details: the log is an ordinary Linux file named on the
// command line, so its name is not mapped as a DOS path, and it is opened
// with O_APPEND so that runs from cron and by hand may share one log. Each
// line goes out in one write of its own, so lines of two runs never mix.

#include <fcntl.h>

#include <cerrno>

#include "runtime/errors.h"
#include "driver/failure_text.h"
#include "platform/plain_text.h"
#include "runtime/text_file.h"

namespace taglis {

RunLog::~RunLog() { CloseRunLog(*this); }

void OpenRunLog(RunLog& log, FileSystem& fs, const std::string& path, std::function<std::time_t()> now) {
  CloseRunLog(log);
  log.fs = &fs;
  log.path = path;
  log.now = now ? std::move(now) : [] { return std::time(nullptr); };
  if (path.empty()) return;
  int fd = fs.Open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) RaiseSystemFatal(fs, -fd, path, path, "OpenRunLog");
  log.fd = fd;
}

void AppendToLog(RunLog& log, const std::string& text) {
  if (!log.IsOpen()) return;
  const std::string line = LocalIsoTime(log.now()) + " " + WithControlBytesVisible(text) + "\n";
  ssize_t written = log.fs->Write(log.fd, line.data(), line.size());
  if (written < 0) RaiseSystemFatal(*log.fs, static_cast<int>(-written), log.path, log.path, "AppendToLog");
  if (static_cast<std::size_t>(written) != line.size())
    RaiseSystemFatal(*log.fs, ENOSPC, log.path, log.path, "AppendToLog");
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
