#ifndef TAGLIS_LISTINGS_DUPLICATE_CHECK_H_
#define TAGLIS_LISTINGS_DUPLICATE_CHECK_H_

#include <cstdint>
#include <string>

#include "runtime/console.h"
#include "listings/listing_index.h"
#include "listings/listing_store.h"

namespace taglis {

struct DuplicateOutcome {
  enum class Kind { GoToDescription, UseListedDescription, SkipFile };
  Kind kind = Kind::GoToDescription;
  std::string description;  // with UseListedDescription
};

// The key a name is looked up by: columns 1 to 12, blank-filled.
std::string NameKey(const std::string& name);
// The description field of a listed line as "P" takes it over; "Illegal
// function call" for a negative maximum length.
std::string ListedDescription(const ListingLine& line, std::int16_t maxDescriptionLength);

DuplicateOutcome CheckDuplicates(Console& console, const std::string& name, const ListingStore& store,
                                 std::int16_t maxDescriptionLength);
// The same questions over listings of any length, looked up in their index.
DuplicateOutcome CheckDuplicates(Console& console, const std::string& name, const ListingIndex& index,
                                 std::int16_t maxDescriptionLength);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_DUPLICATE_CHECK_H_
