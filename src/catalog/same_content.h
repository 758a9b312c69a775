#ifndef TAGLIS_CATALOG_SAME_CONTENT_H_
#define TAGLIS_CATALOG_SAME_CONTENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_hash.h"
#include "platform/file_system.h"

namespace taglis {

// The most file data one run reads to tell files of one size apart (holes
// are not read and do not count); past it a file is not compared.
inline constexpr std::uint64_t kSameContentReadBound = std::uint64_t{4} << 30;

// Files known by their content: the download directory's, and those a run
// catalogues, grouped by size so that only files of equal size are ever
// read; each is hashed at most once, when a file of its size comes. A file
// is known by its device and inode too, so that it is never taken for a
// copy of itself, whatever names or links lead to it.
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
    std::optional<FileId> identity = std::nullopt;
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
  // The file data read so far to compare, and the bound on it.
  ReadAllowance allowance = {kSameContentReadBound};
};

// "read bound of 4 GiB reached", for the allowance's bound.
std::string ReadBoundReachedText(const ReadAllowance& allowance);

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
// What reading a file for FindSameContent told of it, so that it is not
// read again once it is known.
struct ContentFacts {
  std::optional<std::uint64_t> hash = std::nullopt;
  std::optional<FileId> identity = std::nullopt;
};

// The file of `size` bytes at the mapped path `path`, shown as
// `shownDirectory` + its name, with what FindSameContent found of it. Its
// place in `files`.
std::size_t AddKnownFile(ContentIndex& index, std::uint64_t size, std::string_view path,
                         std::string_view shownDirectory, ContentFacts facts = {});
// The known file at `place` now stands at the mapped path `path`, shown as
// `shownDirectory` + its name.
void MoveKnownFile(ContentIndex& index, std::size_t place, std::string_view path, std::string_view shownDirectory);

// A known file of the size looked for that could not be read: its name as
// shown and the -errno.
struct SkippedPair {
  std::string with;
  int error;
};

// What FindSameContent found: the known file with the same bytes, or why
// some known files of that size were not compared with it.
struct SameContent {
  std::optional<std::string> sameAs = std::nullopt;  // as shown
  std::vector<SkippedPair> skipped = {};             // could not be read (one gone since is no match)
  std::string notCompared = {};                      // "" or ReadBoundReachedText: some were not compared
  int error = 0;  // the -errno of reading the file looked for itself: nothing compared
  ContentFacts facts = {};
};

// The known file whose bytes equal those of the file at `path` (of `size`
// bytes), or none: the same size, another file (device and inode), the
// same hash, then the same bytes compared. A known file that cannot be read
// is a skipped pair and the others are still compared; past the index's
// read bound no more file data is read.
SameContent FindSameContent(ContentIndex& index, FileSystem& fs, const std::string& path, std::uint64_t size);

// The groups of identical files among the known ones, each in the order
// they were added, the groups by their first member. 0, the -errno of a
// failing read, or -EFBIG when the read bound was reached.
int IdenticalGroups(ContentIndex& index, FileSystem& fs, std::vector<std::vector<std::string>>* groups);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_SAME_CONTENT_H_
