// The upload's description: the uploader's words in the uploaded-files
// listing come first (a listed file's archive is never opened), then with
// --diz the archive's own, then the setup's batch description.

#include <algorithm>

#include "batch/batch_run.h"
#include "batch/upload_steps.h"
#include "catalog/archive_description.h"
#include "listings/duplicate_check.h"
#include "listings/record_shape.h"

namespace taglis {

UnlistedDescription UnlistedFileDescription(FileSystem& fs, const Setup& setup, const std::string& systemPath,
                                            const Options& options) {
  if (!options.diz) return {setup.batchDescription, {}};
  ArchiveDescription found = ReadArchiveDescription(fs, systemPath, setup.maxDescriptionLength);
  if (found.description) return {*found.description, {}};
  return {setup.batchDescription, found.reason.empty() ? "no FILE_ID.DIZ" : found.reason};
}

StepVerdict DescriptionStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  const BoardReads& reads = run.reads;
  const ListingLine* listed = FindUploaded(reads.index, upload.facts.name);
  UnlistedDescription chosen =
      listed ? UnlistedDescription{ListedDescription(*listed, reads.setup.maxDescriptionLength), {}}
             : UnlistedFileDescription(*reads.files.fs, reads.setup, upload.systemPath, reads.options);
  if (listed) {
    const std::int16_t maxLength = std::max<std::int16_t>(reads.setup.maxDescriptionLength, 0);
    const std::size_t width = static_cast<std::size_t>(maxLength);
    if (std::string fault = UploadedLineShapeFault(listed->Text(), width); !fault.empty())
      outcome.listingWarning = "uploaded-files listing line: " + fault;
  }
  upload.description = std::move(chosen.description);
  outcome.reason = std::move(chosen.whyNotFromArchive);
  return StepVerdict::PassOn;
}

}  // namespace taglis
