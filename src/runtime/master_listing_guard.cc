#include "runtime/master_listing_guard.h"

// Implementation details: these are the rules that keep the master listing
// whole while a run adds to it; every file the program writes goes through
// the same write, but only an append (the master listing's) has the rest.
//
// Each write is one write at the file's current end (sought under the lock,
// and for an append the descriptor opened with O_APPEND, so that the kernel
// puts the bytes at the end as it is at the write itself), so a line another program appended meanwhile
// stays whole and a file cut short from outside gets no run of NUL bytes.
// After a failed or short write, or a failed seek, the file is cut back to
// where these bytes began, so it never ends in part of a line; a cut that
// fails too is said in the failure's reason. Before each write the path must
// still name the open file: records written to a listing that was removed or
// replaced (an editor's rename) would be lost.
//
// Opening for appending changes nothing until the first bytes are written;
// only then are end marks behind the write position cut off, and a CR LF is
// put after a last line that has none, so the first new line starts a line
// of its own. Lines hidden behind the first Ctrl-Z (an older tool's) are
// never rewritten per record: the first write copies the whole file to its
// backup and only then cuts it at the Ctrl-Z; the Ctrl-Z and the hidden bytes
// go back behind the new lines when the file is closed, on every way out.
// A last line without its CR LF is a line like any other (a person's, typed
// in an editor that saves no line end): it gets its CR LF. What a kill during
// our own write leaves is known only from the note written beside the file
// before each block (pending_block.h): the first write copies the whole file
// to its backup and cuts out the bytes of that block that are there, keeping
// what other programs appended behind them, so no part of a record stays in
// front of the new ones. Under a kill at any moment every byte is in the file
// or in the backup. A note that cannot be written leaves the block unnoted:
// the write goes on, and nothing is ever cut without one.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/backup_file.h"
#include "runtime/errors.h"
#include "runtime/pending_block.h"
#include "runtime/text_file.h"

namespace taglis {

namespace {

const char kRemovedOrReplaced[] = "removed or replaced while the run was on";

// Writes `bytes` at the descriptor's offset (or its end), all of them; the
// error number when that fails (0 on success). A write that takes nothing
// counts as a full disk.
int WriteAll(FileSystem& fs, int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = fs.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A failure while writing: nothing more is written to the file.
[[noreturn]] void FailWriting(GuardedFile& f, FatalError failure) {
  f.writeFailed = true;
  throw failure;
}

FatalError WriteFailure(FileSystem& fs, const GuardedFile& f, int error, const char* site) {
  return FatalError{MessageForError(fs, error, f.systemPath), site, f.path, f.systemPath, error};
}

// Ends the run when the path no longer names the open file: it was removed,
// or another file was put in its place.
void RequireStillNamed(FileSystem& fs, GuardedFile& f, const char* site) {
  struct stat now;
  int r = fs.Stat(f.systemPath, &now);
  if (r == -ENOENT || r == -ENOTDIR)
    FailWriting(f, FatalError{"File not found", site, f.path, f.systemPath, 0, kRemovedOrReplaced});
  if (r < 0) FailWriting(f, WriteFailure(fs, f, -r, site));
  if (now.st_dev != f.device || now.st_ino != f.inode)
    FailWriting(f, FatalError{MessageForError(fs, EACCES, f.systemPath), site, f.path, f.systemPath, 0,
                              kRemovedOrReplaced});
}

// Writes `bytes`, which go to `start`, the file's end (already sought); when
// that fails part way the file is cut back to `start` before the failure is
// raised.
void WriteWholeAt(FileSystem& fs, GuardedFile& f, off_t start, const std::string& bytes, const char* site,
                  const char* cutFailedReason) {
  int error = WriteAll(fs, f.fd, bytes);
  if (error == 0) return;
  FatalError failure = WriteFailure(fs, f, error, site);
  if (fs.Truncate(f.fd, start) < 0) failure.reason = std::string(strerror(error)) + "; " + cutFailedReason;
  FailWriting(f, std::move(failure));
}

// Where the next bytes go: the file's current end, found under the lock.
off_t SeekToEnd(FileSystem& fs, GuardedFile& f, const char* site) {
  off_t end = fs.Seek(f.fd, 0, SEEK_END);
  if (end < 0) FailWriting(f, WriteFailure(fs, f, static_cast<int>(-end), site));
  return end;
}

// Whether the file's byte before `end` (its current end, sought) is a line
// end; the descriptor's offset is `end` again afterwards. A file cut short
// from outside just now has its new end sought instead.
bool EndsInLineEnd(FileSystem& fs, GuardedFile& f, off_t& end, const char* site) {
  if (off_t r = fs.Seek(f.fd, end - 1, SEEK_SET); r < 0)
    FailWriting(f, WriteFailure(fs, f, static_cast<int>(-r), site));
  char last = 0;
  ssize_t n = fs.Read(f.fd, &last, 1);
  if (n < 0) FailWriting(f, WriteFailure(fs, f, static_cast<int>(-n), site));
  if (n == 0) end = SeekToEnd(fs, f, site);
  return n == 0 || last == kTextCR || last == kTextLF;
}

// Copies the whole file to its backup and cuts it at `at`: what the first
// write does before it writes in front of hidden lines or where an unended
// last line stood.
void BackUpAndCut(FileSystem& fs, GuardedFile& f, off_t at, const char* site) {
  try {
    WriteBackup(fs, f.fd, f.path, f.systemPath, site);
  } catch (FatalError& failure) {
    FailWriting(f, std::move(failure));
  }
  if (int r = fs.Truncate(f.fd, at); r < 0) FailWriting(f, WriteFailure(fs, f, -r, site));
}

// The guard read again, when another program appended since the opening.
void ReadAgain(FileSystem& fs, GuardedFile& f, AppendGuard& append, const char* site) {
  try {
    append = ReadAppendGuard(fs, f, site);
  } catch (FatalError& failure) {
    FailWriting(f, std::move(failure));
  }
}

// Bytes a killed block of ours left, as its note says: the whole file goes
// to its backup and they are cut out, what followed them kept; then the file
// is read again. Hidden lines that a killed append held off the file (the
// note holds them; the file has no Ctrl-Z now) are taken over, to be put
// back at the closing, and the note stays until then, since the backup just
// written lacks them. Any other note goes, so that none outlives the first
// write.
void CutUnfinishedBlock(FileSystem& fs, GuardedFile& f, AppendGuard& append, const char* site) {
  UnfinishedBytes ours = FindUnfinishedBytes(fs, f.fd, f.systemPath);
  if (ours.length > 0) {
    try {
      WriteBackup(fs, f.fd, f.path, f.systemPath, site);
    } catch (FatalError& failure) {
      FailWriting(f, std::move(failure));
    }
    if (int r = CutUnfinishedBytes(fs, f.fd, ours, "\r\n"); r < 0) FailWriting(f, WriteFailure(fs, f, -r, site));
    ReadAgain(fs, f, append, site);
  }
  std::optional<PendingBlock> note = ReadPendingNote(fs, f.systemPath);
  if (note && note->device == f.device && note->inode == f.inode && !note->hiddenTail.empty() &&
      !append.endMarkFound) {
    append.keptTail = note->hiddenTail;
    append.tailCut = true;
    return;
  }
  ClearPendingNote(fs, f.systemPath, true);
}

// The first write of an append: cuts out a block of ours left unfinished,
// backs up a file with hidden lines, cuts end marks (and hidden lines) off,
// and seeks to where the first new line goes: where the Ctrl-Z stood, or
// else the file's current end, so that a line another program appended
// since the opening stays. Returns that offset, and sets `lineEnd` to the
// CR LF an unended last line needs.
off_t PrepareFirstAppend(FileSystem& fs, GuardedFile& f, AppendGuard& append, const char* site,
                         std::string& lineEnd) {
  CutUnfinishedBlock(fs, f, append, site);
  if (!append.endMarkFound) {
    off_t end = SeekToEnd(fs, f, site);
    if (end > 0 && !EndsInLineEnd(fs, f, end, site)) lineEnd = "\r\n";
    return end;
  }
  // Another program that appended behind the Ctrl-Z since the opening has
  // left lines there that cutting at the mark would lose: the file is read
  // again, and they are kept as hidden lines.
  if (SeekToEnd(fs, f, site) != append.sizeWhenRead) ReadAgain(fs, f, append, site);
  if (!append.keptTail.empty()) {
    // Noted first: a kill after the cut leaves the hidden lines in the note
    // as well as in the backup, which a later run may replace.
    WritePendingNote(fs, f.systemPath, {f.device, f.inode, append.writePos, "", append.keptTail}, true);
    BackUpAndCut(fs, f, append.writePos, site);
    append.tailCut = true;
  } else if (append.cutAtWritePos) {
    if (int r = fs.Truncate(f.fd, append.writePos); r < 0) FailWriting(f, WriteFailure(fs, f, -r, site));
  }
  if (off_t r = fs.Seek(f.fd, append.writePos, SEEK_SET); r < 0)
    FailWriting(f, WriteFailure(fs, f, static_cast<int>(-r), site));
  if (append.lineEndFirst) lineEnd = "\r\n";
  return append.writePos;
}

// Writes the block noted: the note first, made durable; the block; its
// fsync; the note cleared. A note that cannot be written leaves the block
// unnoted, and one whose block another program's bytes came in front of
// (the end moved while the note was made durable) is cleared: the note
// must say where the block starts. A failed fsync keeps the note (its
// block is whole) and is raised at the next write or the closing.
//
// The note holds the hidden lines an append holds off the file, `hiddenTail`,
// too; then it stays after the block, until they are back.
void WriteNoted(FileSystem& fs, GuardedFile& f, off_t start, const std::string& block, const std::string& hiddenTail,
                const char* site) {
  bool noted = WritePendingNote(fs, f.systemPath, {f.device, f.inode, start, block, hiddenTail}, true);
  try {
    if (off_t end = SeekToEnd(fs, f, site); noted && end != start) {
      if (hiddenTail.empty()) ClearPendingNote(fs, f.systemPath, false);
      noted = false;
      start = end;
    }
    WriteWholeAt(fs, f, start, block, site, "the part written could not be cut off again");
  } catch (const FatalError&) {
    if (noted && hiddenTail.empty()) ClearPendingNote(fs, f.systemPath, false);
    throw;
  }
  if (!noted) return;
  if (int r = fs.Sync(f.fd); r < 0) {
    f.syncFailure = WriteFailure(fs, f, -r, site);
    return;
  }
  if (hiddenTail.empty()) ClearPendingNote(fs, f.systemPath, false);
}

}  // namespace

AppendGuard ReadAppendGuard(FileSystem& fs, const GuardedFile& f, const char* site) {
  std::vector<char> chunk(64 * 1024);
  off_t position = 0;
  off_t firstCtrlZ = -1;
  int lastByte = -1;  // the byte before the first Ctrl-Z, or the file's last
  bool hiddenData = false;
  std::string tail;
  if (off_t r = fs.Seek(f.fd, 0, SEEK_SET); r < 0)
    RaiseSystemFatal(fs, static_cast<int>(-r), f.path, f.systemPath, site);
  for (;;) {
    ssize_t n = fs.Read(f.fd, chunk.data(), chunk.size());
    if (n < 0) RaiseSystemFatal(fs, static_cast<int>(-n), f.path, f.systemPath, site);
    if (n == 0) break;
    std::size_t count = static_cast<std::size_t>(n);
    std::size_t i = 0;
    if (firstCtrlZ < 0) {
      const void* mark = std::memchr(chunk.data(), kTextCtrlZ, count);
      i = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - chunk.data()) : count;
      if (i > 0) lastByte = static_cast<unsigned char>(chunk[i - 1]);
      if (i < count) firstCtrlZ = position + static_cast<off_t>(i);
    }
    for (std::size_t j = i; j < count; ++j)
      if (chunk[j] != kTextCtrlZ && chunk[j] != kTextNUL) hiddenData = true;
    tail.append(chunk.data() + i, count - i);
    position += n;
  }
  AppendGuard append;
  append.writePos = firstCtrlZ >= 0 ? firstCtrlZ : position;
  append.sizeWhenRead = position;
  append.endMarkFound = firstCtrlZ >= 0;
  append.cutAtWritePos = firstCtrlZ >= 0 && !hiddenData;
  if (hiddenData) append.keptTail = std::move(tail);
  append.lineEndFirst = append.writePos > 0 && lastByte != kTextCR && lastByte != kTextLF;
  return append;
}

void WriteGuarded(FileSystem& fs, GuardedFile& f, AppendGuard* append, const std::string& bytes,
                  const char* site) {
  if (f.writeFailed || bytes.empty()) return;
  RaiseSyncFailure(f);
  RequireStillNamed(fs, f, site);
  std::string lineEnd;
  off_t start = append && !append->prepared ? PrepareFirstAppend(fs, f, *append, site, lineEnd)
                                            : SeekToEnd(fs, f, site);
  const std::string block = lineEnd.empty() ? bytes : lineEnd + bytes;
  if (f.noteBlocks)
    WriteNoted(fs, f, start, block, append && append->tailCut ? append->keptTail : std::string(), site);
  else
    WriteWholeAt(fs, f, start, block, site, "the part written could not be cut off again");
  if (append) append->prepared = true;
}

void PutBackHiddenLines(FileSystem& fs, GuardedFile& f, AppendGuard& append, const char* site) {
  if (!append.tailCut) return;
  append.tailCut = false;
  const std::string inBackup = "the lines hidden behind its Ctrl-Z are kept in " + BackupPathFor(f.systemPath);
  try {
    RequireStillNamed(fs, f, site);
    off_t start = SeekToEnd(fs, f, site);
    // Put back as a block of its own, noted: a kill part way leaves the note
    // to say which bytes came back and which are still to come.
    const bool noted = f.noteBlocks && WritePendingNote(fs, f.systemPath,
                                                        {f.device, f.inode, start, append.keptTail, append.keptTail}, true);
    WriteWholeAt(fs, f, start, append.keptTail, site, "the part of them written could not be cut off again");
    if (noted && fs.Sync(f.fd) == 0) ClearPendingNote(fs, f.systemPath, false);
  } catch (FatalError& failure) {
    std::string why = failure.reason.empty() ? FailureReason(failure) : failure.reason;
    failure.reason = why + "; " + inBackup;
    throw failure;
  }
}

void FinishInterruptedAppend(FileSystem& fs, GuardedFile& f, AppendGuard& append, const char* site) {
  if (append.prepared || f.writeFailed || !f.noteBlocks) return;
  std::optional<PendingBlock> note = ReadPendingNote(fs, f.systemPath);
  if (!note || note->device != f.device || note->inode != f.inode || note->hiddenTail.empty()) return;
  RequireStillNamed(fs, f, site);
  CutUnfinishedBlock(fs, f, append, site);
  append.prepared = true;
}

void RaiseSyncFailure(GuardedFile& f) {
  if (!f.syncFailure) return;
  FatalError failure = std::move(*f.syncFailure);
  f.syncFailure.reset();
  FailWriting(f, std::move(failure));
}

}  // namespace taglis
