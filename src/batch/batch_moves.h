#ifndef TAGLIS_BATCH_BATCH_MOVES_H_
#define TAGLIS_BATCH_BATCH_MOVES_H_

#include <string>
#include <vector>

#include "batch/batch_state.h"

namespace taglis {

// The download directory, listed once for both of its uses: the target of
// --move and the files --same-content compares with.
struct DownloadListing {
  std::string dosPath;     // as the setup names it
  std::string systemPath;  // mapped
  std::vector<std::string> names;  // as listed
};

// Lists the directory the setup names; a failure ends the run.
DownloadListing ListDownloadDirectory(TextFiles& files, const std::string& dosPath);
// The listing as the target of the moves.
MoveTarget MoveTargetOf(const DownloadListing& listing);
// The name a file has in the download directory in another or the same
// letter case, or "".
std::string NameInDownloadDirectory(const MoveTarget& target, const std::string& name);

// Each file of the written block into the download directory, in order; the
// outcome of each says where it went. In a dry run each only says where it
// would go. A failure ends the run, the report of the records written shown
// first.
// Before the first rename the block's records are synced; right before it
// each file is checked to be the one its record was made of (else not moved,
// named, and left for the sysop). A dry run asks the same and changes
// nothing, so it says "would move" exactly where the run moves.
void MoveFiles(BatchRun& run);
// The outcome of a move not made: its line says why, and it waits for the
// sysop.
void NotMoved(RunCounts& counts, UploadOutcome& outcome, const std::string& why);

}  // namespace taglis

#endif  // TAGLIS_BATCH_BATCH_MOVES_H_
