#include "catalog/same_content.h"

// Implementation details: sizes come from the directory's own facts, so a
// file of a size no other has is never opened. Hashes (XXH3) group files of
// one size cheaply, but a hash is not proof: two files are called the same
// only after their bytes are compared. A known file that vanished since it
// was seen (ENOENT) is simply no match.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_hash.h"
#include "platform/file_move.h"

namespace taglis {

namespace {

int HashOf(ContentIndex::Known& known, FileSystem& fs) {
  if (known.hash) return 0;
  std::uint64_t hash = 0;
  int r = HashFileBytes(fs, known.path, &hash);
  if (r == 0) known.hash = hash;
  return r;
}

}  // namespace

int AddDirectoryFiles(ContentIndex& index, FileSystem& fs, const std::string& systemPath,
                      const std::string& shownDirectory) {
  std::vector<std::string> names;
  if (int r = fs.ListDirectory(systemPath, &names); r < 0) return r;
  std::erase_if(names, [](const std::string& name) { return name.empty() || name[0] == '.'; });
  std::vector<struct stat> facts;
  std::vector<int> results;
  if (int r = fs.StatEach(systemPath, names, &facts, &results); r < 0) return r;
  index.files.reserve(index.files.size() + names.size());
  index.bySize.reserve(index.bySize.size() + names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (results[i] == -ENOENT) continue;  // gone since the listing
    if (results[i] < 0) return results[i];
    if (S_ISREG(facts[i].st_mode))
      AddKnownFile(index, static_cast<std::uint64_t>(facts[i].st_size), JoinPath(systemPath, names[i]),
                   shownDirectory + names[i]);
  }
  return 0;
}

void AddKnownFile(ContentIndex& index, std::uint64_t size, const std::string& path, const std::string& shown,
                  std::optional<std::uint64_t> hash) {
  ContentIndex::SizeGroup& group = index.bySize[size];
  const std::size_t place = index.files.size();
  group.places.push_back(place);
  index.files.push_back({path, shown, hash});
  if (!group.hashed) return;
  if (hash) group.byHash.emplace(*hash, place);
  else group.hashed = false;  // hashed with the rest when a file of its size comes
}

int FindSameContent(ContentIndex& index, FileSystem& fs, const std::string& path, std::uint64_t size,
                    std::optional<std::string>* sameAs, std::optional<std::uint64_t>* hashOut,
                    std::string* failedPath) {
  sameAs->reset();
  hashOut->reset();
  auto failed = [failedPath](int r, const std::string& on) {
    if (failedPath) *failedPath = on;
    return r;
  };
  auto found = index.bySize.find(size);
  if (found == index.bySize.end()) return 0;
  ContentIndex::SizeGroup& group = found->second;
  std::uint64_t hash = 0;
  if (int r = HashFileBytes(fs, path, &hash); r < 0) return failed(r, path);
  *hashOut = hash;
  if (!group.hashed) {
    // Each member is read once, the first time a file of its size comes.
    group.byHash.clear();
    for (std::size_t place : group.places) {
      int r = HashOf(index.files[place], fs);
      if (r == -ENOENT) continue;  // gone since it was seen: no match
      if (r < 0) return failed(r, index.files[place].path);
      group.byHash.emplace(*index.files[place].hash, place);
    }
    group.hashed = true;
  }
  auto [first, last] = group.byHash.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const ContentIndex::Known& known = index.files[it->second];
    if (known.path == path) continue;
    bool same = false;
    if (int r = CompareFileBytes(fs, path, known.path, &same); r < 0) {
      if (r == -ENOENT) continue;
      return failed(r, known.path);  // either file: the one already known is the likelier
    }
    if (same) {
      *sameAs = known.shown;
      return 0;
    }
  }
  return 0;
}

int IdenticalGroups(ContentIndex& index, FileSystem& fs, std::vector<std::vector<std::string>>* groups) {
  groups->clear();
  std::vector<std::pair<std::size_t, std::vector<std::string>>> found;  // by the first member's place
  for (auto& [size, sizeGroup] : index.bySize) {
    const std::vector<std::size_t>& places = sizeGroup.places;
    if (places.size() < 2) continue;
    std::vector<bool> grouped(places.size(), false);
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (grouped[i]) continue;
      std::vector<std::string> group = {index.files[places[i]].shown};
      for (std::size_t j = i + 1; j < places.size(); ++j) {
        if (grouped[j]) continue;
        if (int r = HashOf(index.files[places[i]], fs); r < 0) return r;
        if (int r = HashOf(index.files[places[j]], fs); r < 0) return r;
        if (*index.files[places[i]].hash != *index.files[places[j]].hash) continue;
        bool same = false;
        if (int r = CompareFileBytes(fs, index.files[places[i]].path, index.files[places[j]].path, &same); r < 0)
          return r;
        if (!same) continue;
        grouped[j] = true;
        group.push_back(index.files[places[j]].shown);
      }
      if (group.size() > 1) found.emplace_back(places[i], std::move(group));
    }
  }
  std::sort(found.begin(), found.end());
  for (auto& [place, group] : found) groups->push_back(std::move(group));
  return 0;
}

}  // namespace taglis
