/*
 * Looks at each file without following links and turns what it finds into a reason to leave it, or
 * "". Files that share one directory are looked up in a single LstatEach call; when they do not,
 * or that call fails, each path gets its own Lstat.
 */
#include "batch/standing_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace taglis {

namespace {

// The failed look-up is tested first, since facts mean nothing then. The link test comes before
// the regular-file test, which would catch a link too but name it less exactly.
std::string WhyNot(int looked, const struct stat& facts, const std::optional<FileIdentity>& recorded) {
  if (looked == -ENOENT) return "gone from its directory since the scan";
  if (looked < 0) return std::string("could not be looked at: ") + std::strerror(-looked);
  if (S_ISLNK(facts.st_mode)) return "a symbolic link, never moved";
  if (!S_ISREG(facts.st_mode)) return "no longer a regular file";
  if (recorded && IdentityOf(facts) != *recorded) return "changed since its record was made";
  return {};
}

}  // namespace

std::vector<std::string> WhyEachMayNotMove(FileSystem& fs, const std::vector<StandingFile>& files) {
  std::vector<std::string> why(files.size());
  if (files.empty()) return why;
  const std::string directory = DirectoryOf(files.front().path);
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const StandingFile& file : files) {
    // Stopping early leaves names shorter than files, which sends the check below to the
    // path-by-path look-up.
    if (DirectoryOf(file.path) != directory) break;
    names.push_back(file.path.substr(file.path.find_last_of('/') + 1));
  }
  std::vector<struct stat> facts;
  std::vector<int> results;
  if (names.size() != files.size() || fs.LstatEach(directory, names, &facts, &results) < 0) {
    facts.assign(files.size(), {});
    results.assign(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i) results[i] = fs.Lstat(files[i].path, &facts[i]);
  }
  for (std::size_t i = 0; i < files.size(); ++i) why[i] = WhyNot(results[i], facts[i], files[i].recorded);
  return why;
}

}  // namespace taglis
