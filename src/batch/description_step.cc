// The upload's description: the uploader's words in the uploaded-files
// listing come first (a listed file's archive is never opened), then with
// --diz the archive's own, then the setup's batch description.

#include <algorithm>

#include "batch/batch_run.h"
#include "batch/upload_steps.h"
#include "catalog/archive_description.h"
#include "listings/duplicate_check.h"
#include "listings/record_shape.h"
#include "platform/plain_text.h"

namespace taglis {

UnlistedDescription UnlistedFileDescription(FileSystem& fs, const Setup& setup, const std::string& systemPath,
                                            const Options& options) {
  if (!options.diz) return {setup.batchDescription, {}};
  ArchiveDescription found = ReadArchiveDescription(fs, systemPath, setup.maxDescriptionLength);
  if (found.description) return {*found.description, {}};
  return {setup.batchDescription, found.reason.empty() ? "no FILE_ID.DIZ" : found.reason};
}

namespace {

// With --descriptions: the first source that has text, else the batch
// description with each source's reason.
UnlistedDescription SourcedOrBatchDescription(const BoardReads& reads, const Upload& upload,
                                              std::string* source) {
  SourcedDescription found = DescriptionFromSources(*reads.side, *reads.files.fs, upload.systemPath, upload.diskName,
                                                    reads.setup.maxDescriptionLength);
  if (!found.description) return {reads.setup.batchDescription, found.whyNone};
  *source = SourceWord(found.source);
  return {std::move(*found.description), {}};
}

// Why the uploaded-files listing's line would give a description that is
// not its own (its fields out of their columns), or "".
std::string ListingLineWarning(const ListingLine& listed, std::int16_t maxLength) {
  const std::string line = WithoutTrailingBlanks(listed.Text());
  std::optional<MisplacedFields> misplaced =
      FindMisplacedFields(line, static_cast<std::size_t>(std::max<std::int16_t>(maxLength, 0)));
  if (!misplaced) return {};
  if (misplaced->descriptionRunsOn)
    return "uploaded-files listing line: its description runs on past column " +
           std::to_string(misplaced->column - 1) + " into the record's category code";
  return "uploaded-files listing line: its fields do not stand in their columns (column " +
         std::to_string(misplaced->column) + ")";
}

}  // namespace

StepVerdict DescriptionStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  const BoardReads& reads = run.reads;
  const ListingLine* listed = FindUploaded(reads.index, upload.facts.name);
  if (listed) outcome.listingWarning = ListingLineWarning(*listed, reads.setup.maxDescriptionLength);
  if (reads.side) {
    std::string source = "uploads listing";
    UnlistedDescription chosen =
        listed ? UnlistedDescription{ListedDescription(*listed, reads.setup.maxDescriptionLength), {}}
               : SourcedOrBatchDescription(reads, upload, &source);
    if (chosen.whyNotFromArchive.empty()) outcome.descriptionSource = source;
    upload.description = std::move(chosen.description);
    outcome.reason = std::move(chosen.whyNotFromArchive);
    return StepVerdict::PassOn;
  }
  UnlistedDescription chosen =
      listed ? UnlistedDescription{ListedDescription(*listed, reads.setup.maxDescriptionLength), {}}
             : UnlistedFileDescription(*reads.files.fs, reads.setup, upload.systemPath, reads.options);
  upload.description = std::move(chosen.description);
  outcome.reason = std::move(chosen.whyNotFromArchive);
  return StepVerdict::PassOn;
}

}  // namespace taglis
