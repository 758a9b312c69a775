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
//
// The master listing's last line is stored and counted as it stands, but
// marked when it lacks its CR LF (and no Ctrl-Z stands behind it): that is
// part of a record a killed run left, which the next append cuts off.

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

void LoadListing(TextFiles& files, const std::string& path, ListingLine* lines, int& count,
                 bool* lastLineUnended = nullptr) {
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
    if (lastLineUnended) *lastLineUnended = LastLineUnended(files, file);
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
  // A last line a killed run left unended names no file.
  const int masterNames = masterCount - (masterLastLineUnended ? 1 : 0);
  return FindKey(NameKey(name), masterLines.get(), masterNames) != 0;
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
  store.masterLastLineUnended = false;
  LoadListing(files, setup.masterListingPath, store.masterLines.get(), store.masterCount,
              &store.masterLastLineUnended);
}

ListingLine MakeListingLine(const std::string& line) {
  ListingLine stored;
  std::size_t taken = std::min(line.size(), static_cast<std::size_t>(kListingLineWidth));
  std::memcpy(stored.text, line.data(), taken);
  std::memset(stored.text + taken, ' ', kListingLineWidth - taken);
  return stored;
}

}  // namespace taglis
