// With --move: the upload goes into the download directory once the block
// that holds its record is written (batch_moves.cc).

#include "batch/batch_moves.h"
#include "batch/upload_steps.h"

namespace taglis {

StepVerdict MoveStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!run.moves) return StepVerdict::Decided;
  if (outcome.listedAlready) {
    // Listed by a run that did not get to move it (or, across file systems,
    // to remove it once copied): moved now.
    run.moves->pending.push_back({upload.reportLine, upload.systemPath, upload.diskName,
                                  NameInDownloadDirectory(*run.moves, upload.diskName), std::nullopt,
                                  upload.identity});
  } else if (outcome.action == "added") {
    run.moves->pending.push_back(
        {upload.reportLine, upload.systemPath, upload.diskName, {}, upload.knownPlace, upload.identity});
  }
  return StepVerdict::Decided;
}

}  // namespace taglis
