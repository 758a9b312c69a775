#ifndef TAGLIS_BATCH_UPLOAD_STEPS_H_
#define TAGLIS_BATCH_UPLOAD_STEPS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "batch/batch_state.h"
#include "batch/upload_outcome.h"
#include "catalog/same_content.h"
#include "catalog/directory_scan.h"
#include "platform/file_identity.h"
#include "platform/file_facts.h"

namespace taglis {

// One file of the scan as the steps see it.
struct Upload {
  FileFacts facts = {};
  std::string name = {};        // blanks cut, as the report shows it
  std::string systemPath = {};  // where the scan found it
  std::string diskName = {};    // its name as the directory lists it
  std::uint64_t size = 0;
  std::string description = {};  // the description step's choice, for the record
  ContentFacts content = {};  // --same-content: what reading it to compare told of it
  std::optional<std::size_t> knownPlace = std::nullopt;    // --same-content: its place in the content index
  std::size_t reportLine = 0;  // its outcome's place in the report, once decided
  // What the scan found at its name (none for an entry it passed over): a
  // move or a reject checks the file is still that one.
  std::optional<FileIdentity> identity = std::nullopt;
};

enum class StepVerdict {
  PassOn,   // the next step asks
  Decided,  // the outcome is final
};

// A step asks one thing of an upload; it decides the outcome or passes it
// on. The steps run in order until one decides; those marked `afterDecision`
// then see the decided outcome (the move).
struct UploadStep {
  const char* asks;
  StepVerdict (*take)(BatchRun& run, Upload& upload, UploadOutcome& outcome);
  bool afterDecision = false;
};

// With --descriptions: is it one of the files that bring descriptions
// (FILES.BBS, DESCRIPT.ION, a .TIC)? Never catalogued itself.
StepVerdict SideFileStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// With --move or --reject: does the master listing's record of its name
// tell of another file (another size or date)? A new upload under a taken
// name: skipped, left for the sysop, rejected with --reject.
StepVerdict TakenNameStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// Is it listed in the master listing already? Skipped (with --move, the
// move a run before did not finish is finished by the move step).
StepVerdict ListedAlreadyStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// With --move: does the download directory hold its name? Skipped.
StepVerdict InDownloadDirectoryStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// With --same-content: does the board hold its bytes? Skipped.
StepVerdict SameContentStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// With --test: is its archive whole? A damaged one is skipped.
StepVerdict ArchiveTestStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// With --test and a .TIC that gives its CRC: does the file's CRC match?
// A file that differs is damaged.
StepVerdict TicCrcStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// With --scan: does the outside scanner call it clean? Skipped when not.
StepVerdict ScanStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// Its description: the uploaded-files listing's, else that of the first of
// the --descriptions sources that has one (without it, with --diz the
// archive's), else the setup's batch description.
StepVerdict DescriptionStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// Its record, collected for the master listing: added.
StepVerdict RecordStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// With --move: into the download directory once its record is written.
StepVerdict MoveStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);
// With --reject: an outcome marked `reject` goes into the reject folder once
// the block it waits with is written (batch_rejects.cc).
StepVerdict RejectStep(BatchRun& run, Upload& upload, UploadOutcome& outcome);

// Every upload's road, in order.
inline constexpr UploadStep kUploadSteps[] = {
    {"a description file", SideFileStep},
    {"taken name", TakenNameStep},
    {"listed already", ListedAlreadyStep},
    {"in the download directory", InDownloadDirectoryStep},
    {"same content", SameContentStep},
    {"archive test", ArchiveTestStep},
    {"CRC of its .TIC", TicCrcStep},
    {"scan", ScanStep},
    {"description", DescriptionStep},
    {"record", RecordStep},
    {"move", MoveStep, true},
    {"reject", RejectStep, true},
};

// Takes one upload down the steps; its outcome is counted, reported and
// logged once it is decided.
void TakeUpload(BatchRun& run, Upload& upload);
// A decided outcome counted, logged and put in the report; its place there.
std::size_t RecordOutcome(BatchRun& run, UploadOutcome&& outcome);
// A decided outcome recorded, then seen by the steps after the decision.
void TakeAfterDecision(BatchRun& run, Upload& upload, UploadOutcome&& outcome);
// An entry the scan passed over (no 8.3 name, a name of another case): its
// outcome, then the steps that see a decided one (with --reject a name that
// is no 8.3 name goes to the reject folder).
void TakePassedOver(BatchRun& run, const std::string& directory, const PassedOverEntry& entry);

}  // namespace taglis

#endif  // TAGLIS_BATCH_UPLOAD_STEPS_H_
