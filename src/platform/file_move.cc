#include "platform/file_move.h"

// Implementation details: rename(2) is atomic but stops at a file system's
// edge (EXDEV); past it the file is copied, and the order of the steps is
// what keeps it whole: the copy is complete and on disk (fsync) before it
// takes its name, that name is on disk (directory fsync) before the upload
// is removed. A kill before the rename into place leaves the upload and a
// hidden partial copy (overwritten by the next try); a kill after it leaves
// the file whole in both places. The rename never replaces (RENAME_NOREPLACE),
// so a file that came into the download directory meanwhile is kept.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_identity.h"

namespace taglis {

namespace {

// Writes all of `count` bytes; 0 or -errno.
int WriteAll(FileSystem& fs, int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = fs.Write(fd, bytes, count);
    if (written < 0) return static_cast<int>(written);
    if (written == 0) return -EIO;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

// The bytes of `from` into a new file `to` of the same permissions and
// times, on disk when this returns 0.
int CopyDurably(FileSystem& fs, const std::string& from, const std::string& to) {
  int in = fs.Open(from, O_RDONLY | O_NOFOLLOW, 0);  // a link's target is never published
  if (in < 0) return in;
  struct stat facts {};
  int result = fs.Fstat(in, &facts);
  int out = result < 0 ? result : fs.Open(to, O_WRONLY | O_CREAT | O_TRUNC, facts.st_mode & 07777);
  if (out < 0) {
    fs.Close(in);
    return out;
  }
  std::vector<char> buffer(64 * 1024);
  for (result = 0; result == 0;) {
    ssize_t got = fs.Read(in, buffer.data(), buffer.size());
    if (got <= 0) {
      result = static_cast<int>(got);
      break;
    }
    result = WriteAll(fs, out, buffer.data(), static_cast<std::size_t>(got));
  }
  // A file written to while it was copied (an upload still arriving): the
  // copy may hold part of it, and removing it would lose the rest.
  if (result == 0) {
    struct stat after {};
    result = fs.Fstat(in, &after);
    if (result == 0 && (after.st_size != facts.st_size || after.st_mtim.tv_sec != facts.st_mtim.tv_sec ||
                        after.st_mtim.tv_nsec != facts.st_mtim.tv_nsec))
      result = -EAGAIN;
  }
  // The date is the file's date in the listing: the copy keeps it.
  if (result == 0) {
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    result = fs.SetTimes(out, times);
  }
  if (result == 0) result = fs.Sync(out);
  int closed = fs.Close(out);
  if (result == 0) result = closed;
  fs.Close(in);
  return result;
}

}  // namespace

std::string MoveTemporaryName(const std::string& toName) { return ".taglis-" + toName + ".part"; }

int SyncMoveDirectories(FileSystem& fs, const std::string& fromPath, const std::string& toDirectory) {
  if (int r = fs.SyncDirectory(toDirectory); r < 0) return r;
  return fs.SyncDirectory(DirectoryOf(fromPath));
}

int MoveFileInto(FileSystem& fs, const std::string& from, const std::string& toDirectory, const std::string& toName,
                 bool* renamed) {
  *renamed = false;
  const std::string to = JoinPath(toDirectory, toName);
  int result = fs.RenameNoReplace(from, to);
  if (result != -EXDEV) {
    *renamed = result == 0;
    return result;
  }
  const std::string temporary = JoinPath(toDirectory, MoveTemporaryName(toName));
  result = CopyDurably(fs, from, temporary);
  if (result == 0) result = fs.RenameNoReplace(temporary, to);
  if (result < 0) {
    fs.Unlink(temporary);  // the upload is still whole; the partial copy goes
    return result;
  }
  if (int r = fs.SyncDirectory(toDirectory); r < 0) return r;
  if (int r = fs.Unlink(from); r < 0) return r;
  return fs.SyncDirectory(DirectoryOf(from));
}

int CompareFileBytes(FileSystem& fs, const std::string& a, const std::string& b, bool* same) {
  *same = false;
  struct stat factsA {}, factsB {};
  if (int r = fs.Stat(a, &factsA); r < 0) return r;
  if (int r = fs.Stat(b, &factsB); r < 0) return r;
  if (factsA.st_size != factsB.st_size) return 0;
  int fdA = fs.Open(a, O_RDONLY, 0);
  if (fdA < 0) return fdA;
  int fdB = fs.Open(b, O_RDONLY, 0);
  if (fdB < 0) {
    fs.Close(fdA);
    return fdB;
  }
  std::vector<char> bufferA(64 * 1024), bufferB(64 * 1024);
  int result = 0;
  bool equal = true;
  while (equal) {
    ssize_t gotA = fs.Read(fdA, bufferA.data(), bufferA.size());
    ssize_t gotB = gotA < 0 ? 0 : fs.Read(fdB, bufferB.data(), static_cast<std::size_t>(gotA > 0 ? gotA : 1));
    if (gotA < 0 || gotB < 0) {
      result = static_cast<int>(gotA < 0 ? gotA : gotB);
      break;
    }
    if (gotA == 0) {
      equal = gotB == 0;
      break;
    }
    // A short read of the second file reads on, so both compare the same span.
    ssize_t have = gotB;
    while (have < gotA && gotB > 0) {
      gotB = fs.Read(fdB, bufferB.data() + have, static_cast<std::size_t>(gotA - have));
      if (gotB < 0) break;
      have += gotB;
    }
    if (gotB < 0) {
      result = static_cast<int>(gotB);
      break;
    }
    equal = have == gotA && std::equal(bufferA.begin(), bufferA.begin() + gotA, bufferB.begin());
  }
  fs.Close(fdA);
  fs.Close(fdB);
  if (result == 0) *same = equal;
  return result;
}

int IsWholeCopyOf(FileSystem& fs, const std::string& from, const std::string& to, bool* whole) {
  *whole = false;
  struct stat fromFacts {}, toFacts {};
  if (int r = fs.Lstat(from, &fromFacts); r < 0) return r;
  if (int r = fs.Lstat(to, &toFacts); r < 0) return r;
  if (!S_ISREG(fromFacts.st_mode) || !S_ISREG(toFacts.st_mode) || SameFile(fromFacts, toFacts)) return 0;
  return CompareFileBytes(fs, from, to, whole);
}

int FinishInterruptedMove(FileSystem& fs, const std::string& from, const std::string& to, bool* removed) {
  *removed = false;
  bool same = false;
  if (int r = IsWholeCopyOf(fs, from, to, &same); r < 0 || !same) return r;
  if (int r = fs.Unlink(from); r < 0) return r;
  *removed = true;
  return fs.SyncDirectory(DirectoryOf(from));
}

}  // namespace taglis
