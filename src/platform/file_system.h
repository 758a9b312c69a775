#ifndef TAGLIS_PLATFORM_FILE_SYSTEM_H_
#define TAGLIS_PLATFORM_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace taglis {

// Every system call the program makes on files and directories goes through
// this interface, so that tests can run on a fake or make any one call fail.
// Calls return what the system call returns, except that failures return
// -errno instead of -1 (so no errno global is involved).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;  // fd or -errno
  virtual ssize_t Read(int fd, void* buffer, std::size_t count) = 0;
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count) = 0;
  virtual off_t Seek(int fd, off_t offset, int whence) = 0;
  virtual int Truncate(int fd, off_t length) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Lock(int fd) = 0;                                      // flock(LOCK_EX | LOCK_NB)
  virtual int Stat(const std::string& path, struct stat* out) = 0;   // follows links
  virtual int Lstat(const std::string& path, struct stat* out) = 0;  // does not
  virtual int ReadLink(const std::string& path, std::string* target) = 0;  // readlink(2)
  virtual int Fstat(int fd, struct stat* out) = 0;
  virtual int SetTimes(int fd, const struct timespec times[2]) = 0;  // futimens(2)
  virtual int Unlink(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;  // rename(2)
  // rename(2) that never replaces: -EEXIST when `to` is there, -EXDEV when
  // the two are on different file systems.
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // The entry names of a directory in the order the system lists them,
  // without "." and "..".
  virtual int ListDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  // fsync of a directory, so that a new entry in it is durable.
  virtual int SyncDirectory(const std::string& path) = 0;
  // Stat (links followed) of each of `names` in the directory `directory`:
  // results[i] is 0 or -errno for names[i]; -errno when the directory itself
  // cannot be opened. By default one Stat per name.
  virtual int StatEach(const std::string& directory, const std::vector<std::string>& names,
                       std::vector<struct stat>* facts, std::vector<int>* results);
  // The same without following links (Lstat): by default one Lstat per name.
  virtual int LstatEach(const std::string& directory, const std::vector<std::string>& names,
                        std::vector<struct stat>* facts, std::vector<int>* results);
  // RenameNoReplace of each of `names` from the directory `fromDirectory`
  // into `toDirectory` under the same name, in order, past a name taken
  // (-EEXIST) and up to the first other failure: results[i] is 0 or -errno
  // for names[i], for each tried (results->size() says how many); -errno
  // when a directory cannot be opened. By default one RenameNoReplace per
  // name.
  virtual int RenameEachNoReplace(const std::string& fromDirectory, const std::string& toDirectory,
                                  const std::vector<std::string>& names, std::vector<int>* results);
};

// `directory` + "/" + `name`, with no second "/" after a directory that
// ends in one.
inline std::string JoinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The directory part of a system path: "." for a bare name, "/" at the root.
inline std::string DirectoryOf(const std::string& systemPath) {
  std::string::size_type slash = systemPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return systemPath.substr(0, slash);
}

// Where `path` leads once the symbolic links of its last name are followed
// (at most 40, as the kernel follows them), whether or not a file is there
// yet: a relative target counts from its link's directory. A name that is
// no link is where it leads.
std::string FollowLinks(FileSystem& fs, const std::string& path);

// Whether `a` and `b` lead (links followed) to one file or directory, by
// device and inode; false when either cannot be statted.
bool LeadToOneFile(FileSystem& fs, const std::string& a, const std::string& b);

// The machine's own file system.
class RealFileSystem : public FileSystem {
 public:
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
  // fstatat on an open descriptor of the directory: one name looked up per
  // file rather than the whole path.
  int StatEach(const std::string& directory, const std::vector<std::string>& names,
               std::vector<struct stat>* facts, std::vector<int>* results) override;
  int LstatEach(const std::string& directory, const std::vector<std::string>& names,
                std::vector<struct stat>* facts, std::vector<int>* results) override;
  // renameat2 on open descriptors of the two directories, for the same
  // reason.
  int RenameEachNoReplace(const std::string& fromDirectory, const std::string& toDirectory,
                          const std::vector<std::string>& names, std::vector<int>* results) override;
};

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_FILE_SYSTEM_H_
