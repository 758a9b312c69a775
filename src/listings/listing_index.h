#ifndef TAGLIS_LISTINGS_LISTING_INDEX_H_
#define TAGLIS_LISTINGS_LISTING_INDEX_H_

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "runtime/setup.h"
#include "runtime/text_file.h"
#include "listings/listing_lookup.h"
#include "listings/listing_store.h"

namespace taglis {

// Both listings of the board, of any length, by the key of columns 1 to 12
// (NameKey): for the uploaded-files listing the first line with each key,
// for the master listing the keys it holds.
struct ListingIndex : ListingLookup {
  std::unordered_map<std::string, ListingLine> uploadedByKey;
  std::unordered_set<std::string> masterKeys;
  // The master listing's most common length of a record line (one long
  // enough to hold a description field of the setup's width), the length
  // RBBS takes its fixed-length records to have; 0 when it has none.
  std::size_t usualMasterLength = 0;

  const ListingLine* FindUploaded(const std::string& name) const override;
  bool InMaster(const std::string& name) const override;
};

// Reads the uploaded-files listing, then the master listing, as
// LoadListings does, but with no limit on their length.
ListingIndex LoadListingIndex(TextFiles& files, const Setup& setup);

// The index's answers as free functions, as the batch run asks them.
const ListingLine* FindUploaded(const ListingIndex& index, const std::string& name);
bool InMaster(const ListingIndex& index, const std::string& name);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_LISTING_INDEX_H_
