#ifndef TAGLIS_LISTINGS_DUPLICATE_CHECK_H_
#define TAGLIS_LISTINGS_DUPLICATE_CHECK_H_

#include <cstdint>
#include <string>

#include "driver/console.h"
#include "listings/listing_store.h"

namespace taglis {

struct DuplicateOutcome {
  enum class Kind { GoToDescription, UseListedDescription, SkipFile };
  Kind kind = Kind::GoToDescription;
  std::string description;  // with UseListedDescription
};

DuplicateOutcome CheckDuplicates(Console& console, const std::string& name, const ListingStore& store,
                                 std::int16_t maxDescriptionLength);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_DUPLICATE_CHECK_H_
