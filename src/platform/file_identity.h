#ifndef TAGLIS_PLATFORM_FILE_IDENTITY_H_
#define TAGLIS_PLATFORM_FILE_IDENTITY_H_

#include <sys/stat.h>

#include <cstdint>

namespace taglis {

// Which file a name leads to, whatever name or link reached it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// Which file stands at a name, and in what state: a file replaced (another
// inode), grown or rewritten (size, time) since it was looked at differs.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& facts) {
  return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino),
          facts.st_size < 0 ? 0 : static_cast<std::uint64_t>(facts.st_size), facts.st_mtim.tv_sec,
          facts.st_mtim.tv_nsec};
}

// Whether two facts name one file (device and inode), whatever names lead to it.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_FILE_IDENTITY_H_
