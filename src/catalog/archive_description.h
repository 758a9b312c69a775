#ifndef TAGLIS_CATALOG_ARCHIVE_DESCRIPTION_H_
#define TAGLIS_CATALOG_ARCHIVE_DESCRIPTION_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/archive_tools.h"
#include "platform/child_process.h"
#include "platform/file_system.h"

namespace taglis {

// Caps on what one archive may cost: the member's bytes held in memory, the
// entries looked at. A member that declares more than the cap is refused
// before any of it is read; one that turns out longer is refused too.
inline constexpr std::size_t kMaxDescriptionMemberBytes = 64 * 1024;
inline constexpr long kMaxArchiveEntriesLookedAt = 10000;

// What the archive says about itself: its FILE_ID.DIZ (or DESC.SDI), and the
// description derived from it; or, when there is none, why.
struct ArchiveDescription {
  std::optional<std::string> description;  // derived; at most the maximum length, no byte below 0x20
  std::vector<std::string> lines;          // the member's cleaned lines for the screen (up to 6)
  std::string memberName;                  // the member read, as the archive names it
  std::string memberBytes;                 // its raw bytes
  std::string reason;                      // why there is no description ("" when there is one)
};

// How an archive is read: the bounds of the child that reads it (and of
// each tool), and where the formats' own tools are, for what libarchive
// cannot read (ARC, ARJ, and ZIP and LZH members of the old methods) or,
// for 7z, test.
struct ArchiveReading {
  ChildLimits limits;
  ArchiveTools tools;
};

// Reads the description of the file at `systemPath` (a mapped Linux path),
// opened read-only through `fs`; nothing is written anywhere. Every failure
// (not an archive, damaged, truncated, encrypted, a compression method
// libarchive lacks, over a cap, over the reader's bounds: "archive too
// large to read: ...") gives no description and a reason such as
// "no FILE_ID.DIZ" or "archive not readable: ..."; it throws only
// StopSignal, when a stop signal comes while a child reads.
ArchiveDescription ReadArchiveDescription(FileSystem& fs, const std::string& systemPath, int maxLength,
                                          const ArchiveReading& reading = {});

// The same over archive bytes already in memory, in the run itself, with
// only the member and entry caps; the archive named `archiveName` (a DIZ
// line that is only that is a label).
ArchiveDescription ReadArchiveDescriptionFromBytes(std::string_view archive, int maxLength,
                                                   std::string_view archiveName = {});

}  // namespace taglis

#endif  // TAGLIS_CATALOG_ARCHIVE_DESCRIPTION_H_
