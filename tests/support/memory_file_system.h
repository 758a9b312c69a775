#ifndef TAGLIS_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
#define TAGLIS_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace taglis {

// A file system held in memory, for tests and fuzzing: regular files and
// directories under one root, no links. Paths are split at "/"; a relative
// path starts at the root. Directories list their entries in the order they
// were made. Open knows O_RDONLY, O_WRONLY, O_RDWR, O_CREAT, O_EXCL, O_TRUNC,
// O_APPEND and O_DIRECTORY (other flags are ignored); Lock behaves like
// flock(LOCK_EX | LOCK_NB) between descriptors, released when the holder is
// closed.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Test set-up: a directory with any missing parents; a file with the given
  // bytes (its directory must exist), replaced when it exists.
  void AddDirectory(const std::string& path);
  void AddFile(const std::string& path, const std::string& bytes);
  // A file's bytes, or nothing when the path names no regular file.
  std::optional<std::string> FileContents(const std::string& path);
  int openDescriptors() const { return static_cast<int>(open_.size()); }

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
  struct Node;
  struct Descriptor {
    std::shared_ptr<Node> node;
    int accessMode = 0;  // O_RDONLY, O_WRONLY or O_RDWR
    bool append = false;
    off_t offset = 0;
  };
  // The node a path names, or -errno.
  int Find(const std::string& path, std::shared_ptr<Node>* out);
  // The directory that holds the last component of `path` and that name.
  int FindParent(const std::string& path, std::shared_ptr<Node>* parent, std::string* name);
  void FillStat(const Node& node, struct stat* out) const;

  std::shared_ptr<Node> root_;
  std::map<int, Descriptor> open_;
  int nextFd_ = 3;
  ino_t nextInode_ = 1;
};

}  // namespace taglis

#endif  // TAGLIS_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
