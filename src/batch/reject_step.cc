// With --reject: an upload whose outcome is marked for the reject folder
// (damaged, no 8.3 name, a taken name, refused by a scanner) goes there
// once the block it waits with is written (batch_rejects.cc).

#include "batch/batch_rejects.h"
#include "batch/upload_steps.h"

namespace taglis {

StepVerdict RejectStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (run.rejects && outcome.reject)
    run.rejects->pending.push_back({upload.reportLine, upload.systemPath, upload.diskName, upload.identity});
  return StepVerdict::Decided;
}

}  // namespace taglis
