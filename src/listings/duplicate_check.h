#ifndef TAGLIS_LISTINGS_DUPLICATE_CHECK_H_
#define TAGLIS_LISTINGS_DUPLICATE_CHECK_H_

#include <cstdint>
#include <string>

#include "runtime/console.h"
#include "listings/listing_lookup.h"
#include "listings/listing_store.h"

namespace taglis {

struct DuplicateOutcome {
  enum class Kind { GoToDescription, UseListedDescription, SkipFile };
  Kind kind = Kind::GoToDescription;
  std::string description;  // with UseListedDescription
};

// The description field of a listed line as "P" takes it over; "Illegal
// function call" for a negative maximum length.
std::string ListedDescription(const ListingLine& line, std::int16_t maxDescriptionLength);

// The questions about a name the listings hold: the uploaded-files listing
// first, and only when it lacks the name the master listing.
DuplicateOutcome CheckDuplicates(Console& console, const std::string& name, const ListingLookup& listings,
                                 std::int16_t maxDescriptionLength);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_DUPLICATE_CHECK_H_
