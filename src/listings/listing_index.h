#ifndef TAGLIS_LISTINGS_LISTING_INDEX_H_
#define TAGLIS_LISTINGS_LISTING_INDEX_H_

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "runtime/setup.h"
#include "runtime/text_file.h"
#include "listings/listing_lookup.h"
#include "listings/listing_store.h"

namespace taglis {

// The size and date fields of a master record as its line holds them
// ("1234" or "%12345678", "01-01-90"), blanks cut: what the file of the
// record was.
struct RecordedFile {
  std::string size;
  std::string date;
  bool operator==(const RecordedFile&) const = default;
};

// The bytes of a master record after its name key, as far as its size and
// date reach (an 8-digit or longer size moves the date right): kept as they
// stand, read only when asked (RecordedFileOf), so loading a listing parses
// nothing more.
struct RecordTail {
  static constexpr std::size_t kWidth = 32;
  char text[kWidth];
  std::size_t length = 0;
};

// Both listings of the board, of any length, by the key of columns 1 to 12
// (NameKey): for the uploaded-files listing the first line with each key,
// for the master listing the keys it holds, and when asked for each the
// size and date of its last record (the one a run wrote last).
struct ListingIndex : ListingLookup {
  std::unordered_map<std::string, ListingLine> uploadedByKey;
  std::unordered_set<std::string> masterKeys;
  std::unordered_map<std::string, RecordTail> masterTails;  // only with `keepRecordTails`
  // The master listing's most common length of a record line (one long
  // enough to hold a description field of the setup's width), the length
  // RBBS takes its fixed-length records to have; 0 when it has none.
  std::size_t usualMasterLength = 0;

  const ListingLine* FindUploaded(const std::string& name) const override;
  bool InMaster(const std::string& name) const override;
};

// Reads the uploaded-files listing, then the master listing, as
// LoadListings does, but with no limit on their length; the master records'
// sizes and dates only with `keepRecordTails` (a run that moves files asks
// them; the others pay nothing for them).
ListingIndex LoadListingIndex(TextFiles& files, const Setup& setup, bool keepRecordTails = false);

// The index's answers as free functions, as the batch run asks them.
const ListingLine* FindUploaded(const ListingIndex& index, const std::string& name);
bool InMaster(const ListingIndex& index, const std::string& name);
// The size and date of the master listing's last record of the name, or none
// (also when the index was loaded without them).
std::optional<RecordedFile> FindMaster(const ListingIndex& index, const std::string& name);
// The size and date fields of a record line, read past the name key (a size
// of 8 or more digits moves the date right).
RecordedFile RecordedFileOf(const std::string& record);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_LISTING_INDEX_H_
