#include "batch/folder_checks.h"

#include <sys/stat.h>

#include <optional>

#include "board/run_log.h"
#include "platform/dos_path.h"
#include "platform/file_identity.h"
#include "platform/plain_text.h"

namespace taglis {

namespace {

// What a folder name leads to, links followed; none when nothing is there
// (the run's own checks name a missing scan or download directory).
std::optional<struct stat> FolderAt(TextFiles& files, const std::string& dosPath) {
  std::string systemPath = MapDosPath(dosPath, *files.fs, files.env);
  if (systemPath.empty()) systemPath.push_back('.');
  struct stat facts {};
  if (files.fs->Stat(systemPath, &facts) < 0) return std::nullopt;
  return facts;
}

bool OneFolder(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
  return a && b && SameFile(*a, *b);
}

[[noreturn]] void Refuse(const std::string& why) { throw LogRefused{WithControlBytesVisible("taglis: " + why)}; }

}  // namespace

void RefuseFoldersThatAreOne(TextFiles& files, const Setup& setup, const Options& options) {
  if (!options.move && !options.reject) return;
  const std::optional<struct stat> upload = FolderAt(files, setup.uploadDirectory);
  const std::optional<struct stat> download = FolderAt(files, setup.downloadDirectory);
  if (options.move && OneFolder(upload, download))
    Refuse("--move: the upload directory " + setup.uploadDirectory + " is the download directory " +
           setup.downloadDirectory + " (one folder): each upload would be moved onto itself");
  if (!options.reject) return;
  const std::string& given = *options.reject;
  const std::optional<struct stat> reject = FolderAt(files, given);
  if (!reject) Refuse("--reject=" + given + ": no such folder");
  if (!S_ISDIR(reject->st_mode)) Refuse("--reject=" + given + ": not a folder");
  if (OneFolder(reject, upload))
    Refuse("--reject=" + given + ": that folder is the upload directory " + setup.uploadDirectory);
  if (OneFolder(reject, download))
    Refuse("--reject=" + given + ": that folder is the download directory " + setup.downloadDirectory);
}

}  // namespace taglis
