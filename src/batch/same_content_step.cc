// With --same-content: does the board hold the upload's bytes already, in
// the download directory or in a file catalogued before it in this run? A
// file of its size that cannot be read leaves only that pair out; the
// upload itself unreadable ends the run.

#include <cstring>
#include <filesystem>

#include "batch/upload_steps.h"
#include "board/failure_text.h"
#include "catalog/same_content.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace taglis {

StepVerdict SameContentStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!run.contents) return StepVerdict::PassOn;
  FileSystem& fs = *run.reads.files.fs;
  SameContent found = FindSameContent(*run.contents, fs, upload.systemPath, upload.size);
  if (found.error < 0) RaiseSystemFatal(fs, -found.error, run.reads.scanDirectory, upload.systemPath, "SameContentAs");
  upload.content = found.facts;
  if (!found.sameAs) {
    for (const SkippedPair& pair : found.skipped)
      outcome.notComparedWith.push_back(pair.with + ": " + std::strerror(-pair.error));
    outcome.readBoundReached = found.notCompared;
    return StepVerdict::PassOn;
  }
  outcome.action = "skipped";
  outcome.reason = "same content";
  outcome.sameAs = *found.sameAs;
  // A script opens it where it is: the DOS name mapped as the run maps it.
  std::error_code error;
  const std::filesystem::path mapped = MapDosPath(*found.sameAs, fs, run.reads.files.env);
  const std::filesystem::path absolute = std::filesystem::absolute(mapped, error).lexically_normal();
  outcome.sameAsPath = error ? mapped.string() : absolute.string();
  return StepVerdict::Decided;
}

}  // namespace taglis
