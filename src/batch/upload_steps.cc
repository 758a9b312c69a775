#include "batch/upload_steps.h"

#include "batch/record_block.h"

namespace taglis {

std::size_t RecordOutcome(BatchRun& run, UploadOutcome outcome) {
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
  bool decided = false;
  for (const UploadStep& step : kUploadSteps) {
    if (step.afterDecision != decided) continue;
    if (step.take(run, upload, outcome) == StepVerdict::Decided && !decided) {
      decided = true;
      upload.reportLine = RecordOutcome(run, outcome);
    }
  }
}

void TakePassedOver(BatchRun& run, const std::string& directory, const PassedOverEntry& entry) {
  Upload upload;
  upload.name = entry.name;
  upload.systemPath = JoinPath(directory, entry.name);
  upload.diskName = entry.name;
  UploadOutcome outcome{entry.name, "skipped", PassedOverReason(entry)};
  outcome.needsSysop = true;  // no run can catalogue it under that name
  outcome.reject = entry.reason == PassedOverEntry::Reason::NotDosName;
  upload.reportLine = RecordOutcome(run, outcome);
  for (const UploadStep& step : kUploadSteps)
    if (step.afterDecision) step.take(run, upload, outcome);
}

}  // namespace taglis
