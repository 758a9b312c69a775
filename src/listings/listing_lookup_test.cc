#include "listings/listing_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "listings/listing_index.h"
#include "listings/listing_store.h"
#include "support/memory_file_system.h"

namespace taglis {
namespace {

// The fixed tables and the index of any length answer every name alike
// over the same two listing files.
TEST(ListingLookupTest, TheTablesAndTheIndexAnswerAlike) {
  struct Case {
    const char* what;
    std::string uploaded;
    std::string master;
  };
  const Case cases[] = {
      {"plain records", "UPL.ZIP      1  01-01-90  first\r\nUPL.ZIP      2  01-01-90  second\r\n",
       "OLD.ZIP      1  01-01-90  old\r\nBOTH.ZIP     1  01-01-90  both\r\n"},
      {"a last master line without its CR LF, as an editor may save it", "", "OLD.ZIP      1  01-01-90  old\r\nCUT.ZIP      1"},
      {"names behind a Ctrl-Z", "UPL.ZIP  x\r\n\x1AHID.ZIP  y\r\n", "OLD.ZIP  z\r\n\x1A" "GONE.ZIP  w\r\n"},
      {"empty listings", "", ""},
  };
  const char* names[] = {"UPL.ZIP", "OLD.ZIP", "BOTH.ZIP", "CUT.ZIP", "HID.ZIP", "GONE.ZIP", "upl.zip", "NONE.ZIP", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.AddFile("UPLOADS.LST", c.uploaded);
    fs.AddFile("MASTER.LST", c.master);
    TextFiles files;
    files.fs = &fs;
    files.env = [](const std::string&) { return std::optional<std::string>(); };
    taglis::Setup setup;
    setup.uploadedListingPath = "UPLOADS.LST";
    setup.masterListingPath = "MASTER.LST";
    ListingStore store = CreateListingStore();
    LoadListings(store, files, setup);
    const ListingIndex index = LoadListingIndex(files, setup);
    const ListingLookup& tables = store;
    const ListingLookup& anyLength = index;
    for (const char* name : names) {
      const ListingLine* fromTables = tables.FindUploaded(name);
      const ListingLine* fromIndex = anyLength.FindUploaded(name);
      ASSERT_EQ(fromTables == nullptr, fromIndex == nullptr) << name;
      if (fromTables) {
        EXPECT_EQ(fromTables->Text(), fromIndex->Text()) << name;
      }
      EXPECT_EQ(tables.InMaster(name), anyLength.InMaster(name)) << name;
    }
    // The first line of a key is the one found; an unended last line is a
    // line (only a note of this program's own unfinished write says
    // otherwise); the lines behind a Ctrl-Z name no file.
    if (const ListingLine* first = tables.FindUploaded("UPL.ZIP"); first && c.uploaded.find("first") != std::string::npos) {
      EXPECT_NE(first->Text().find("first"), std::string::npos);
    }
    EXPECT_EQ(tables.InMaster("CUT.ZIP"), c.master.find("CUT.ZIP") != std::string::npos);
    EXPECT_EQ(tables.FindUploaded("HID.ZIP"), nullptr);
    EXPECT_FALSE(tables.InMaster("GONE.ZIP"));
  }
}

}  // namespace
}  // namespace taglis
