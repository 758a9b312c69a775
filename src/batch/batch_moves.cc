#include "batch/batch_moves.h"

#include <cerrno>
#include <filesystem>

#include "batch/standing_check.h"
#include "board/failure_text.h"
#include "platform/dos_path.h"
#include "platform/file_move.h"
#include "platform/file_system.h"
#include "runtime/errors.h"
#include "platform/plain_text.h"

namespace taglis {

namespace {

// The renames of the moves that a rename can make, all at once through the
// two directories (a whole path looked up per rename cost a tenth of it):
// for each move its rename's result, or none when it is left to
// MoveFileInto (a copy to finish, a rename not tried, another file system)
// or not to be made (`whyNot` says why).
std::vector<std::optional<int>> RenameAtOnce(FileSystem& fs, const MoveTarget& target,
                                             const std::vector<PendingMove>& moves,
                                             const std::vector<std::string>& whyNot) {
  std::vector<std::optional<int>> renamed(moves.size());
  std::vector<std::size_t> places;
  std::vector<std::string> names;
  std::string fromDirectory;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const PendingMove& move = moves[i];
    if (!move.alreadyCopiedAs.empty() || !whyNot[i].empty()) continue;
    const std::string directory = DirectoryOf(move.from);
    if (JoinPath(directory, move.name) != move.from) continue;
    if (places.empty()) fromDirectory = directory;
    if (directory != fromDirectory) continue;
    places.push_back(i);
    names.push_back(move.name);
  }
  std::vector<int> results;
  if (places.empty() || fs.RenameEachNoReplace(fromDirectory, target.systemPath, names, &results) < 0)
    return renamed;  // each move tries again, and a failure is its own
  for (std::size_t i = 0; i < results.size(); ++i) renamed[places[i]] = results[i];
  return renamed;
}

// Why each move may not be made, "" where it may: the file at its name
// checked against what the scan found (standing_check.h).
std::vector<std::string> WhyEachNotMoved(FileSystem& fs, const std::vector<PendingMove>& moves) {
  std::vector<StandingFile> files;
  files.reserve(moves.size());
  for (const PendingMove& move : moves) files.push_back({move.from, move.identity});
  return WhyEachMayNotMove(fs, files);
}

// The Linux path, absolute, of a directory a script is to find files in.
std::string AbsoluteDirectory(const std::string& systemPath) {
  std::error_code error;
  std::string absolute = std::filesystem::absolute(systemPath, error).lexically_normal().string();
  if (error) return systemPath;
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

// Where the file is once moved, as a script finds it: a copy that took its
// name in another letter case keeps that name.
std::string MovedToPath(const MoveTarget& target, const PendingMove& move) {
  return target.absolutePath + "/" + (move.alreadyCopiedAs.empty() ? move.name : move.alreadyCopiedAs);
}

constexpr char kOtherFileOfTheName[] = "the download directory holds another file of that name";
constexpr char kNameTaken[] = "already in the download directory";
constexpr char kChangedWhileCopied[] = "changed while it was copied";

// A dry run's answer for a move that passed the checks: what the real run
// would do, asking what it asks but changing nothing.
void WouldMove(BatchRun& run, const PendingMove& move, UploadOutcome& outcome) {
  MoveTarget& target = *run.moves;
  FileSystem& fs = *run.reads.files.fs;
  if (!move.alreadyCopiedAs.empty()) {
    bool whole = false;
    if (int r = IsWholeCopyOf(fs, move.from, JoinPath(target.systemPath, move.alreadyCopiedAs), &whole); r < 0) {
      ShowReport(run.writes.report);
      RaiseSystemFatal(fs, -r, target.dosPath, target.systemPath, "MoveFiles");
    }
    if (!whole) return NotMoved(run.writes.counts, outcome, kOtherFileOfTheName);
  } else if (!NameInDownloadDirectory(target, move.name).empty()) {
    return NotMoved(run.writes.counts, outcome, kNameTaken);
  }
  target.namesByUpperCase.emplace(UpperCase(move.name), move.name);
  outcome.movedTo = target.dosPath + move.name;
  outcome.movedToPath = MovedToPath(target, move);
  outcome.move = UploadOutcome::Move::WouldMove;
}

}  // namespace

DownloadListing ListDownloadDirectory(TextFiles& files, const std::string& dosPath) {
  DownloadListing download;
  download.dosPath = dosPath;
  int lookupError = 0;
  download.systemPath = MapDosPath(dosPath, *files.fs, files.env, &lookupError);
  if (download.systemPath.empty()) download.systemPath.push_back('.');
  int listed = lookupError < 0 ? lookupError : files.fs->ListDirectory(download.systemPath, &download.names);
  if (listed < 0) RaiseSystemFatal(*files.fs, -listed, dosPath, download.systemPath, "ReadDownloadDirectory");
  return download;
}

MoveTarget MoveTargetOf(const DownloadListing& listing) {
  MoveTarget target{listing.dosPath, listing.systemPath, AbsoluteDirectory(listing.systemPath)};
  target.namesByUpperCase.reserve(listing.names.size());
  for (const std::string& name : listing.names) target.namesByUpperCase.emplace(UpperCase(name), name);
  return target;
}

std::string NameInDownloadDirectory(const MoveTarget& target, const std::string& name) {
  auto found = target.namesByUpperCase.find(UpperCase(name));
  return found == target.namesByUpperCase.end() ? std::string() : found->second;
}

void NotMoved(RunCounts& counts, UploadOutcome& outcome, const std::string& why) {
  outcome.move = UploadOutcome::Move::NotMoved;
  outcome.notMoved = why;
  MarkNeedsSysop(counts, outcome);
}

void MoveFiles(BatchRun& run) {
  MoveTarget& target = *run.moves;
  FileSystem& fs = *run.reads.files.fs;
  Report& report = run.writes.report;
  std::vector<PendingMove> moves;
  moves.swap(target.pending);
  if (moves.empty()) return;
  const bool dryRun = run.writes.dryRun;
  // The block's records on disk before any file it names moves: a power cut
  // then leaves no file in the download directory that no record names.
  if (run.writes.master.IsOpen()) {
    try {
      SyncFile(run.reads.files, run.writes.master);
    } catch (const FatalError&) {
      ShowReport(report);
      throw;
    }
  }
  const std::vector<std::string> whyNot = WhyEachNotMoved(fs, moves);
  const std::vector<std::optional<int>> renamed =
      dryRun ? std::vector<std::optional<int>>(moves.size()) : RenameAtOnce(fs, target, moves, whyNot);
  std::string renamedFrom;  // a path the last rename came from: the directories are synced once
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const PendingMove& move = moves[i];
    UploadOutcome& outcome = *report.held[move.heldLine].outcome;
    if (!whyNot[i].empty()) {
      NotMoved(run.writes.counts, outcome, whyNot[i]);
      if (!dryRun) AppendToLog(run.writes.log, MoveLine(outcome));
      continue;
    }
    if (dryRun) {
      WouldMove(run, move, outcome);
      continue;
    }
    int moved = 0;
    if (!move.alreadyCopiedAs.empty()) {
      bool removed = false;
      moved = FinishInterruptedMove(fs, move.from, JoinPath(target.systemPath, move.alreadyCopiedAs), &removed);
      if (moved == 0 && !removed) {
        NotMoved(run.writes.counts, outcome, kOtherFileOfTheName);
        AppendToLog(run.writes.log, MoveLine(outcome));
        continue;
      }
    } else if (renamed[i] && *renamed[i] != -EXDEV) {
      moved = *renamed[i];
      if (moved == 0) renamedFrom = move.from;
    } else {
      bool renamedNow = false;
      moved = MoveFileInto(fs, move.from, target.systemPath, move.name, &renamedNow);
      if (renamedNow) renamedFrom = move.from;
    }
    if (moved == -EEXIST || moved == -EAGAIN) {
      NotMoved(run.writes.counts, outcome, moved == -EEXIST ? kNameTaken : kChangedWhileCopied);
      AppendToLog(run.writes.log, MoveLine(outcome));
      continue;
    }
    if (moved < 0) {
      ShowReport(report);
      RaiseSystemFatal(fs, -moved, target.dosPath, target.systemPath, "MoveFiles");
    }
    target.namesByUpperCase.emplace(UpperCase(move.name), move.name);
    if (move.knownPlace)
      MoveKnownFile(*run.contents, *move.knownPlace, target.systemPath + "/" + move.name, target.dosPath);
    outcome.movedTo = target.dosPath + move.name;
    outcome.movedToPath = MovedToPath(target, move);
    outcome.move = UploadOutcome::Move::Moved;
    AppendToLog(run.writes.log, MoveLine(outcome));
  }
  if (renamedFrom.empty()) return;
  if (int r = SyncMoveDirectories(fs, renamedFrom, target.systemPath); r < 0) {
    ShowReport(report);
    RaiseSystemFatal(fs, -r, target.dosPath, target.systemPath, "MoveFiles");
  }
}

}  // namespace taglis
