#ifndef TAGLIS_LISTINGS_LISTING_LOOKUP_H_
#define TAGLIS_LISTINGS_LISTING_LOOKUP_H_

#include <string>

namespace taglis {

struct ListingLine;

// The key a name is looked up by: columns 1 to 12, blank-filled.
std::string NameKey(const std::string& name);

// What the duplicate check asks of the board's two listings, however they
// are held: in the fixed tables of 1200 lines (ListingStore) or, of any
// length, in their index (ListingIndex). Names are compared by their key,
// exactly, byte for byte.
class ListingLookup {
 public:
  virtual ~ListingLookup() = default;
  // The first uploaded-files line with the name's key, or none.
  virtual const ListingLine* FindUploaded(const std::string& name) const = 0;
  // Whether a master listing line has the name's key (a last line a killed
  // run left unended names no file).
  virtual bool InMaster(const std::string& name) const = 0;
};

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_LISTING_LOOKUP_H_
