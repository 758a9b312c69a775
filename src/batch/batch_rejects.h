#ifndef TAGLIS_BATCH_BATCH_REJECTS_H_
#define TAGLIS_BATCH_BATCH_REJECTS_H_

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_state.h"
#include "platform/file_identity.h"

namespace taglis {

// The file in the reject folder that says why each file is there.
inline constexpr char kRejectedListName[] = "REJECTED.TXT";

// A file to set aside once the block it waits with is written.
struct PendingReject {
  std::size_t heldLine;  // its outcome in the report
  std::string from;      // the mapped path it was found at
  std::string name;      // its name as its directory lists it, and in the reject folder
  std::optional<FileIdentity> identity = std::nullopt;  // what the scan found there, when it looked
};

// --reject=DIR: the folder the uploads that need the sysop are set aside in.
struct RejectTarget {
  std::string given;                 // as the command line gives it
  std::string systemPath;            // mapped
  std::function<std::time_t()> now;  // the times of REJECTED.TXT's lines
  std::vector<PendingReject> pending = {};
  std::string absolutePath = {};  // the folder from the root, as the report and the JSON name it
};

// The folder of --reject, mapped as a run maps the setup's paths (checked
// before by RefuseFoldersThatAreOne).
RejectTarget RejectTargetOf(TextFiles& files, const std::string& given, std::function<std::time_t()> now);

// Each waiting file into the reject folder as --move moves (never over a
// name the folder holds, crash-safe, across file systems a copy), once its
// line "TIME NAME: REASON" is in REJECTED.TXT there and on disk, so that no
// file stands there without its reason. A file changed since the scan, a
// symbolic link or a name the folder holds already stays where it is and is
// named. A dry run asks the same and changes nothing. A failure ends the
// run, the report of the records written shown first.
void RejectFiles(BatchRun& run);

}  // namespace taglis

#endif  // TAGLIS_BATCH_BATCH_REJECTS_H_
