/*
 * Picks a short description for an uploaded file from up to four kinds of source, tried in the
 * order the option list gives. The list is checked with DescriptionListError and then turned into
 * an order by DescriptionSourceList. ReadSideDescriptions parses the directory's side files into a
 * SideDescriptions once, and DescriptionFromSources then answers from those tables for one upload
 * at a time, opening the upload itself when it comes to the Diz source. The first source with text
 * ends the search, while those that had none leave a reason behind. FileCrc32 stands apart and
 * shares no state with the rest.
 */
#include "catalog/upload_descriptions.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <set>

#include "catalog/archive_description.h"
#include "catalog/diz_text.h"
#include "platform/plain_text.h"

namespace taglis {

namespace {

// SourceOfWord tries these values alone, so a source left out here is refused as unknown even when
// SourceWord has a word for it.
constexpr std::array<DescriptionSource, 4> kSources = {DescriptionSource::Diz, DescriptionSource::Tic,
                                                       DescriptionSource::FilesBbs, DescriptionSource::DescriptIon};

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    // With no comma left the count wraps to a huge number, which substr cuts at the end of the
    // string. Empty items are kept: "diz," gives "diz" and "", and "" gives one empty item, so
    // that DescriptionListError can refuse them.
    items.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

std::optional<DescriptionSource> SourceOfWord(const std::string& word) {
  for (DescriptionSource source : kSources)
    if (UpperCase(word) == UpperCase(std::string(SourceWord(source)))) return source;
  return std::nullopt;
}

bool Wants(const std::vector<DescriptionSource>& order, DescriptionSource source) {
  for (DescriptionSource wanted : order)
    if (wanted == source) return true;
  return false;
}

bool EndsWithTic(std::string_view name) {
  // A bare ".TIC" is not taken, as at least one character must stand before the suffix.
  return name.size() > 4 && UpperCase(std::string(name.substr(name.size() - 4))) == ".TIC";
}

// A side file's bytes: a regular file, opened without following a link or
// blocking on a FIFO, of at most kMaxSideFileBytes; 0 or -errno (-EFBIG
// over the cap).
int ReadSideFile(FileSystem& fs, const std::string& path, std::string* bytes) {
  const int fd = fs.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return fd;
  struct stat facts {};
  // The checks are made on the open descriptor, so they hold for the very file that is read, even
  // if the name is replaced meanwhile.
  int result = fs.Fstat(fd, &facts);
  if (result == 0 && !S_ISREG(facts.st_mode)) result = -EINVAL;
  if (result == 0 && static_cast<std::uint64_t>(facts.st_size) > kMaxSideFileBytes) result = -EFBIG;
  // The caller reuses one string for all side files, so the last file's bytes must go first.
  bytes->clear();
  char buffer[64 * 1024];
  while (result == 0) {
    const ssize_t got = fs.Read(fd, buffer, sizeof buffer);
    if (got < 0) result = static_cast<int>(got);
    if (got <= 0) break;
    bytes->append(buffer, static_cast<std::size_t>(got));
    // Checked again while reading, since a file can grow after Fstat gave its size.
    if (bytes->size() > kMaxSideFileBytes) result = -EFBIG;
  }
  fs.Close(fd);
  return result;
}

// The fixed wording repeats the value of kMaxSideFileBytes, so the two must change together.
std::string Why(int error) { return error == -EFBIG ? "over 16 MiB" : std::string(std::strerror(-error)); }

// The description screen's lines of a source's text.
std::vector<std::string> ScreenLines(const std::string& text) { return DizDisplayLines(text); }

}  // namespace

std::string_view SourceWord(DescriptionSource source) {
  switch (source) {
    case DescriptionSource::Diz:
      return "diz";
    case DescriptionSource::Tic:
      return "tic";
    case DescriptionSource::FilesBbs:
      return "files.bbs";
    case DescriptionSource::DescriptIon:
      return "descript.ion";
  }
  return {};
}

std::string DescriptionListError(const std::string& list) {
  std::set<DescriptionSource> seen;
  for (const std::string& word : SplitList(list)) {
    if (word.empty()) return "--descriptions has an empty item: \"" + list + "\"";
    std::optional<DescriptionSource> source = SourceOfWord(word);
    if (!source)
      return "--descriptions knows diz, tic, files.bbs and descript.ion, not \"" + word + "\"";
    // The set holds sources, not spellings, so "diz,DIZ" is refused as naming diz twice.
    if (!seen.insert(*source).second) return "--descriptions names " + std::string(SourceWord(*source)) + " twice";
  }
  return {};
}

// Unknown words are dropped silently and repeats are kept, so the list has to pass
// DescriptionListError first.
std::vector<DescriptionSource> DescriptionSourceList(const std::string& list) {
  std::vector<DescriptionSource> order;
  for (const std::string& word : SplitList(list))
    if (std::optional<DescriptionSource> source = SourceOfWord(word)) order.push_back(*source);
  return order;
}

bool IsSideFile(std::string_view name) {
  const std::string upper = UpperCase(std::string(name));
  return upper == "FILES.BBS" || upper == "DESCRIPT.ION" || EndsWithTic(name);
}

int ReadSideDescriptions(FileSystem& fs, const std::string& directory, const std::vector<DescriptionSource>& order,
                         SideDescriptions* side) {
  // Stored before the early return below, because DescriptionFromSources walks side.order even
  // when Diz is the one source and the directory is never listed.
  side->order = order;
  const bool tics = Wants(order, DescriptionSource::Tic);
  const bool filesBbs = Wants(order, DescriptionSource::FilesBbs);
  const bool descriptIon = Wants(order, DescriptionSource::DescriptIon);
  if (!tics && !filesBbs && !descriptIon) return 0;
  std::vector<std::string> names;
  if (int listed = fs.ListDirectory(directory, &names); listed < 0) return listed;
  std::string bytes;
  for (const std::string& name : names) {
    const std::string upper = UpperCase(name);
    const bool isTic = tics && EndsWithTic(name);
    const bool isFilesBbs = filesBbs && upper == "FILES.BBS";
    const bool isDescriptIon = descriptIon && upper == "DESCRIPT.ION";
    if (!isTic && !isFilesBbs && !isDescriptIon) continue;
    // A side file that fails is noted and passed over; the call still returns 0 and the other
    // files count.
    if (int read = ReadSideFile(fs, JoinPath(directory, name), &bytes); read < 0) {
      side->unreadable.push_back(name + ": " + Why(read));
      continue;
    }
    if (isTic) {
      // The first .TIC of a file counts, in the directory's order.
      if (std::optional<TicRecord> tic = ParseTic(bytes)) side->tics.emplace(tic->fileName, std::move(*tic));
    } else if (isFilesBbs) {
      // Assignment replaces the whole table: where a directory lists both "FILES.BBS" and
      // "files.bbs", the later one listed is kept.
      side->filesBbs = ParseFilesBbs(bytes);
    } else {
      side->descriptIon = ParseDescriptIon(bytes);
    }
  }
  return 0;
}

SourcedDescription DescriptionFromSources(const SideDescriptions& side, FileSystem& fs, const std::string& systemPath,
                                          std::string_view name, int maxLength) {
  SourcedDescription found;
  const std::string key = DescriptionKey(name);
  auto fromText = [&](DescriptionSource source, const std::string& text) {
    found.description = DescriptionFromText(text, maxLength, name);
    found.source = source;
    found.lines = ScreenLines(text);
  };
  // Joins the reasons in the order tried, as in "no FILE_ID.DIZ; not in FILES.BBS". They stay when
  // a later source succeeds, so callers must test description, not whyNone.
  auto because = [&](const std::string& why) {
    if (!found.whyNone.empty()) found.whyNone += "; ";
    found.whyNone += why;
  };
  for (DescriptionSource source : side.order) {
    switch (source) {
      case DescriptionSource::Diz: {
        // Reads the upload on every call, unlike the table lookups below; a source placed earlier
        // in the order that has text spares this read.
        ArchiveDescription archive = ReadArchiveDescription(fs, systemPath, maxLength);
        if (archive.description) {
          found.description = std::move(archive.description);
          found.source = source;
          found.lines = std::move(archive.lines);
          return found;
        }
        because(archive.reason.empty() ? "no FILE_ID.DIZ" : archive.reason);
        break;
      }
      case DescriptionSource::Tic:
        // An empty key matches nothing, whatever the table holds, and a .TIC without a description
        // counts as none, so the next source is tried.
        if (auto tic = side.tics.find(key); !key.empty() && tic != side.tics.end() &&
                                            !tic->second.description.empty()) {
          fromText(source, tic->second.description);
          return found;
        }
        because("no .TIC");
        break;
      case DescriptionSource::FilesBbs:
        if (auto entry = side.filesBbs.find(key); !key.empty() && entry != side.filesBbs.end()) {
          fromText(source, entry->second);
          return found;
        }
        because("not in FILES.BBS");
        break;
      case DescriptionSource::DescriptIon:
        if (auto entry = side.descriptIon.find(key); !key.empty() && entry != side.descriptIon.end()) {
          fromText(source, entry->second);
          return found;
        }
        because("not in DESCRIPT.ION");
        break;
    }
    // A source's text may make no line (art alone): the next one asks.
    if (found.description && found.description->empty()) found.description.reset();
  }
  return found;
}

DescriptionOffer SourcedOffer(const SideDescriptions& side, FileSystem& fs, const std::string& systemPath,
                              std::string_view name, int maxLength) {
  SourcedDescription found = DescriptionFromSources(side, fs, systemPath, name, maxLength);
  if (!found.description) return NoDescriptionOffer(found.whyNone);
  return DescriptionOffer{found.lines, *found.description};
}

int FileCrc32(FileSystem& fs, const std::string& systemPath, std::uint32_t* crc) {
  const int fd = fs.Open(systemPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return fd;
  std::uint32_t value = 0;
  char buffer[64 * 1024];
  int result = 0;
  for (;;) {
    const ssize_t got = fs.Read(fd, buffer, sizeof buffer);
    if (got < 0) result = static_cast<int>(got);
    if (got <= 0) break;
    // The value so far is passed back in, which makes the blocks count as one run of bytes. An
    // empty file gives 0.
    value = Crc32(std::string_view(buffer, static_cast<std::size_t>(got)), value);
  }
  fs.Close(fd);
  // On a failed read *crc is left as it was, so it means something only when 0 is returned.
  if (result == 0) *crc = value;
  return result;
}

}  // namespace taglis
