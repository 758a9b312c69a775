// The upload's record, collected for the master listing: byte for byte what
// the interactive run writes for the same answers.

#include "batch/record_block.h"
#include "batch/upload_steps.h"
#include "listings/listing_record.h"
#include "platform/plain_text.h"

namespace taglis {

namespace {

// RBBS reads the master listing as fixed-length records, so a record of
// another length (a size of 10,000,000 bytes or more in its "%" form, a
// category code of another length) misaligns every line after it. It is
// written all the same, as the interactive run writes it, and named: "" or
// "record of 84 characters, the listing's are 82".
std::string RecordLengthWarning(const BoardReads& reads, const std::string& record) {
  if (record.size() == reads.usualRecordLength) return {};
  return "record of " + std::to_string(record.size()) + " characters, the listing's are " +
         std::to_string(reads.usualRecordLength);
}

}  // namespace

StepVerdict RecordStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  const BoardReads& reads = run.reads;
  const std::int16_t maxLength = reads.setup.maxDescriptionLength;
  std::string record = BuildListingRecord(upload.facts, upload.description, reads.categoryCode, maxLength);
  CollectRecord(run, record);
  if (run.contents)  // later uploads are compared with it too
    upload.knownPlace =
        AddKnownFile(*run.contents, upload.size, upload.systemPath, reads.scanDirectory, upload.content);
  outcome.action = "added";
  outcome.description = WithoutTrailingBlanks(upload.description.substr(0, maxLength > 0 ? maxLength : 0));
  outcome.category = reads.categoryCode;
  outcome.warning = RecordLengthWarning(reads, record);
  outcome.record = std::move(record);
  return StepVerdict::Decided;
}

}  // namespace taglis
