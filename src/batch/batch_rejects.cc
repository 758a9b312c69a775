#include "batch/batch_rejects.h"

// Implementation details: the reasons go first. A kill after REJECTED.TXT's
// lines and before the moves leaves the files where they were, and the next
// run sets them aside again with a second line each: a line too many, never
// a file in the folder without its reason.

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "batch/standing_check.h"
#include "board/run_log.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/file_move.h"
#include "runtime/errors.h"

namespace taglis {

namespace {

constexpr char kNameInFolder[] = "the reject folder holds a file of that name";

[[noreturn]] void Fail(BatchRun& run, int error, const std::string& path) {
  ShowReport(run.writes.report);
  RaiseSystemFatal(*run.reads.files.fs, error, path, path, "RejectFiles");
}

// Why each waiting file may not go, "" where it may: the file checked
// against what the scan found, and its name free in the folder, or held by
// a whole copy of it that a reject across file systems left when it was
// stopped before the upload was removed (`*copied` then says so).
std::vector<std::string> WhyEachNotRejected(BatchRun& run, const std::vector<PendingReject>& rejects,
                                            std::vector<bool>* copied) {
  FileSystem& fs = *run.reads.files.fs;
  std::vector<StandingFile> files;
  files.reserve(rejects.size());
  for (const PendingReject& reject : rejects) files.push_back({reject.from, reject.identity});
  std::vector<std::string> why = WhyEachMayNotMove(fs, files);
  copied->assign(rejects.size(), false);
  for (std::size_t i = 0; i < rejects.size(); ++i) {
    if (!why[i].empty()) continue;
    struct stat facts {};
    const std::string to = JoinPath(run.rejects->systemPath, rejects[i].name);
    int r = fs.Lstat(to, &facts);
    if (r == -ENOENT) continue;
    bool whole = false;
    if (r == 0) r = IsWholeCopyOf(fs, rejects[i].from, to, &whole);
    if (r < 0) Fail(run, -r, to);
    if (whole)
      (*copied)[i] = true;
    else
      why[i] = kNameInFolder;
  }
  return why;
}

// "TIME NAME: REASON" for each file that goes, appended in one write and
// synced.
void WriteReasons(BatchRun& run, const std::string& lines) {
  FileSystem& fs = *run.reads.files.fs;
  const std::string path = JoinPath(run.rejects->systemPath, kRejectedListName);
  int fd = fs.Open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) Fail(run, -fd, path);
  ssize_t written = fs.Write(fd, lines.data(), lines.size());
  int r = written < 0                                         ? static_cast<int>(written)
          : static_cast<std::size_t>(written) != lines.size() ? -ENOSPC
                                                              : 0;
  if (r == 0) r = fs.Sync(fd);
  const int closed = fs.Close(fd);
  if (r == 0) r = closed;
  if (r < 0) Fail(run, -r, path);
}

}  // namespace

RejectTarget RejectTargetOf(TextFiles& files, const std::string& given, std::function<std::time_t()> now) {
  RejectTarget target{given, MapDosPath(given, *files.fs, files.env), std::move(now)};
  if (target.systemPath.empty()) target.systemPath.push_back('.');
  while (target.systemPath.size() > 1 && target.systemPath.back() == '/') target.systemPath.pop_back();
  std::error_code error;
  target.absolutePath = std::filesystem::absolute(target.systemPath, error).lexically_normal().string();
  if (error) target.absolutePath = target.systemPath;
  while (target.absolutePath.size() > 1 && target.absolutePath.back() == '/') target.absolutePath.pop_back();
  if (!target.now) target.now = [] { return std::time(nullptr); };
  return target;
}

void RejectFiles(BatchRun& run) {
  RejectTarget& target = *run.rejects;
  std::vector<PendingReject> rejects;
  rejects.swap(target.pending);
  if (rejects.empty()) return;
  FileSystem& fs = *run.reads.files.fs;
  Report& report = run.writes.report;
  const bool dryRun = run.writes.dryRun;
  std::vector<bool> copied;
  const std::vector<std::string> whyNot = WhyEachNotRejected(run, rejects, &copied);
  std::string reasons;
  for (std::size_t i = 0; i < rejects.size(); ++i)
    if (whyNot[i].empty())
      reasons += LocalIsoTime(target.now()) + " " + Cp437ToVisibleUtf8(rejects[i].name) + ": " +
                 Cp437ToVisibleUtf8(report.held[rejects[i].heldLine].outcome->reason) + "\n";
  if (!dryRun && !reasons.empty()) WriteReasons(run, reasons);
  std::string movedFrom;  // a path the last rename came from: the directories are synced once
  for (std::size_t i = 0; i < rejects.size(); ++i) {
    const PendingReject& reject = rejects[i];
    UploadOutcome& outcome = *report.held[reject.heldLine].outcome;
    MarkNeedsSysop(run.writes.counts, outcome);
    std::string why = whyNot[i];
    if (why.empty() && !dryRun && copied[i]) {
      bool removed = false;
      const int finished =
          FinishInterruptedMove(fs, reject.from, JoinPath(target.systemPath, reject.name), &removed);
      if (finished < 0) Fail(run, -finished, reject.from);
      if (!removed) why = kNameInFolder;
    } else if (why.empty() && !dryRun) {
      bool renamed = false;
      const int moved = MoveFileInto(fs, reject.from, target.systemPath, reject.name, &renamed);
      if (moved == -EEXIST)
        why = kNameInFolder;
      else if (moved == -EAGAIN)
        why = "changed while it was copied";
      else if (moved < 0)
        Fail(run, -moved, target.systemPath);
      if (renamed) movedFrom = reject.from;
    }
    if (why.empty()) {
      outcome.rejected = dryRun ? UploadOutcome::Reject::WouldReject : UploadOutcome::Reject::Rejected;
      outcome.rejectedTo = JoinPath(target.absolutePath, reject.name);
    } else {
      outcome.rejected = UploadOutcome::Reject::NotRejected;
      outcome.notRejected = why;
    }
    if (!dryRun) AppendToLog(run.writes.log, RejectLine(outcome));
  }
  if (movedFrom.empty()) return;
  if (int r = SyncMoveDirectories(fs, movedFrom, target.systemPath); r < 0) Fail(run, -r, target.systemPath);
}

}  // namespace taglis
