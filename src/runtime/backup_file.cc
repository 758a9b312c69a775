#include "runtime/backup_file.h"

// Implementation details: the new backup is written under a temporary name
// and renamed over the old one only once it is whole and on disk, so at
// every moment the directory holds a whole backup (the old one or the new
// one) and a failed run never leaves half a backup under the backup's name.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/errors.h"
#include "runtime/text_file.h"

namespace taglis {

namespace {

// The last name of a path starts after its last separator (DOS paths may
// use either).
std::size_t LastNameStart(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

std::string WithBackupExtension(const std::string& path) {
  std::size_t nameStart = LastNameStart(path);
  std::string name = path.substr(nameStart);
  bool lower = false;
  bool upper = false;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  std::size_t dot = name.find_last_of('.');
  // A name that is all dot after its first byte keeps its dot ("A." -> "A.BAK").
  std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return path.substr(0, nameStart) + base + (lower && !upper ? ".bak" : ".BAK");
}

}  // namespace

std::string BackupPathFor(const std::string& systemPath) { return WithBackupExtension(systemPath); }

void WriteBackup(FileSystem& fs, int fd, const std::string& path, const std::string& systemPath,
                 const char* site) {
  const std::string backupPath = BackupPathFor(systemPath);
  const std::string backupName = path.empty() ? std::string() : WithBackupExtension(path);
  if (backupPath == systemPath) RaiseFileFatal("File already exists", site, backupName, backupPath, EEXIST);
  const std::string temporaryPath = backupPath + ".tmp";

  auto failOn = [&](const std::string& name, const std::string& mapped, int error, int temporaryFd) {
    if (temporaryFd >= 0) fs.Close(temporaryFd);
    fs.Unlink(temporaryPath);
    fs.Seek(fd, 0, SEEK_SET);
    RaiseSystemFatal(fs, error, name, mapped, site);
  };
  auto fail = [&](int error, int temporaryFd) { failOn(backupName, backupPath, error, temporaryFd); };
  // A read of the file itself that fails is a failure on that file.
  auto failOnFile = [&](int error, int temporaryFd) { failOn(path, systemPath, error, temporaryFd); };

  // O_EXCL: a leftover temporary file of a run that died is removed first,
  // but a link planted under that name is never followed.
  int out = fs.Open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (out == -EEXIST) {
    fs.Unlink(temporaryPath);
    out = fs.Open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL, 0666);
  }
  if (out < 0) fail(-out, -1);

  if (off_t r = fs.Seek(fd, 0, SEEK_SET); r < 0) failOnFile(static_cast<int>(-r), out);
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    ssize_t n = fs.Read(fd, chunk.data(), chunk.size());
    if (n < 0) failOnFile(static_cast<int>(-n), out);
    if (n == 0) break;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n)) {
      ssize_t w = fs.Write(out, chunk.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0) fail(static_cast<int>(-w), out);
      if (w == 0) fail(ENOSPC, out);
      done += static_cast<std::size_t>(w);
    }
  }
  if (int r = fs.Sync(out); r < 0) fail(-r, out);
  if (int r = fs.Close(out); r < 0) fail(-r, -1);
  if (int r = fs.Rename(temporaryPath, backupPath); r < 0) fail(-r, -1);
  std::size_t nameStart = LastNameStart(backupPath);
  std::string directory = nameStart == 0 ? "." : backupPath.substr(0, nameStart > 1 ? nameStart - 1 : 1);
  int synced = fs.SyncDirectory(directory);
  if (synced < 0 && synced != -EINVAL && synced != -ENOTSUP) fail(-synced, -1);
  if (off_t r = fs.Seek(fd, 0, SEEK_SET); r < 0)
    RaiseSystemFatal(fs, static_cast<int>(-r), path, systemPath, site);
}

}  // namespace taglis
