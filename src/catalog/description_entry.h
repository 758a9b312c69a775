#ifndef TAGLIS_CATALOG_DESCRIPTION_ENTRY_H_
#define TAGLIS_CATALOG_DESCRIPTION_ENTRY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_facts.h"
#include "runtime/console.h"
#include "runtime/setup.h"
#include "platform/file_system.h"

namespace taglis {

// What the file's own archive description (--diz) brings to the screen:
// its lines (or why it has none), shown above the ruler, and the answer's
// start. Empty: the screen as without it.
struct DescriptionOffer {
  std::vector<std::string> lines;  // up to 6, shown in rows 6 to 11 from column 6
  std::string typed;               // the derived description, already typed
};

std::string DescriptionRuler(std::int16_t maxDescriptionLength);
std::string EnterDescription(Console& console, const FileFacts& facts, const Setup& setup,
                             const DescriptionOffer& offer = {});
// The offer of the file at `systemPath`: its description; or, when it gives
// none, why, in the rows of the archive's lines, with nothing typed.
DescriptionOffer ArchiveOffer(FileSystem& fs, const std::string& systemPath, const Setup& setup);
// "No description: REASON" over as many of those rows as it takes, broken
// at blanks.
DescriptionOffer NoDescriptionOffer(const std::string& reason);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_DESCRIPTION_ENTRY_H_
