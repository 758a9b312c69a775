#ifndef TAGLIS_BATCH_STANDING_CHECK_H_
#define TAGLIS_BATCH_STANDING_CHECK_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_system.h"

namespace taglis {

// Right before a file is moved (--move, --reject), what stands at its name
// must be what the scan found there: a regular file, no symbolic link (a
// link is never moved nor copied: a run as root would publish what it leads
// to), the same device and inode, size and modification time (a file
// replaced or still growing is not the file its record was made of).
struct StandingFile {
  std::string path;                      // a mapped path
  std::optional<FileIdentity> recorded;  // none: only "a regular file, no link" is asked
};

// For each file, "" when it may move, else why not ("a symbolic link, never
// moved", "changed since its record was made", ...). One look-up a file,
// through the directory when all share one (they are the scan's).
std::vector<std::string> WhyEachMayNotMove(FileSystem& fs, const std::vector<StandingFile>& files);

}  // namespace taglis

#endif  // TAGLIS_BATCH_STANDING_CHECK_H_
