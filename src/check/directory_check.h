#ifndef TAGLIS_CHECK_DIRECTORY_CHECK_H_
#define TAGLIS_CHECK_DIRECTORY_CHECK_H_

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "check/board_checker.h"
#include "check/listing_check.h"

namespace taglis {

// The upper-cased names the directory holds; nothing when it cannot be
// listed.
std::optional<std::unordered_set<std::string>> CheckScanDirectory(Checker& c, const std::string& directory,
                                                                  const std::string& extension);

// A note for each file the master listing names that the download
// directory (its upper-cased names `present`) no longer holds.
void CheckListedFilesPresent(Checker& c, const std::string& masterPath, const std::vector<ListedName>& listed,
                             const std::string& downloadDirectory, const std::unordered_set<std::string>& present);

// A note for each group of files of the download directory that hold the
// same bytes (an upload that came twice under two names): sizes first, so
// only files of one size are read.
void CheckIdenticalDownloads(Checker& c, const std::string& directory);

}  // namespace taglis

#endif  // TAGLIS_CHECK_DIRECTORY_CHECK_H_
