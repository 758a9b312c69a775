/*
 * Checks UploadedLineShapeFault against a table of listing lines, each paired with the exact
 * message expected, or an empty one when the line stands in its columns.
 */
#include "listings/record_shape.h"

#include <gtest/gtest.h>

namespace taglis {
namespace {

TEST(RecordShapeTest, AnUploadedFilesLineWhoseFieldsLeaveTheirColumnsIsNamed) {
  const struct {
    const char* line;
    const char* fault;
  } cases[] = {
      {"UPL.ZIP           100  01-01-90  Listed description here", ""},
      {"BIG.ZIP       %12345678  01-01-90  A big one", ""},
      {"UPL.ZIP           100  01-01-90  A description of exactly forty letters!", ""},
      {"UPL.ZIP           100  01-01-90  A description of more than forty letters, N",
       "its description runs past column 73 into the record's category code"},
      {"UPL.ZIP         100  01-01-90  Listed", "its size does not stand in columns 15 to 21"},
      {"UPL.ZIP           100 01-01-90  Listed", "its date does not stand in columns 24 to 31"},
      {"UPL.ZIP        1x00  01-01-90  Listed", "its size does not stand in columns 15 to 21"},
      {"UPL.ZIP", "its size does not stand in columns 15 to 21"},
  };
  // With a width of 40 and a 7-column size the description starts at offset 33, so text may reach
  // column 73 (33 + 40).
  for (const auto& c : cases) EXPECT_EQ(UploadedLineShapeFault(c.line, 40), c.fault) << c.line;
}

}  // namespace
}  // namespace taglis
