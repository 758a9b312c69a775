// With --same-content: does the board hold the upload's bytes already, in
// the download directory or in a file catalogued before it in this run?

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
  std::optional<std::string> sameAs;
  std::string failedPath;
  if (int r = FindSameContent(*run.contents, fs, upload.systemPath, upload.size, &sameAs, &upload.hash, &failedPath);
      r < 0) {
    // The failure is named by the directory its file is in: this file's and
    // those catalogued before it are the scan's, the others the download's.
    const bool scanned = DirectoryOf(failedPath) == DirectoryOf(upload.systemPath);
    RaiseSystemFatal(fs, -r, scanned ? run.reads.scanDirectory : run.reads.setup.downloadDirectory, failedPath,
                     "SameContentAs");
  }
  if (!sameAs) return StepVerdict::PassOn;
  outcome.action = "skipped";
  outcome.reason = "same content";
  outcome.sameAs = *sameAs;
  // A script opens it where it is: the DOS name mapped as the run maps it.
  std::error_code error;
  const std::filesystem::path mapped = MapDosPath(*sameAs, fs, run.reads.files.env);
  const std::filesystem::path absolute = std::filesystem::absolute(mapped, error).lexically_normal();
  outcome.sameAsPath = error ? mapped.string() : absolute.string();
  return StepVerdict::Decided;
}

}  // namespace taglis
