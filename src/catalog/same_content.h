#ifndef TAGLIS_CATALOG_SAME_CONTENT_H_
#define TAGLIS_CATALOG_SAME_CONTENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace taglis {

// Files known by their content: the download directory's, and those a run
// catalogues, grouped by size so that only files of equal size are ever
// read; each is hashed at most once, when a file of its size comes.
struct ContentIndex {
  struct Known {
    std::string path;   // mapped, where its bytes are read
    std::string shown;  // as a report names it
    std::optional<std::uint64_t> hash = std::nullopt;
  };
  std::vector<Known> files;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> bySize;  // places in `files`
};

// Every regular file of the mapped directory `systemPath`, shown as
// `shownDirectory` + its name; 0 or -errno.
int AddDirectoryFiles(ContentIndex& index, FileSystem& fs, const std::string& systemPath,
                      const std::string& shownDirectory);
void AddKnownFile(ContentIndex& index, std::uint64_t size, const std::string& path, const std::string& shown);

// The known file whose bytes equal those of the file at `path` (of `size`
// bytes), or none: the same size, then the same hash, then the same bytes
// compared. 0 or the -errno of a failing read (a known file gone since is
// passed over).
int FindSameContent(ContentIndex& index, FileSystem& fs, const std::string& path, std::uint64_t size,
                    std::optional<std::string>* sameAs);

// The groups of identical files among the known ones, each in the order
// they were added, the groups by their first member.
int IdenticalGroups(ContentIndex& index, FileSystem& fs, std::vector<std::vector<std::string>>* groups);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_SAME_CONTENT_H_
