#ifndef TAGLIS_CHECK_LISTING_CHECK_H_
#define TAGLIS_CHECK_LISTING_CHECK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "check/board_checker.h"

namespace taglis {

// A name of the master listing and the line it is first listed on.
struct ListedName {
  long line = 0;
  std::string name;  // upper-cased, an 8.3 name
};

// A category code of the master listing's records: the line it first stands
// on, and how many records have it.
struct CodeUse {
  std::string code;
  long firstLine = 0;
  std::size_t records = 0;
};

// What the check keeps of the master listing for the checks that follow.
struct MasterFacts {
  std::vector<ListedName> names;
  std::vector<CodeUse> codes;  // in the order they first stand
};

// A listing read line by line as a run reads it, twice: first for its usual
// record, then for the lines that differ from it. Only tallies are kept, so
// a listing of any size is checked in little memory. The master listing's
// names, each with its first line, and its category codes; nothing when it
// cannot be read.
std::optional<MasterFacts> CheckListing(Checker& c, const std::string& path, FileKind kind,
                                        int maxDescriptionLength);

}  // namespace taglis

#endif  // TAGLIS_CHECK_LISTING_CHECK_H_
