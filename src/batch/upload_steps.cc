#include "batch/upload_steps.h"

#include "batch/record_block.h"

namespace taglis {

std::size_t RecordOutcome(BatchRun& run, UploadOutcome&& outcome) {
  RunWrites& writes = run.writes;
  Count(writes.counts, outcome);
  const std::string logged = DecisionLogLine(outcome);
  if (outcome.action == "added")
    writes.heldLog.push_back({logged, outcome.file});  // logged once the block is written
  else if (!logged.empty())
    LogInScanOrder(writes, logged);
  if (std::string warning = WarningLogLine(outcome); !warning.empty()) LogInScanOrder(writes, warning);
  if (std::string warning = ListingWarningLine(outcome); !warning.empty()) LogInScanOrder(writes, warning);
  return ReportFile(writes.report, std::move(outcome));
}

void TakeUpload(BatchRun& run, Upload& upload) {
  UploadOutcome outcome{upload.name};
  if (upload.diskName != upload.name) outcome.diskName = upload.diskName;
  for (const UploadStep& step : kUploadSteps) {
    if (step.afterDecision) continue;
    if (step.take(run, upload, outcome) == StepVerdict::Decided) break;
  }
  TakeAfterDecision(run, upload, std::move(outcome));
}

void TakeAfterDecision(BatchRun& run, Upload& upload, UploadOutcome&& outcome) {
  upload.reportLine = RecordOutcome(run, std::move(outcome));
  // The outcome now lives in the report; the steps after the decision only
  // queue what completes it, and add no line there.
  UploadOutcome& decided = *run.writes.report.held[upload.reportLine].outcome;
  for (const UploadStep& step : kUploadSteps)
    if (step.afterDecision) step.take(run, upload, decided);
}

void TakePassedOver(BatchRun& run, const std::string& directory, const PassedOverEntry& entry) {
  Upload upload;
  upload.name = entry.name;
  upload.systemPath = JoinPath(directory, entry.name);
  upload.diskName = entry.name;
  UploadOutcome outcome{entry.name, "skipped", PassedOverReason(entry)};
  outcome.needsSysop = true;  // no run can catalogue it under that name
  outcome.reject = entry.reason == PassedOverEntry::Reason::NotDosName;
  TakeAfterDecision(run, upload, std::move(outcome));
}

}  // namespace taglis
