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
  struct SizeGroup {
    std::vector<std::size_t> places;  // in `files`
    bool hashed = false;              // every member hashed and in byHash
    std::unordered_multimap<std::uint64_t, std::size_t> byHash;
  };
  std::vector<Known> files;
  std::unordered_map<std::uint64_t, SizeGroup> bySize;
};

// Every regular file of the mapped directory `systemPath`, shown as
// `shownDirectory` + its name; 0 or -errno.
int AddDirectoryFiles(ContentIndex& index, FileSystem& fs, const std::string& systemPath,
                      const std::string& shownDirectory);
// `hash` when FindSameContent gave it for this file (it saves a read).
void AddKnownFile(ContentIndex& index, std::uint64_t size, const std::string& path, const std::string& shown,
                  std::optional<std::uint64_t> hash = std::nullopt);

// The known file whose bytes equal those of the file at `path` (of `size`
// bytes), or none: the same size, then the same hash, then the same bytes
// compared. 0 or the -errno of a failing read (a known file gone since is
// passed over).
// `*hash` is the file's hash when it was read (another of its size is known);
// `*failedPath`, when given, the mapped path of the file whose read failed.
int FindSameContent(ContentIndex& index, FileSystem& fs, const std::string& path, std::uint64_t size,
                    std::optional<std::string>* sameAs, std::optional<std::uint64_t>* hash,
                    std::string* failedPath = nullptr);

// The groups of identical files among the known ones, each in the order
// they were added, the groups by their first member.
int IdenticalGroups(ContentIndex& index, FileSystem& fs, std::vector<std::vector<std::string>>* groups);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_SAME_CONTENT_H_
