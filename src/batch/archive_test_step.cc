// With --test: is the upload's archive whole? A damaged one is skipped
// ("skipped NAME damaged archive: ..."); one that could not be tested is
// catalogued, its lines saying why.

#include "batch/upload_steps.h"
#include "catalog/archive_testing.h"

namespace taglis {

StepVerdict ArchiveTestStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!run.reads.options.test) return StepVerdict::PassOn;
  const ArchiveTest tested = TestArchiveWhole(*run.reads.files.fs, upload.systemPath);
  if (tested.verdict == ArchiveVerdict::Damaged) {
    outcome.action = "skipped";
    outcome.reason = ControlBytesBlanked(tested.reason);
    outcome.needsSysop = true;
    outcome.reject = true;
    return StepVerdict::Decided;
  }
  if (tested.verdict == ArchiveVerdict::NotTested) outcome.notTested = ControlBytesBlanked(tested.reason);
  return StepVerdict::PassOn;
}

}  // namespace taglis
