#include "batch/folder_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "board/run_log.h"
#include "platform/dos_path.h"
#include "platform/file_identity.h"
#include "platform/plain_text.h"
#include "runtime/text_file.h"

namespace taglis {

namespace {

// What a folder name leads to, links followed; none when nothing is there
// (the run's own checks name a missing scan or download directory), or,
// when `failures` is set, when nothing is there only: any other failure
// ends the run (status 1), since a folder that cannot be looked at is no
// folder that is missing.
std::optional<struct stat> FolderAt(TextFiles& files, const std::string& dosPath, bool failures = false) {
  std::string systemPath = MapDosPath(dosPath, *files.fs, files.env);
  if (systemPath.empty()) systemPath.push_back('.');
  struct stat facts {};
  if (int r = files.fs->Stat(systemPath, &facts); r < 0) {
    if (failures && r != -ENOENT && r != -ENOTDIR)
      RaiseSystemFatal(*files.fs, -r, dosPath, systemPath, "RefuseFoldersThatAreOne");
    return std::nullopt;
  }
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
  const std::optional<struct stat> reject = FolderAt(files, given, true);
  if (!reject) Refuse("--reject=" + given + ": no such folder");
  if (!S_ISDIR(reject->st_mode)) Refuse("--reject=" + given + ": not a folder");
  if (OneFolder(reject, upload))
    Refuse("--reject=" + given + ": that folder is the upload directory " + setup.uploadDirectory);
  if (OneFolder(reject, download))
    Refuse("--reject=" + given + ": that folder is the download directory " + setup.downloadDirectory);
}

}  // namespace taglis
