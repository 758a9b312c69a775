// With --move: does the download directory hold the upload's name already,
// in any letter case? A move would then replace another file; with
// --reject it is set aside.

#include "batch/batch_moves.h"
#include "batch/upload_steps.h"

namespace taglis {

StepVerdict InDownloadDirectoryStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!run.moves) return StepVerdict::PassOn;
  const std::string inDownload = NameInDownloadDirectory(*run.moves, upload.diskName);
  if (inDownload.empty()) return StepVerdict::PassOn;
  outcome.action = "skipped";
  outcome.reason = "already in the download directory as " + inDownload;
  outcome.needsSysop = true;  // left in the upload directory night after night
  // A new upload under a name a download has taken: with --reject it is set
  // aside, and then waits for the sysop.
  outcome.reject = true;
  return StepVerdict::Decided;
}

}  // namespace taglis
