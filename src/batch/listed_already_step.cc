// Is the upload listed in the master listing already?

#include "batch/upload_steps.h"

namespace taglis {

StepVerdict ListedAlreadyStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!InMaster(run.reads.index, upload.facts.name)) return StepVerdict::PassOn;
  outcome.action = "skipped";
  outcome.reason = "already in the master listing";
  outcome.listedAlready = true;
  return StepVerdict::Decided;
}

}  // namespace taglis
