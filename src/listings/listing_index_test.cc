#include "listings/listing_index.h"

#include <gtest/gtest.h>

namespace taglis {
namespace {

// The size and date of a record as a --move run compares them with the
// upload's: the fields wherever a long size or a hand-typed line puts them.
TEST(ListingIndexTest, ARecordsSizeAndDateAreReadPastItsName) {
  struct Case {
    std::string record;
    RecordedFile recorded;
  };
  const Case cases[] = {
      {"OLD.ZIP            10  01-01-90  an old file", {"10", "01-01-90"}},
      {"BIG.ZIP       %12345678  02-03-99  big", {"%12345678", "02-03-99"}},
      {"TWELVE12.ZIP  1234567  12-31-26  x", {"1234567", "12-31-26"}},
      {"SHORT.ZIP", {"", ""}},
      {"ODD.ZIP      12 1-1-90", {"12", "1-1-90"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordedFileOf(c.record), c.recorded) << c.record;
}

}  // namespace
}  // namespace taglis
