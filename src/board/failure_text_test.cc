/*
 * Runs DescribeFailure over a table of fatal errors and compares each whole stderr line, so a
 * change of wording, spacing or order fails a case.
 */
#include "board/failure_text.h"
#include "platform/plain_text.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace taglis {
namespace {

TEST(DescribeFailureTest, RoleNamesAndReason) {
  // UPLOADS.LST has no entry here, so its case gets no role; its two paths are equal, so the line
  // names it once, without parentheses.
  const std::vector<FileRole> roles = {
      {"setup file", "TAGLIS.CFG"},
      {"master listing", "C:\\RBBS\\MASTER.LST"},
      {"category file", "C:\\RBBS\\DIR.CAT"},
  };
  struct Case {
    FatalError error;
    const char* line;
  };
  // The reason's source varies: ENOENT gives the system's wording, a given reason replaces "File
  // not found", and with error number 0 and no reason the message itself ends the line, as for
  // TAGLIS.CFG.
  const Case cases[] = {
      {{"Permission denied", "OpenForWriting", "C:\\RBBS\\MASTER.LST", "/srv/rbbs/master.lst", EWOULDBLOCK, {},
        FailureKind::HeldByAnotherRun},
       "taglis: master listing C:\\RBBS\\MASTER.LST (/srv/rbbs/master.lst): locked by another taglis run"},
      {{"File not found", "OpenForReading", "C:\\RBBS\\DIR.CAT", "/srv/rbbs/dir.cat", ENOENT},
       "taglis: category file C:\\RBBS\\DIR.CAT (/srv/rbbs/dir.cat): No such file or directory"},
      {{"Subscript out of range", "LoadListings.StoreLine", "UPLOADS.LST", "UPLOADS.LST", 0, {},
        FailureKind::ListingTooLong},
       "taglis: UPLOADS.LST: more than 1200 lines; taglis --no-limit reads a listing of any length"},
      {{"Input past end of file", "ReadTextField", "TAGLIS.CFG", "/b/taglis.cfg", 0},
       "taglis: setup file TAGLIS.CFG (/b/taglis.cfg): Input past end of file"},
      {{"File not found", "OpenForAppending", "C:\\RBBS\\MASTER.LST", "/srv/rbbs/master.lst", 0,
        "removed or replaced while the run was on"},
       "taglis: master listing C:\\RBBS\\MASTER.LST (/srv/rbbs/master.lst): removed or replaced while the run "
       "was on"},
      {{"Out of memory", "RunProgram", "", "", ENOMEM}, "taglis: Cannot allocate memory"},
      {{"Disk full", "FlushFile", "A\x1b]0;x\x07.LST", "", ENOSPC},
       "taglis: A\\x1B]0;x\\x07.LST: No space left on device"},
  };
  // No expected line holds the site; it is printed on a mismatch to tell which case failed.
  for (const Case& c : cases) EXPECT_EQ(DescribeFailure(c.error, roles), c.line) << c.error.site;
}

}  // namespace
}  // namespace taglis
