#include "listings/listing_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "listings/listing_record.h"
#include "runtime/errors.h"

namespace taglis {

// Implementation details: both tables are reserved whole when the program
// starts and never grow, so a board whose listings outgrow them learns it at
// once ("Subscript out of range" when the 1201st line arrives) rather than
// having lines dropped without notice.

namespace {

// Closes the listing however its loading ends; a failure while closing a
// file that was only read is of no interest on the way out.
struct ClosesOnExit {
  TextFiles& files;
  TextFile& file;
  ~ClosesOnExit() {
    try {
      CloseFile(files, file);
    } catch (const FatalError&) {
    }
  }
};

void LoadListing(TextFiles& files, const std::string& path, ListingLine* lines, int& count) {
  count = 0;
  TextFile file = OpenForReading(files, path);
  ClosesOnExit closer{files, file};
  int slot = 1;
  while (!AtEnd(files, file)) {
    std::string line = ReadLine(files, file);
    if (slot > kMaxListingLines) {
      FatalError tooLong{"Subscript out of range", "LoadListings.StoreLine", path, SystemPathOf(files, file), 0};
      tooLong.kind = FailureKind::ListingTooLong;
      throw tooLong;
    }
    lines[slot - 1] = MakeListingLine(line);
    count = slot;
    ++slot;
  }
  CloseFile(files, file);
}

// The first slot whose key equals `key`, or 0.
int FindKey(const std::string& key, const ListingLine* lines, int count) {
  for (int slot = 1; slot <= count; ++slot)
    if (std::memcmp(lines[slot - 1].text, key.data(), kRecordNameWidth) == 0) return slot;
  return 0;
}

}  // namespace

const ListingLine* ListingStore::FindUploaded(const std::string& name) const {
  const int slot = FindKey(NameKey(name), uploadedLines.get(), uploadedCount);
  return slot == 0 ? nullptr : &Uploaded(slot);
}

bool ListingStore::InMaster(const std::string& name) const {
  return FindKey(NameKey(name), masterLines.get(), masterCount) != 0;
}

ListingStore CreateListingStore() {
  ListingStore store;
  store.uploadedLines.reset(new (std::nothrow) ListingLine[kMaxListingLines]);
  store.masterLines.reset(new (std::nothrow) ListingLine[kMaxListingLines]);
  if (!store.uploadedLines || !store.masterLines) RaiseFatal("Out of memory", "CreateListingStore");
  return store;
}

void LoadListings(ListingStore& store, TextFiles& files, const Setup& setup) {
  LoadListing(files, setup.uploadedListingPath, store.uploadedLines.get(), store.uploadedCount);
  LoadListing(files, setup.masterListingPath, store.masterLines.get(), store.masterCount);
}

ListingLine MakeListingLine(const std::string& line) {
  ListingLine stored;
  std::size_t taken = std::min(line.size(), static_cast<std::size_t>(kListingLineWidth));
  std::memcpy(stored.text, line.data(), taken);
  std::memset(stored.text + taken, ' ', kListingLineWidth - taken);
  return stored;
}

}  // namespace taglis
