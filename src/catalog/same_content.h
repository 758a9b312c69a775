#ifndef TAGLIS_CATALOG_SAME_CONTENT_H_
#define TAGLIS_CATALOG_SAME_CONTENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace taglis {

// The most file data one run reads to tell files of one size apart (holes
// are not read and do not count); past it a file is not compared.
inline constexpr std::uint64_t kSameContentReadBound = std::uint64_t{4} << 30;

// Files known by their content: the download directory's, and those a run
// catalogues, grouped by size so that only files of equal size are ever
// read; each is hashed at most once, when a file of its size comes.
struct ContentIndex {
  // A directory known files are in: its mapped path up to the name
  // ("/srv/up/"), and as a report names it ("C:\\UP\\").
  struct Directory {
    std::string pathPrefix;
    std::string shown;
  };
  struct Known {
    std::size_t directory;  // in `directories`
    std::string name;
    std::optional<std::uint64_t> hash = std::nullopt;
  };
  struct SizeGroup {
    std::size_t first;                   // in `files`, the first of this size
    std::vector<std::size_t> more = {};  // the others in the order they came (most sizes have none)
    bool hashed = false;                 // every member hashed and in byHash
    // Made when a file of this size is first looked for (most never are).
    std::unique_ptr<std::unordered_multimap<std::uint64_t, std::size_t>> byHash = nullptr;
  };
  std::vector<Directory> directories;
  std::vector<Known> files;
  std::unordered_map<std::uint64_t, SizeGroup> bySize;
};

// The mapped path and the report's name of a known file.
std::string PathOf(const ContentIndex& index, const ContentIndex::Known& known);
std::string ShownNameOf(const ContentIndex& index, const ContentIndex::Known& known);

// Every regular file of the mapped directory `systemPath`, shown as
// `shownDirectory` + its name; 0 or -errno.
int AddDirectoryFiles(ContentIndex& index, FileSystem& fs, const std::string& systemPath,
                      const std::string& shownDirectory);
// The same for the entry names `names` that a listing of it gave.
int AddListedFiles(ContentIndex& index, FileSystem& fs, const std::string& systemPath,
                   const std::string& shownDirectory, std::vector<std::string> names);
// The file of `size` bytes at the mapped path `path`, shown as
// `shownDirectory` + its name; `hash` when FindSameContent gave it for this
// file (it saves a read). Its place in `files`.
std::size_t AddKnownFile(ContentIndex& index, std::uint64_t size, std::string_view path,
                         std::string_view shownDirectory, std::optional<std::uint64_t> hash = std::nullopt);
// The known file at `place` now stands at the mapped path `path`, shown as
// `shownDirectory` + its name.
void MoveKnownFile(ContentIndex& index, std::size_t place, std::string_view path, std::string_view shownDirectory);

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
