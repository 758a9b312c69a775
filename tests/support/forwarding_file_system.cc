/*
 * Describes each file operation to BeforeCall in a FileCall and, unless the answer is negative,
 * runs the same operation on inner_ and returns its result unchanged. The record holds either a
 * path or a descriptor, so an override that handles several kinds must check for a null path
 * before reading it. No state is kept here between calls; counts or logs belong to the overriding
 * class.
 */
#include "support/forwarding_file_system.h"

namespace taglis {

using Kind = FileCall::Kind;

int ForwardingFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  // The record points at the caller's string, so an override that keeps the path beyond this call
  // must copy it. No descriptor exists yet, hence the -1 that holds its place before flags.
  if (int r = BeforeCall({Kind::Open, &path, -1, flags}); r < 0) return r;
  return inner_.Open(path, flags, mode);
}

ssize_t ForwardingFileSystem::Read(int fd, void* buffer, std::size_t count) {
  // Returning here leaves the buffer and the offset below as they were. The record has no count,
  // so a wrapper that wants to shorten a read must override Read itself.
  if (int r = BeforeCall({Kind::Read, nullptr, fd}); r < 0) return r;
  return inner_.Read(fd, buffer, count);
}

ssize_t ForwardingFileSystem::Write(int fd, const void* buffer, std::size_t count) {
  if (int r = BeforeCall({Kind::Write, nullptr, fd}); r < 0) return r;
  return inner_.Write(fd, buffer, count);
}

off_t ForwardingFileSystem::Seek(int fd, off_t offset, int whence) {
  if (int r = BeforeCall({Kind::Seek, nullptr, fd}); r < 0) return r;
  return inner_.Seek(fd, offset, whence);
}

int ForwardingFileSystem::Truncate(int fd, off_t length) {
  if (int r = BeforeCall({Kind::Truncate, nullptr, fd}); r < 0) return r;
  return inner_.Truncate(fd, length);
}

int ForwardingFileSystem::Sync(int fd) {
  if (int r = BeforeCall({Kind::Sync, nullptr, fd}); r < 0) return r;
  return inner_.Sync(fd);
}

int ForwardingFileSystem::Close(int fd) {
  // The answer is held, not returned at once, so that the inner Close runs either way. If
  // BeforeCall gives -EIO and the inner Close 0, the caller gets -EIO though the descriptor is
  // gone; if BeforeCall gives 0, an error from below comes through.
  const int before = BeforeCall({Kind::Close, nullptr, fd});
  const int result = inner_.Close(fd);
  return before < 0 ? before : result;
}

int ForwardingFileSystem::Lock(int fd) {
  if (int r = BeforeCall({Kind::Lock, nullptr, fd}); r < 0) return r;
  return inner_.Lock(fd);
}

int ForwardingFileSystem::Stat(const std::string& path, struct stat* out) {
  if (int r = BeforeCall({Kind::Stat, &path}); r < 0) return r;
  return inner_.Stat(path, out);
}

int ForwardingFileSystem::Lstat(const std::string& path, struct stat* out) {
  if (int r = BeforeCall({Kind::Lstat, &path}); r < 0) return r;
  return inner_.Lstat(path, out);
}

int ForwardingFileSystem::ReadLink(const std::string& path, std::string* target) {
  if (int r = BeforeCall({Kind::ReadLink, &path}); r < 0) return r;
  return inner_.ReadLink(path, target);
}

int ForwardingFileSystem::Fstat(int fd, struct stat* out) {
  if (int r = BeforeCall({Kind::Fstat, nullptr, fd}); r < 0) return r;
  return inner_.Fstat(fd, out);
}

int ForwardingFileSystem::SetTimes(int fd, const struct timespec times[2]) {
  if (int r = BeforeCall({Kind::SetTimes, nullptr, fd}); r < 0) return r;
  return inner_.SetTimes(fd, times);
}

int ForwardingFileSystem::Unlink(const std::string& path) {
  if (int r = BeforeCall({Kind::Unlink, &path}); r < 0) return r;
  return inner_.Unlink(path);
}

int ForwardingFileSystem::Rename(const std::string& from, const std::string& to) {
  // Only `from` is recorded: a wrapper that must know the target has to override Rename.
  if (int r = BeforeCall({Kind::Rename, &from}); r < 0) return r;
  return inner_.Rename(from, to);
}

int ForwardingFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (int r = BeforeCall({Kind::RenameNoReplace, &from}); r < 0) return r;
  return inner_.RenameNoReplace(from, to);
}

int ForwardingFileSystem::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  if (int r = BeforeCall({Kind::ListDirectory, &path}); r < 0) return r;
  return inner_.ListDirectory(path, names);
}

int ForwardingFileSystem::SyncDirectory(const std::string& path) {
  if (int r = BeforeCall({Kind::SyncDirectory, &path}); r < 0) return r;
  return inner_.SyncDirectory(path);
}

}  // namespace taglis
