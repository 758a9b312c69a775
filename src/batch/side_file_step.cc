// With --descriptions: the files that bring the uploads' descriptions
// (FILES.BBS, DESCRIPT.ION, the .TIC files) are read, never catalogued; a
// .TIC may hold the file echo's password, so it is never moved either.

#include "batch/upload_steps.h"

namespace taglis {

StepVerdict SideFileStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!run.reads.side || !IsSideFile(upload.diskName)) return StepVerdict::PassOn;
  outcome.action = "skipped";
  outcome.reason = "a description file (--descriptions)";
  return StepVerdict::Decided;
}

}  // namespace taglis
