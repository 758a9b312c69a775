#ifndef TAGLIS_TESTS_SUPPORT_FORWARDING_FILE_SYSTEM_H_
#define TAGLIS_TESTS_SUPPORT_FORWARDING_FILE_SYSTEM_H_

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace taglis {

// One call on its way through a wrapper, as BeforeCall sees it.
struct FileCall {
  enum class Kind {
    Open, Read, Write, Seek, Truncate, Sync, Close, Lock, Stat, Lstat, ReadLink, Fstat, SetTimes, Unlink, Rename,
    RenameNoReplace, ListDirectory, SyncDirectory,
  };
  Kind kind;
  const std::string* path = nullptr;  // a call by path: the path (Rename's: the one renamed)
  int fd = -1;                        // a call by descriptor: the descriptor
  int flags = 0;                      // Open's flags
};

// The base of the test doubles that wrap another file system: every call
// goes to `inner` as it is, after BeforeCall has seen it. A wrapper
// overrides BeforeCall to count, log or fail calls (a negative errno fails
// the call without passing it on) and only those calls whose bytes or
// results it changes. A failed Close still closes the descriptor below, as
// close() does on Linux, so that a sweep over every call leaks nothing.
// StatEach and RenameEachNoReplace stay FileSystem's, one call per name, so
// a wrapper sees each.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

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

 protected:
  // 0 to pass the call on, or a negative errno to fail it here.
  virtual int BeforeCall(const FileCall&) { return 0; }
  FileSystem& inner() { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace taglis

#endif  // TAGLIS_TESTS_SUPPORT_FORWARDING_FILE_SYSTEM_H_
