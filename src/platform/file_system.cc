/*
 * Carries out file and directory operations through Linux system calls and hands failures back as
 * negative errno values. The batch operations come in two forms: the base class builds them from
 * the virtual single-name calls, so an implementation that supplies those gets the batches too,
 * while the real file system opens the directory once and resolves the names against that
 * descriptor. In both forms the outcome of a name is in `results`, so a return of 0 does not mean
 * that every name succeeded. The link helpers at the end use the interface alone and work on any
 * implementation.
 */
#include "platform/file_system.h"

// Implementation details: the real file system is a thin layer over the
// system calls that turns -1/errno into -errno. Calls that a signal can
// interrupt are retried on EINTR (the stop signals are installed without
// SA_RESTART so that key waits wake up; file operations must not fail for
// that reason). close() is never retried: on Linux the descriptor is gone
// even when it reports EINTR.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace taglis {

namespace {

// Runs `call` again from the start after EINTR, so it must be a call that reports failure as a
// negative value with errno set and can be repeated with the same arguments. The result keeps the
// call's own type, so an ssize_t byte count is not narrowed to int.
template <typename Call>
auto Retrying(Call call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (result >= 0) return result;
    if (errno != EINTR) return static_cast<decltype(result)>(-errno);
  }
}

}  // namespace

int RealFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  // O_CLOEXEC is added to whatever the caller asks for, so a program started by exec inherits none
  // of these descriptors.
  return Retrying([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
}

// May return fewer bytes than `count`, and 0 at the end of the file; a caller that needs a full
// span has to loop, as it must for Write.
ssize_t RealFileSystem::Read(int fd, void* buffer, std::size_t count) {
  return Retrying([&] { return ::read(fd, buffer, count); });
}

ssize_t RealFileSystem::Write(int fd, const void* buffer, std::size_t count) {
  return Retrying([&] { return ::write(fd, buffer, count); });
}

off_t RealFileSystem::Seek(int fd, off_t offset, int whence) {
  off_t result = ::lseek(fd, offset, whence);
  return result < 0 ? static_cast<off_t>(-errno) : result;
}

int RealFileSystem::Truncate(int fd, off_t length) {
  return Retrying([&] { return ::ftruncate(fd, length); });
}

int RealFileSystem::Sync(int fd) {
  return Retrying([&] { return ::fsync(fd); });
}

int RealFileSystem::Close(int fd) { return ::close(fd) < 0 ? -errno : 0; }

// LOCK_NB makes a lock held elsewhere come back at once as -EWOULDBLOCK instead of waiting. The
// lock lasts until the open file behind `fd` is closed.
int RealFileSystem::Lock(int fd) {
  return Retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
}

int RealFileSystem::Stat(const std::string& path, struct stat* out) {
  return ::stat(path.c_str(), out) < 0 ? -errno : 0;
}

int RealFileSystem::Lstat(const std::string& path, struct stat* out) {
  return ::lstat(path.c_str(), out) < 0 ? -errno : 0;
}

int RealFileSystem::ReadLink(const std::string& path, std::string* target) {
  char text[PATH_MAX];
  ssize_t length = ::readlink(path.c_str(), text, sizeof text);
  if (length < 0) return -errno;
  // readlink cuts a long target silently and adds no terminating NUL, so a completely filled
  // buffer cannot be told from a cut one; a target is accepted only when at least one byte is left
  // over.
  if (static_cast<std::size_t>(length) == sizeof text) return -ENAMETOOLONG;  // perhaps cut
  target->assign(text, static_cast<std::size_t>(length));
  return 0;
}

int RealFileSystem::Fstat(int fd, struct stat* out) { return ::fstat(fd, out) < 0 ? -errno : 0; }

int RealFileSystem::Unlink(const std::string& path) { return ::unlink(path.c_str()) < 0 ? -errno : 0; }

int RealFileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) < 0 ? -errno : 0;
}

int FileSystem::StatEach(const std::string& directory, const std::vector<std::string>& names,
                         std::vector<struct stat>* facts, std::vector<int>* results) {
  facts->assign(names.size(), {});
  results->assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) (*results)[i] = Stat(JoinPath(directory, names[i]), &(*facts)[i]);
  return 0;
}

int FileSystem::LstatEach(const std::string& directory, const std::vector<std::string>& names,
                          std::vector<struct stat>* facts, std::vector<int>* results) {
  facts->assign(names.size(), {});
  results->assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i)
    (*results)[i] = Lstat(JoinPath(directory, names[i]), &(*facts)[i]);
  return 0;
}

namespace {

// fstatat of each name through one descriptor of the directory; `flags` 0
// follows links, AT_SYMLINK_NOFOLLOW does not.
int FstatatEach(RealFileSystem& fs, const std::string& directory, const std::vector<std::string>& names, int flags,
                std::vector<struct stat>* facts, std::vector<int>* results) {
  // When the directory cannot be opened, `facts` and `results` keep what they held before; the
  // caller must check the return value before reading them.
  int dir = fs.Open(directory, O_RDONLY | O_DIRECTORY, 0);
  if (dir < 0) return dir;
  facts->assign(names.size(), {});
  results->assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i)
    (*results)[i] = ::fstatat(dir, names[i].c_str(), &(*facts)[i], flags) < 0 ? -errno : 0;
  ::close(dir);
  return 0;
}

}  // namespace

int RealFileSystem::StatEach(const std::string& directory, const std::vector<std::string>& names,
                             std::vector<struct stat>* facts, std::vector<int>* results) {
  return FstatatEach(*this, directory, names, 0, facts, results);
}

int RealFileSystem::LstatEach(const std::string& directory, const std::vector<std::string>& names,
                              std::vector<struct stat>* facts, std::vector<int>* results) {
  return FstatatEach(*this, directory, names, AT_SYMLINK_NOFOLLOW, facts, results);
}

int FileSystem::RenameEachNoReplace(const std::string& fromDirectory, const std::string& toDirectory,
                                    const std::vector<std::string>& names, std::vector<int>* results) {
  results->clear();
  for (const std::string& name : names) {
    results->push_back(RenameNoReplace(JoinPath(fromDirectory, name), JoinPath(toDirectory, name)));
    // A taken name does not end the batch, another failure does: if the second of four names gives
    // -EEXIST and the third -EACCES, `results` holds three entries and the fourth name is never
    // tried.
    if (results->back() < 0 && results->back() != -EEXIST) break;
  }
  return 0;
}

namespace {

// renameat2 that never replaces. A file system without the flag: a second
// name, then the first one dropped; link(2) refuses an existing name just
// the same.
int RenameNoReplaceAt(int fromDirectory, const char* fromName, int toDirectory, const char* toName) {
  if (::renameat2(fromDirectory, fromName, toDirectory, toName, RENAME_NOREPLACE) == 0) return 0;
  // Only EINVAL leads to the fallback; other errors go straight back, among them -EXDEV, on which
  // MoveFileInto decides to copy.
  if (errno != EINVAL) return -errno;
  // Flags of 0 give a symbolic link itself the second name, not its target. Until the unlink below
  // the file has both names, and if that unlink fails both remain and the error is returned.
  if (::linkat(fromDirectory, fromName, toDirectory, toName, 0) < 0) return -errno;
  return ::unlinkat(fromDirectory, fromName, 0) < 0 ? -errno : 0;
}

}  // namespace

int RealFileSystem::RenameEachNoReplace(const std::string& fromDirectory, const std::string& toDirectory,
                                        const std::vector<std::string>& names, std::vector<int>* results) {
  results->clear();
  // O_PATH yields a descriptor that serves only as a starting point for the *at calls, so the
  // directory need not be readable.
  int from = Open(fromDirectory, O_RDONLY | O_DIRECTORY | O_PATH, 0);
  if (from < 0) return from;
  int to = Open(toDirectory, O_RDONLY | O_DIRECTORY | O_PATH, 0);
  if (to < 0) {
    ::close(from);
    return to;
  }
  for (const std::string& name : names) {
    results->push_back(RenameNoReplaceAt(from, name.c_str(), to, name.c_str()));
    if (results->back() < 0 && results->back() != -EEXIST) break;
  }
  ::close(from);
  ::close(to);
  return 0;
}

int RealFileSystem::SetTimes(int fd, const struct timespec times[2]) {
  return ::futimens(fd, times) < 0 ? -errno : 0;
}

int RealFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int RealFileSystem::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return -errno;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end;
    // clearing it before each call is what tells the two apart.
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(std::move(name));
  }
  // Saved before closedir, which may change errno. On an error `names` still holds the entries
  // read so far.
  int error = errno;
  ::closedir(dir);
  return error != 0 ? -error : 0;
}

int RealFileSystem::SyncDirectory(const std::string& path) {
  int fd = Open(path, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return fd;
  int result = Sync(fd);
  ::close(fd);
  return result;
}

bool LeadToOneFile(FileSystem& fs, const std::string& a, const std::string& b) {
  struct stat factsA {}, factsB {};
  if (fs.Stat(a, &factsA) < 0 || fs.Stat(b, &factsB) < 0) return false;
  return factsA.st_dev == factsB.st_dev && factsA.st_ino == factsB.st_ino;
}

std::string FollowLinks(FileSystem& fs, const std::string& path) {
  std::string place = path;
  // The bound ends a cycle of links; the place reached by then is returned, with no error.
  for (int links = 0; links < 40; ++links) {
    struct stat facts {};
    std::string target;
    // A name that does not exist fails Lstat and ends the walk, so a dangling link yields the path
    // where its target would be created.
    if (fs.Lstat(place, &facts) < 0 || !S_ISLNK(facts.st_mode) || fs.ReadLink(place, &target) < 0 || target.empty())
      break;
    // With "/d/link" holding "f" the next place is "/d/f"; with "../f" it is "/d/../f", since ".."
    // is left for the kernel to resolve.
    place = target[0] == '/' ? target : JoinPath(DirectoryOf(place), target);
  }
  return place;
}

}  // namespace taglis
