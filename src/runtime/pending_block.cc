#include "runtime/pending_block.h"

// Implementation details: the note is a short header line, the block's
// bytes and the hidden lines an append holds off the file:
//
//   taglis pending block DEVICE INODE START LENGTH TAIL\n<LENGTH bytes><TAIL bytes>
//
// A note is written under a temporary name and renamed into place, so the
// older note stays whole until the new one is (a note that holds hidden
// lines must never be lost to a kill while the next is written); it is
// fsync'ed before the block is written. The temporary file is created with
// O_EXCL, so a link planted under its name is never written through, and
// the rename replaces a note of another user (a root cron run before the
// sysop's own run) as long as the directory lets it.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace taglis {

namespace {

const char kHeader[] = "taglis pending block ";
constexpr std::size_t kMaxNoteBytes = 64 * 1024 * 1024;

std::size_t LastNameStart(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

int WriteAll(FileSystem& fs, int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = fs.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return static_cast<int>(n);
    if (n == 0) return -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Up to `count` bytes of the file from `at`; fewer at its end. False when a
// call fails.
bool ReadAt(FileSystem& fs, int fd, off_t at, std::size_t count, std::string& out) {
  out.clear();
  if (fs.Seek(fd, at, SEEK_SET) < 0) return false;
  std::vector<char> chunk(64 * 1024);
  while (out.size() < count) {
    ssize_t n = fs.Read(fd, chunk.data(), std::min(chunk.size(), count - out.size()));
    if (n < 0) return false;
    if (n == 0) break;
    out.append(chunk.data(), static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string PendingNotePath(const std::string& systemPath) {
  std::size_t start = LastNameStart(systemPath);
  return systemPath.substr(0, start) + "." + systemPath.substr(start) + ".taglis-pending";
}

bool WritePendingNote(FileSystem& fs, const std::string& systemPath, const PendingBlock& block, bool durable) {
  const std::string notePath = PendingNotePath(systemPath);
  const std::string temporaryPath = notePath + ".tmp";
  // O_EXCL: a leftover of a killed run is removed first, a link never followed.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = fs.Open(temporaryPath, flags, 0666);
  if (fd < 0) {
    fs.Unlink(temporaryPath);
    fd = fs.Open(temporaryPath, flags, 0666);
  }
  if (fd < 0) return false;
  char header[160];
  std::snprintf(header, sizeof header, "%s%llu %llu %lld %zu %zu\n", kHeader,
                static_cast<unsigned long long>(block.device), static_cast<unsigned long long>(block.inode),
                static_cast<long long>(block.start), block.bytes.size(), block.hiddenTail.size());
  bool written = WriteAll(fs, fd, header + block.bytes + block.hiddenTail) == 0 && (!durable || fs.Sync(fd) == 0);
  if (fs.Close(fd) < 0) written = false;
  if (written) written = fs.Rename(temporaryPath, notePath) == 0;
  if (!written) {
    fs.Unlink(temporaryPath);
    return false;
  }
  if (durable) {
    int synced = fs.SyncDirectory(DirectoryOf(notePath));
    // The note is in place, but perhaps not on disk: the block is written
    // all the same, as it would be without a note.
    if (synced < 0 && synced != -EINVAL && synced != -ENOTSUP) return false;
  }
  return true;
}

void ClearPendingNote(FileSystem& fs, const std::string& systemPath, bool durable) {
  const std::string notePath = PendingNotePath(systemPath);
  if (fs.Unlink(notePath) == 0 && durable) fs.SyncDirectory(DirectoryOf(notePath));
}

std::optional<PendingBlock> ReadPendingNote(FileSystem& fs, const std::string& systemPath) {
  int fd = fs.Open(PendingNotePath(systemPath), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  struct stat facts {};
  std::string note;
  bool read = fs.Fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) &&
              static_cast<std::uint64_t>(facts.st_size) <= kMaxNoteBytes &&
              ReadAt(fs, fd, 0, static_cast<std::size_t>(facts.st_size) + 1, note);
  fs.Close(fd);
  if (!read || note.compare(0, sizeof kHeader - 1, kHeader) != 0) return std::nullopt;
  const std::size_t lineEnd = note.find('\n');
  if (lineEnd == std::string::npos) return std::nullopt;
  unsigned long long device = 0, inode = 0;
  long long start = 0;
  std::size_t length = 0, tail = 0;
  int used = 0;
  const std::string numbers = note.substr(sizeof kHeader - 1, lineEnd - (sizeof kHeader - 1));
  if (std::sscanf(numbers.c_str(), "%llu %llu %lld %zu %zu%n", &device, &inode, &start, &length, &tail, &used) != 5 ||
      static_cast<std::size_t>(used) != numbers.size() || start < 0 || length > note.size() || tail > note.size() ||
      note.size() - lineEnd - 1 != length + tail)
    return std::nullopt;
  PendingBlock block;
  block.device = static_cast<dev_t>(device);
  block.inode = static_cast<ino_t>(inode);
  block.start = static_cast<off_t>(start);
  block.bytes = note.substr(lineEnd + 1, length);
  block.hiddenTail = note.substr(lineEnd + 1 + length);
  return block;
}

UnfinishedBytes FindUnfinishedBytes(FileSystem& fs, int fd, const std::string& systemPath) {
  UnfinishedBytes none;
  std::optional<PendingBlock> block = ReadPendingNote(fs, systemPath);
  if (!block || block->bytes.empty()) return none;
  struct stat facts {};
  if (fs.Fstat(fd, &facts) != 0 || facts.st_dev != block->device || facts.st_ino != block->inode ||
      block->start > facts.st_size)
    return none;
  std::string there;
  const off_t before = block->start > 0 ? 1 : 0;
  if (!ReadAt(fs, fd, block->start - before, block->bytes.size() + static_cast<std::size_t>(before), there))
    return none;
  const std::string in = there.substr(static_cast<std::size_t>(before));
  std::size_t same = 0;
  while (same < in.size() && in[same] == block->bytes[same]) ++same;
  if (same == 0 || same == block->bytes.size()) return none;  // nothing of it there, or all of it
  UnfinishedBytes unfinished;
  unfinished.start = block->start;
  unfinished.length = static_cast<off_t>(same);
  const bool followed = block->start + unfinished.length < facts.st_size;
  const bool lineEndInFront = before == 0 || there[0] == '\r' || there[0] == '\n';
  unfinished.lineEndAfter = followed && !lineEndInFront;
  return unfinished;
}

int CutUnfinishedBytes(FileSystem& fs, int fd, const UnfinishedBytes& unfinished, const std::string& lineEnd) {
  if (unfinished.length <= 0) return 0;
  struct stat facts {};
  if (int r = fs.Fstat(fd, &facts); r < 0) return r;
  const off_t from = unfinished.start + unfinished.length;
  std::string after;
  if (from < facts.st_size && !ReadAt(fs, fd, from, static_cast<std::size_t>(facts.st_size - from), after))
    return -EIO;
  if (int r = fs.Truncate(fd, unfinished.start); r < 0) return r;
  if (after.empty()) return 0;
  if (off_t r = fs.Seek(fd, 0, SEEK_END); r < 0) return static_cast<int>(r);
  return WriteAll(fs, fd, (unfinished.lineEndAfter ? lineEnd : std::string()) + after);
}

}  // namespace taglis
