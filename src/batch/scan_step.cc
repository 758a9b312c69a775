// With --scan=PROGRAM: does the outside scanner call the upload clean? One
// it refuses, or that it could not scan, is skipped and left for the sysop:
// a scanner that did not look lets nothing through.

#include "batch/upload_steps.h"
#include "catalog/upload_scan.h"

namespace taglis {

StepVerdict ScanStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!run.reads.options.scanProgram) return StepVerdict::PassOn;
  const ScanResult scanned = ScanUpload(*run.reads.options.scanProgram, upload.systemPath, run.reads.scanLimits);
  if (scanned.verdict == ScanVerdict::Clean) return StepVerdict::PassOn;
  outcome.action = "skipped";
  outcome.reason = scanned.reason;
  outcome.needsSysop = true;
  return StepVerdict::Decided;
}

}  // namespace taglis
