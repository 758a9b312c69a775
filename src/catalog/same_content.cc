#include "catalog/same_content.h"

// Implementation details: sizes come from the directory's own facts, so a
// file of a size no other has is never opened. Hashes (XXH3) group files of
// one size cheaply, but a hash is not proof: two files are called the same
// only after their bytes are compared. A known file that vanished since it
// was seen (ENOENT) is simply no match; one that cannot be read is left out
// and named, and the others are still compared. Files are read by their
// data only (file_hash), within the index's allowance.
//
// A file's device and inode come with the directory's facts, or when it is
// first opened; a known file of the identity of the file looked for is that
// file itself, reached by another name or a link, and is never compared.
//
// The index holds a file by its directory's place and its own name, and a
// size by its first file, so that a directory of files of sizes of their own
// (the usual board) costs one small entry a file: no path is joined, and no
// group list allocated, until a second file of a size comes.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

#include "platform/file_hash.h"

namespace taglis {

namespace {

// Hashes a known file unless its hash is known; learns its identity too.
DataRead HashOf(ContentIndex& index, ContentIndex::Known& known, FileSystem& fs) {
  if (known.hash) return {};
  OpenedFile file;
  if (int r = OpenFileData(fs, PathOf(index, known), &file); r < 0) return {r};
  known.identity = file.identity;
  std::uint64_t hash = 0;
  const DataRead read = HashFileData(fs, file, index.allowance, &hash);
  CloseFileData(fs, file);
  if (read.whole()) known.hash = hash;
  return read;
}

// Compares the open file `file` with a known one.
DataRead CompareWithKnown(ContentIndex& index, OpenedFile& file, const ContentIndex::Known& known, FileSystem& fs,
                          bool* same) {
  OpenedFile other;
  if (int r = OpenFileData(fs, PathOf(index, known), &other); r < 0) return {r, false, true};
  const DataRead read = CompareFileData(fs, file, other, index.allowance, same);
  CloseFileData(fs, other);
  return read;
}

// The members of a size group in the order they came.
std::vector<std::size_t> PlacesOf(const ContentIndex::SizeGroup& group) {
  std::vector<std::size_t> places = {group.first};
  places.insert(places.end(), group.more.begin(), group.more.end());
  return places;
}

// The place in `directories` of a directory, added when new (a run knows
// one or two).
std::size_t DirectoryPlace(ContentIndex& index, std::string_view pathPrefix, std::string_view shown) {
  for (std::size_t i = 0; i < index.directories.size(); ++i)
    if (index.directories[i].pathPrefix == pathPrefix && index.directories[i].shown == shown) return i;
  index.directories.push_back({std::string(pathPrefix), std::string(shown)});
  return index.directories.size() - 1;
}

// A mapped path as the directory's part (through its last '/') and the name.
std::pair<std::string_view, std::string_view> SplitAtName(std::string_view path) {
  const std::size_t name = path.find_last_of('/') + 1;  // 0 when there is none
  return {path.substr(0, name), path.substr(name)};
}

}  // namespace

std::string PathOf(const ContentIndex& index, const ContentIndex::Known& known) {
  return index.directories[known.directory].pathPrefix + known.name;
}

std::string ShownNameOf(const ContentIndex& index, const ContentIndex::Known& known) {
  return index.directories[known.directory].shown + known.name;
}

int AddDirectoryFiles(ContentIndex& index, FileSystem& fs, const std::string& systemPath,
                      const std::string& shownDirectory) {
  std::vector<std::string> names;
  if (int r = fs.ListDirectory(systemPath, &names); r < 0) return r;
  return AddListedFiles(index, fs, systemPath, shownDirectory, std::move(names));
}

int AddListedFiles(ContentIndex& index, FileSystem& fs, const std::string& systemPath,
                   const std::string& shownDirectory, std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return name.empty() || name[0] == '.'; });
  const std::size_t directory = DirectoryPlace(index, JoinPath(systemPath, ""), shownDirectory);
  index.files.reserve(index.files.size() + names.size());
  index.bySize.reserve(index.bySize.size() + names.size());
  // The names are statted a slice at a time, so the facts of a large
  // directory never stand in memory all at once.
  constexpr std::size_t kSlice = 1024;
  std::vector<std::string> slice;
  std::vector<struct stat> facts;
  std::vector<int> results;
  for (std::size_t start = 0; start < names.size(); start += kSlice) {
    const std::size_t end = std::min(names.size(), start + kSlice);
    slice.assign(std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(start)),
                 std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(end)));
    if (int r = fs.StatEach(systemPath, slice, &facts, &results); r < 0) return r;
    for (std::size_t i = 0; i < slice.size(); ++i) {
      if (results[i] == -ENOENT) continue;  // gone since the listing
      if (results[i] < 0) return results[i];
      if (!S_ISREG(facts[i].st_mode)) continue;
      const std::size_t place = index.files.size();
      index.files.push_back(
          {directory, std::move(slice[i]), std::nullopt, FileId{facts[i].st_dev, facts[i].st_ino}});
      auto [group, added] =
          index.bySize.try_emplace(static_cast<std::uint64_t>(facts[i].st_size), ContentIndex::SizeGroup{place});
      if (!added) {
        group->second.more.push_back(place);
        group->second.hashed = false;
      }
    }
  }
  return 0;
}

std::size_t AddKnownFile(ContentIndex& index, std::uint64_t size, std::string_view path,
                         std::string_view shownDirectory, ContentFacts facts) {
  const std::size_t place = index.files.size();
  const auto [directory, name] = SplitAtName(path);
  const std::optional<std::uint64_t> hash = facts.hash;
  index.files.push_back(
      {DirectoryPlace(index, directory, shownDirectory), std::string(name), hash, facts.identity});
  auto [found, added] = index.bySize.try_emplace(size, ContentIndex::SizeGroup{place});
  if (added) return place;
  ContentIndex::SizeGroup& group = found->second;
  group.more.push_back(place);
  if (!group.hashed) return place;
  if (hash) group.byHash->emplace(*hash, place);
  else group.hashed = false;  // hashed with the rest when a file of its size comes
  return place;
}

void MoveKnownFile(ContentIndex& index, std::size_t place, std::string_view path, std::string_view shownDirectory) {
  const auto [directory, name] = SplitAtName(path);
  const std::size_t at = DirectoryPlace(index, directory, shownDirectory);
  index.files[place].directory = at;
  index.files[place].name = name;
}

namespace {

// The members of `group` other than the file of `identity`; those of an
// identity not known yet are taken as others.
std::vector<std::size_t> OthersThan(const ContentIndex& index, const ContentIndex::SizeGroup& group,
                                    const FileId& identity) {
  std::vector<std::size_t> others = PlacesOf(group);
  std::erase_if(others, [&](std::size_t place) { return index.files[place].identity == identity; });
  return others;
}

// Hashes each member of `group` not hashed yet, once, into byHash; the
// members that are `file` itself take its hash unread. What could not be
// read goes into `found`.
void HashGroup(ContentIndex& index, FileSystem& fs, ContentIndex::SizeGroup& group, const OpenedFile& file,
               std::uint64_t hash, SameContent& found) {
  group.byHash = std::make_unique<std::unordered_multimap<std::uint64_t, std::size_t>>();
  bool all = true;
  for (std::size_t place : PlacesOf(group)) {
    ContentIndex::Known& known = index.files[place];
    if (known.identity == file.identity) known.hash = hash;
    const DataRead read = HashOf(index, known, fs);
    if (read.error == -ENOENT) continue;  // gone since it was seen: no match
    if (read.boundReached)
      found.notCompared = ReadBoundReachedText(index.allowance);
    else if (read.error < 0)
      found.skipped.push_back({ShownNameOf(index, known), read.error});
    if (!read.whole()) {
      all = false;  // tried again when a file of its size comes
      continue;
    }
    group.byHash->emplace(*known.hash, place);
  }
  group.hashed = all;
}

}  // namespace

std::string ReadBoundReachedText(const ReadAllowance& allowance) {
  const std::uint64_t bound = allowance.bound;
  std::string amount = std::to_string(bound) + " bytes";
  for (auto [shift, unit] : {std::pair{30, " GiB"}, std::pair{20, " MiB"}, std::pair{10, " KiB"}}) {
    if (bound == 0 || bound % (std::uint64_t{1} << shift) != 0) continue;
    amount = std::to_string(bound >> shift) + unit;
    break;
  }
  return "read bound of " + amount + " reached";
}

SameContent FindSameContent(ContentIndex& index, FileSystem& fs, const std::string& path, std::uint64_t size) {
  SameContent found;
  auto inIndex = index.bySize.find(size);
  if (inIndex == index.bySize.end()) return found;
  ContentIndex::SizeGroup& group = inIndex->second;
  OpenedFile file;
  if (int r = OpenFileData(fs, path, &file); r < 0) {
    found.error = r;
    return found;
  }
  found.facts.identity = file.identity;
  // A file whose size only it has, under its own names, is not read at all.
  if (OthersThan(index, group, file.identity).empty()) {
    CloseFileData(fs, file);
    return found;
  }
  std::uint64_t hash = 0;
  if (DataRead read = HashFileData(fs, file, index.allowance, &hash); !read.whole()) {
    if (read.boundReached) found.notCompared = ReadBoundReachedText(index.allowance);
    found.error = read.error;
    CloseFileData(fs, file);
    return found;
  }
  found.facts.hash = hash;
  // Each member is read once, the first time a file of its size comes.
  if (!group.hashed) HashGroup(index, fs, group, file, hash, found);
  auto [first, last] = group.byHash->equal_range(hash);
  for (auto it = first; it != last && !found.sameAs; ++it) {
    const ContentIndex::Known& known = index.files[it->second];
    if (known.identity == file.identity) continue;  // the file itself under another name
    bool same = false;
    const DataRead read = CompareWithKnown(index, file, known, fs, &same);
    if (read.boundReached) {
      found.notCompared = ReadBoundReachedText(index.allowance);
    } else if (read.error < 0 && !read.secondFailed) {
      found.error = read.error;
      break;
    } else if (read.error < 0) {
      if (read.error != -ENOENT) found.skipped.push_back({ShownNameOf(index, known), read.error});
    } else if (same) {
      found.sameAs = ShownNameOf(index, known);
    }
  }
  CloseFileData(fs, file);
  return found;
}

namespace {

// A read's failure as one number: the -errno, or -EFBIG past the bound.
int Failure(const DataRead& read) { return read.boundReached ? -EFBIG : read.error; }

}  // namespace

int IdenticalGroups(ContentIndex& index, FileSystem& fs, std::vector<std::vector<std::string>>* groups) {
  groups->clear();
  std::vector<std::pair<std::size_t, std::vector<std::string>>> found;  // by the first member's place
  for (auto& [size, sizeGroup] : index.bySize) {
    if (sizeGroup.more.empty()) continue;
    const std::vector<std::size_t> places = PlacesOf(sizeGroup);
    std::vector<bool> grouped(places.size(), false);
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (grouped[i]) continue;
      ContentIndex::Known& first = index.files[places[i]];
      std::vector<std::string> group = {ShownNameOf(index, first)};
      for (std::size_t j = i + 1; j < places.size(); ++j) {
        if (grouped[j]) continue;
        ContentIndex::Known& other = index.files[places[j]];
        if (int r = Failure(HashOf(index, first, fs)); r < 0) return r;
        if (int r = Failure(HashOf(index, other, fs)); r < 0) return r;
        if (*first.hash != *other.hash) continue;
        bool same = false;
        OpenedFile file;
        if (int r = OpenFileData(fs, PathOf(index, first), &file); r < 0) return r;
        const DataRead read = CompareWithKnown(index, file, other, fs, &same);
        CloseFileData(fs, file);
        if (int r = Failure(read); r < 0) return r;
        if (!same) continue;
        grouped[j] = true;
        group.push_back(ShownNameOf(index, other));
      }
      if (group.size() > 1) found.emplace_back(places[i], std::move(group));
    }
  }
  std::sort(found.begin(), found.end());
  for (auto& [place, group] : found) groups->push_back(std::move(group));
  return 0;
}

}  // namespace taglis
