#ifndef TAGLIS_BATCH_BATCH_START_H_
#define TAGLIS_BATCH_BATCH_START_H_

#include <string>
#include <vector>

#include "catalog/directory_scan.h"
#include "runtime/text_file.h"

namespace taglis {

// What a batch run refuses before it writes anything: each throws
// FatalError with the reason.

// Whether `code` is a code of the category file: its second field, or one
// of the comma-separated codes a quoted second field holds, exactly as it
// stands there (the letter case too).
void CheckCategoryCode(TextFiles& files, const std::string& path, const std::string& code);
// The run's readers, like RBBS, end a line only at CR LF: a file saved by a
// Linux editor reads as one long line, so its names are never found and each
// night lists the files again. Such a file ends the run before anything is
// written, with the way to convert it.
void RefuseLoneLineFeeds(TextFiles& files, const std::string& path);
// A scan directory that is missing, is no directory or cannot be listed ends
// the run: unattended, an empty report with status 0 would hide it. The scan
// starts here, before anything is written; its first match comes back.
int StartScan(DirectoryScan& scan, TextFiles& files, const std::string& directory,
              const std::vector<std::string>& patterns);

}  // namespace taglis

#endif  // TAGLIS_BATCH_BATCH_START_H_
