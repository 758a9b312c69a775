#ifndef TAGLIS_CHECK_CATEGORY_CHECK_H_
#define TAGLIS_CHECK_CATEGORY_CHECK_H_

#include <optional>
#include <string>
#include <vector>

#include "check/board_checker.h"
#include "check/listing_check.h"
#include "runtime/setup.h"

namespace taglis {

// The category codes as a run reads them (each record's second field);
// nothing when the file cannot be read.
std::optional<std::vector<std::string>> CheckCategoryFile(Checker& c, const std::string& path);

// Setup line 9 against the category file's codes.
void CheckDefaultCategory(Checker& c, const std::string& name, const Setup& setup,
                          const std::vector<std::string>& codes);

// The master listing's records whose category code the category file does
// not hold: RBBS files them under no category it knows. One note per code,
// at its first line, with the count of its records.
void CheckMasterCodes(Checker& c, const std::string& masterPath, const MasterFacts& master,
                      const std::vector<std::string>& categoryFields, const std::string& categoryPath);

}  // namespace taglis

#endif  // TAGLIS_CHECK_CATEGORY_CHECK_H_
