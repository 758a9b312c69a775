#ifndef TAGLIS_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_
#define TAGLIS_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace taglis {

// Wraps another file system and makes the k-th call (counting from 1, every
// method counts) fail with a chosen errno. With failAt 0 nothing fails and the
// wrapper only counts. A failed Close still closes the descriptor, as close()
// does on Linux.
class FaultInjectingFileSystem : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& inner) : inner_(inner) {}
  void FailAt(long call, int error) {
    failAt_ = call;
    error_ = error;
  }
  long calls() const { return calls_; }
  bool fired() const { return fired_; }

  int Open(const std::string& path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, std::size_t count) override;
  ssize_t Write(int fd, const void* buffer, std::size_t count) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int Truncate(int fd, off_t length) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Lock(int fd) override;
  int Stat(const std::string& path, struct stat* out) override;
  int Lstat(const std::string& path, struct stat* out) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int Fstat(int fd, struct stat* out) override;
  int SetTimes(int fd, const struct timespec times[2]) override;
  int Unlink(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  int ListDirectory(const std::string& path, std::vector<std::string>* names) override;
  int SyncDirectory(const std::string& path) override;

 private:
  bool ShouldFail();
  FileSystem& inner_;
  long calls_ = 0;
  long failAt_ = 0;
  int error_ = 0;
  bool fired_ = false;
};

}  // namespace taglis

#endif  // TAGLIS_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_
