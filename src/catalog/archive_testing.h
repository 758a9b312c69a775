// The test of an archive whole (--test) and its verdict.
#ifndef TAGLIS_CATALOG_ARCHIVE_TESTING_H_
#define TAGLIS_CATALOG_ARCHIVE_TESTING_H_

#include <string>

#include "catalog/archive_description.h"
#include "platform/file_system.h"

namespace taglis {

// What a test of the whole archive (--test) found: every member decoded
// and its check value compared, by libarchive where it decodes every
// member's method, else by the format's own tester; a verdict of damage
// confirmed by the format's other installed testers (7z t among them), any
// of which calling it good makes it good.
enum class ArchiveVerdict {
  Whole,         // every member good (Ctrl-Z padding after its end is no damage)
  Damaged,       // `reason`: "damaged archive: ... in README.DOC", the tester's own line;
                 // or, `noArchive`, "not a ZIP archive: empty file" / "...: no archive header"
  NotTested,     // `reason`: why not ("encrypted", "ARJ archive, and arj is not installed",
                 // "archive too large to test: ...")
  NotAnArchive,  // not an archive of a known kind, and not named as one
};
struct ArchiveTest {
  ArchiveVerdict verdict = ArchiveVerdict::NotAnArchive;
  std::string reason;
  // Damaged because the file's extension names an archive format (ZIP, ARJ,
  // LZH, ARC, 7Z, ...) but its bytes are no archive of any kind.
  bool noArchive = false;
};
ArchiveTest TestArchiveWhole(FileSystem& fs, const std::string& systemPath, const ArchiveReading& reading = {});

}  // namespace taglis

#endif  // TAGLIS_CATALOG_ARCHIVE_TESTING_H_
