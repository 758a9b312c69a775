// With --move or --reject: is the master listing's record of the upload's
// name a record of this file? An upload the master listing names is taken
// for an earlier run's move to finish only when its size and date are its
// record's; another is a new upload under a taken name, which a move would
// put in under the old record (its size, its date, its description).

#include "batch/upload_steps.h"
#include "listings/listing_index.h"
#include "listings/listing_record.h"

namespace taglis {

StepVerdict TakenNameStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!run.moves && !run.rejects) return StepVerdict::PassOn;
  const std::optional<RecordedFile> recorded = FindMaster(run.reads.index, upload.facts.name);
  if (!recorded) return StepVerdict::PassOn;
  // The fields its own record would have, written as records are.
  const RecordedFile now = RecordedFileOf(BuildListingRecord(upload.facts, "", "", 0));
  if (now == *recorded) return StepVerdict::PassOn;
  outcome.action = "skipped";
  outcome.reason = "name taken: the master listing's " + upload.name + " is of " + recorded->size + " bytes, " +
                   recorded->date + "; this file of " + now.size + " bytes, " + now.date;
  outcome.needsSysop = true;
  outcome.reject = true;
  return StepVerdict::Decided;
}

}  // namespace taglis
