#ifndef TAGLIS_CATALOG_UPLOAD_DESCRIPTIONS_H_
#define TAGLIS_CATALOG_UPLOAD_DESCRIPTIONS_H_

// The descriptions an upload brings, from the sources of
// --descriptions=LIST in the sysop's order: the archive's own FILE_ID.DIZ,
// the upload directory's .TIC files, its FILES.BBS and its DESCRIPT.ION.
// The directory's files are read once a run; a name they give is only a key
// that an upload's name is looked up by, never a path.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/description_entry.h"
#include "catalog/description_sources.h"
#include "platform/file_system.h"

namespace taglis {

enum class DescriptionSource { Diz, Tic, FilesBbs, DescriptIon };

// "diz", "tic", "files.bbs", "descript.ion": the word of the option's list,
// and of the report.
std::string_view SourceWord(DescriptionSource source);
// Why "--descriptions=LIST" is refused, quoting it; "" when it is taken
// (each word known, in any letter case, and once).
std::string DescriptionListError(const std::string& list);
// The sources of a list DescriptionListError takes, in its order.
std::vector<DescriptionSource> DescriptionSourceList(const std::string& list);

// What the upload directory brings beside the uploads.
struct SideDescriptions {
  std::vector<DescriptionSource> order;
  std::map<std::string, TicRecord> tics;  // by the key of the name its "File" line gives
  DescriptionTable filesBbs;
  DescriptionTable descriptIon;
  // The side files that could not be read, each "NAME: WHY", for the
  // report to say once.
  std::vector<std::string> unreadable;
};

// The cap on one side file read (a FILES.BBS of a whole CD is a few
// hundred KiB); a larger one is not read and named unreadable.
inline constexpr std::size_t kMaxSideFileBytes = 16 * 1024 * 1024;

// Reads the mapped directory's .TIC files, FILES.BBS and DESCRIPT.ION (their
// names in any letter case) as far as `order` asks for them; 0, or the
// -errno of listing the directory.
int ReadSideDescriptions(FileSystem& fs, const std::string& directory, const std::vector<DescriptionSource>& order,
                         SideDescriptions* side);
// Whether a name (as the directory lists it) is one of the side files,
// which a run that reads them never catalogues.
bool IsSideFile(std::string_view name);

// The description of the upload at the mapped `systemPath`, listed as
// `name`, from the first source that has text for it, made into the line of
// at most `maxLength` characters; its source; the archive's lines and why
// none, for the screen.
struct SourcedDescription {
  std::optional<std::string> description;
  DescriptionSource source = DescriptionSource::Diz;
  std::vector<std::string> lines;  // the text's lines (up to 6), for the description screen
  std::string whyNone;             // when no source had text: each source's reason
};
SourcedDescription DescriptionFromSources(const SideDescriptions& side, FileSystem& fs, const std::string& systemPath,
                                          std::string_view name, int maxLength);
// The same as the description screen's offer.
DescriptionOffer SourcedOffer(const SideDescriptions& side, FileSystem& fs, const std::string& systemPath,
                              std::string_view name, int maxLength);

// The CRC-32 of the file at `systemPath`, read through `fs`; 0 or -errno.
int FileCrc32(FileSystem& fs, const std::string& systemPath, std::uint32_t* crc);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_UPLOAD_DESCRIPTIONS_H_
