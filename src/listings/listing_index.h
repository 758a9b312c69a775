#ifndef TAGLIS_LISTINGS_LISTING_INDEX_H_
#define TAGLIS_LISTINGS_LISTING_INDEX_H_

#include <string>
#include <unordered_map>

#include "runtime/setup.h"
#include "runtime/text_file.h"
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

// Both listings of the board, of any length, by the key of columns 1 to 12
// (NameKey): for the uploaded-files listing the first line with each key,
// for the master listing the keys it holds, each with the size and date of
// its last record (the one a run wrote last).
struct ListingIndex {
  std::unordered_map<std::string, ListingLine> uploadedByKey;
  std::unordered_map<std::string, RecordedFile> masterByKey;
  // The master listing's most common length of a record line (one long
  // enough to hold a description field of the setup's width), the length
  // RBBS takes its fixed-length records to have; 0 when it has none.
  std::size_t usualMasterLength = 0;
};

// Reads the uploaded-files listing, then the master listing, as
// LoadListings does, but with no limit on their length.
ListingIndex LoadListingIndex(TextFiles& files, const Setup& setup);

// The first uploaded line with the name's key, or none.
const ListingLine* FindUploaded(const ListingIndex& index, const std::string& name);
bool InMaster(const ListingIndex& index, const std::string& name);
// The size and date of the master listing's last record of the name, or none.
const RecordedFile* FindMaster(const ListingIndex& index, const std::string& name);
// The size and date fields of a record line, read past the name key (a size
// of 8 or more digits moves the date right).
RecordedFile RecordedFileOf(const std::string& record);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_LISTING_INDEX_H_
