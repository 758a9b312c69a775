#ifndef TAGLIS_LISTINGS_LISTING_STORE_H_
#define TAGLIS_LISTINGS_LISTING_STORE_H_

#include <memory>
#include <string>

#include "listings/listing_lookup.h"
#include "runtime/setup.h"
#include "runtime/text_file.h"

namespace taglis {

inline constexpr int kMaxListingLines = 1200;
inline constexpr int kListingLineWidth = 83;

// One stored listing line: exactly 83 bytes, cut or filled with spaces.
struct ListingLine {
  char text[kListingLineWidth];
  std::string Text() const { return std::string(text, kListingLineWidth); }
};

// Both listings of the board, reserved whole at start and never grown.
// Slots count from 1, as the rest of the program counts them.
struct ListingStore : ListingLookup {
  std::unique_ptr<ListingLine[]> uploadedLines;  // kMaxListingLines slots
  int uploadedCount = 0;
  std::unique_ptr<ListingLine[]> masterLines;    // kMaxListingLines slots
  int masterCount = 0;

  const ListingLine& Uploaded(int slot) const { return uploadedLines[slot - 1]; }
  const ListingLine& Master(int slot) const { return masterLines[slot - 1]; }

  // The tables searched in slot order, the first equal key winning.
  const ListingLine* FindUploaded(const std::string& name) const override;
  bool InMaster(const std::string& name) const override;
};

// Reserves both tables; "Out of memory" when that fails.
ListingStore CreateListingStore();
// The uploaded-files listing, then the master listing.
void LoadListings(ListingStore& store, TextFiles& files, const Setup& setup);
// Stores `line` cut or filled to 83 bytes.
ListingLine MakeListingLine(const std::string& line);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_LISTING_STORE_H_
