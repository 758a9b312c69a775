#ifndef TAGLIS_BOARD_RUN_LOG_H_
#define TAGLIS_BOARD_RUN_LOG_H_

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "board/failure_text.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace taglis {

// The log of `--log=FILE`: one line per file a run handled, each with the
// local time. Closed when it goes out of scope.
struct RunLog {
  FileSystem* fs = nullptr;
  int fd = -1;
  std::string path;  // as the command line gives it
  std::function<std::time_t()> now;
  bool lineEndFirst = false;  // the log ends in a line without its line end

  RunLog() = default;
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  ~RunLog();
  bool IsOpen() const { return fd >= 0; }
};

// A --log that can be no log: the run ends with status 64, as for any other
// command line that cannot be run, before anything is opened for writing.
// `line` is the whole stderr line, "taglis: log file PATH: WHY".
struct LogRefused {
  std::string line;
};

// Throws LogRefused when `logPath` is one of the board's files in `roles`
// (their DOS paths mapped as a run maps them): the same file (device and
// inode, whatever name, path or link leads to it), or a name in the same
// directory that differs from it only in letter case (the DOS mapping could
// take either), both names taken where their symbolic links lead, so that
// a link to a board file not made yet counts too; and when it names a FIFO,
// a device or a socket.
void RefuseLogOnBoardFile(FileSystem& fs, const EnvironmentLookup& env, const std::string& logPath,
                          const std::vector<FileRole>& roles);

// Opens `path` for appending, creating it if missing, without blocking (a
// FIFO nobody reads) and only as a regular file (else LogRefused); a
// failure throws FatalError naming the file. An empty path leaves the log
// closed. Half a line that the note beside the log says a run of ours left
// (killed while it wrote) is cut off, what followed it kept; a last line
// without its line end that is not ours stays, and the first new line gets
// a line end in front.
void OpenRunLog(RunLog& log, FileSystem& fs, const std::string& path, std::function<std::time_t()> now);
// Appends "TIME TEXT" and a line end, in one write, noted beside the log
// while it is written (pending_block.h; not fsync'ed: the note is for a kill). TEXT is CP437 (a record,
// a name) and goes out as UTF-8, its control bytes as \xNN, so a line stays
// one line (Cp437ToVisibleUtf8). Does nothing when the log is closed; a
// failed or short write throws FatalError naming the file.
void AppendToLog(RunLog& log, const std::string& text);
// After a record whose "added" line is in the log failed to reach the master
// listing: "not written NAME ...", so the log never claims a record the
// listing lacks. Never throws (the failure being reported may be the log's).
void LogRecordNotWritten(RunLog& log, const std::string& name);
// A run that failed or was refused (the lock of another run, a scan
// directory it cannot scan) tells its log why: "failed: REASON", REASON the
// stderr line without its "taglis: ". A log the run had not opened yet is
// opened for it only when `boardFiles` is given (the setup was read, so the
// board's files are known) and the log is none of them, by the rules of
// RefuseLogOnBoardFile. Never throws: the failure being told goes on.
void LogRunFailure(RunLog& log, FileSystem& fs, const EnvironmentLookup& env, const std::string& logPath,
                   const std::vector<FileRole>* boardFiles, std::function<std::time_t()> now,
                   const std::string& failureLine);
// Closes the log at the end of a run; a failing close (the lines may not
// have reached the disk) throws FatalError naming the file.
void FinishRunLog(RunLog& log);
// Closes the log on the way out of a failed run; never throws.
void CloseRunLog(RunLog& log);

// The closing line of a run's report, and of its log: "3 added, 2 skipped",
// and ", 1 warning" when there were any.
std::string RunSummaryText(long added, long skipped, long warnings, bool dryRun);

// The local time as ISO 8601: 2024-05-01T14:03:09+02:00.
std::string LocalIsoTime(std::time_t when);

}  // namespace taglis

#endif  // TAGLIS_BOARD_RUN_LOG_H_
