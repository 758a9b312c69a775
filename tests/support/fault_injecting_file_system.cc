/*
 * Forwards file system calls to another implementation and replaces a chosen one with an error.
 * Each override asks ShouldFail first, and that advances one counter shared by all of them, so a
 * call's number depends on the whole sequence and not on its kind. When the fault is due, the
 * negated errno is returned and the inner file system is left untouched, except in Close, which
 * forwards either way.
 */
#include "support/fault_injecting_file_system.h"

namespace taglis {

// Counting comes before the comparison, so the first call is number 1 and failAt_ 0 is free to
// mean no fault. Because the test is for equality, a fault happens once: with failAt_ 3, call 3
// fails and call 4 goes through. FailAt does not reset the count, so a later fault needs a number
// above calls_.
bool FaultInjectingFileSystem::ShouldFail() {
  ++calls_;
  if (failAt_ == 0 || calls_ != failAt_) return false;
  fired_ = true;
  return true;
}

int FaultInjectingFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  if (ShouldFail()) return -error_;
  return inner_.Open(path, flags, mode);
}

ssize_t FaultInjectingFileSystem::Read(int fd, void* buffer, std::size_t count) {
  if (ShouldFail()) return -error_;
  return inner_.Read(fd, buffer, count);
}

ssize_t FaultInjectingFileSystem::Write(int fd, const void* buffer, std::size_t count) {
  if (ShouldFail()) return -error_;
  return inner_.Write(fd, buffer, count);
}

off_t FaultInjectingFileSystem::Seek(int fd, off_t offset, int whence) {
  if (ShouldFail()) return -error_;
  return inner_.Seek(fd, offset, whence);
}

int FaultInjectingFileSystem::Truncate(int fd, off_t length) {
  if (ShouldFail()) return -error_;
  return inner_.Truncate(fd, length);
}

int FaultInjectingFileSystem::Sync(int fd) {
  if (ShouldFail()) return -error_;
  return inner_.Sync(fd);
}

int FaultInjectingFileSystem::Close(int fd) {
  // A failing close still releases the descriptor, as on Linux, so that a
  // sweep over every call leaks nothing.
  bool fail = ShouldFail();
  // When the fault fires, this result is dropped, so the injected error hides even an -EBADF from
  // the inner close.
  int result = inner_.Close(fd);
  return fail ? -error_ : result;
}

int FaultInjectingFileSystem::Lock(int fd) {
  if (ShouldFail()) return -error_;
  return inner_.Lock(fd);
}

int FaultInjectingFileSystem::Stat(const std::string& path, struct stat* out) {
  if (ShouldFail()) return -error_;
  return inner_.Stat(path, out);
}

int FaultInjectingFileSystem::Lstat(const std::string& path, struct stat* out) {
  if (ShouldFail()) return -error_;
  return inner_.Lstat(path, out);
}

int FaultInjectingFileSystem::ReadLink(const std::string& path, std::string* target) {
  if (ShouldFail()) return -error_;
  return inner_.ReadLink(path, target);
}

int FaultInjectingFileSystem::Fstat(int fd, struct stat* out) {
  if (ShouldFail()) return -error_;
  return inner_.Fstat(fd, out);
}

int FaultInjectingFileSystem::Unlink(const std::string& path) {
  if (ShouldFail()) return -error_;
  return inner_.Unlink(path);
}

int FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  if (ShouldFail()) return -error_;
  return inner_.Rename(from, to);
}

int FaultInjectingFileSystem::SetTimes(int fd, const struct timespec times[2]) {
  if (ShouldFail()) return -error_;
  return inner_.SetTimes(fd, times);
}

int FaultInjectingFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (ShouldFail()) return -error_;
  return inner_.RenameNoReplace(from, to);
}

int FaultInjectingFileSystem::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  if (ShouldFail()) return -error_;
  return inner_.ListDirectory(path, names);
}

int FaultInjectingFileSystem::SyncDirectory(const std::string& path) {
  if (ShouldFail()) return -error_;
  return inner_.SyncDirectory(path);
}

}  // namespace taglis
