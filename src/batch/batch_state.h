#ifndef TAGLIS_BATCH_BATCH_STATE_H_
#define TAGLIS_BATCH_BATCH_STATE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/batch_report.h"
#include "board/options.h"
#include "board/record_rules.h"
#include "board/run_log.h"
#include "catalog/same_content.h"
#include "catalog/upload_descriptions.h"
#include "listings/listing_index.h"
#include "platform/child_process.h"
#include "platform/file_identity.h"
#include "runtime/setup.h"
#include "runtime/text_file.h"

namespace taglis {

// What a batch run reads, fixed once the scan starts.
struct BoardReads {
  TextFiles& files;
  const Setup& setup;
  const Options& options;
  const ListingIndex& index;
  std::string categoryCode;   // every record's
  std::string scanDirectory;  // as the setup names it
  // The length of the master listing's records: its record lines' usual
  // length, or for a listing of none that of a record with a 7-column size.
  std::size_t usualRecordLength = 0;
  // --descriptions: what the upload directory brings beside the uploads.
  const SideDescriptions* side = nullptr;
  ChildLimits scanLimits = {};  // --scan: what the scanner may take per upload
};

// What it writes: the master listing in blocks of whole records, and the
// report's and the log's lines that wait for them.
struct RunWrites {
  TextFile master;  // not open in a dry run
  bool dryRun = false;
  RunLog& log;
  Report& report;
  RunCounts& counts;
  std::size_t blockBytes;
  std::string block = {};                 // whole record lines not yet written
  std::vector<HeldLogLine> heldLog = {};  // the log's lines that wait for the block
};

// A file to move once the block that holds its record is written.
struct PendingMove {
  std::size_t heldLine;  // its outcome in the report
  std::string from;      // the mapped path it was found at
  std::string name;      // its name as the upload directory lists it
  // The download directory holds it whole under this name already (a move
  // across file systems stopped before the upload was removed).
  std::string alreadyCopiedAs = {};
  std::optional<std::size_t> knownPlace = std::nullopt;  // --same-content: its place in the content index
  // What the scan found at `from` when its record was made: right before the
  // rename the file there must still be it, unchanged, and no link.
  std::optional<FileIdentity> identity = std::nullopt;
};

// --move: the download directory as the target of the moves, the names it
// holds by their upper-cased form (a name there in any letter case is
// taken), and the moves of the block being collected.
struct MoveTarget {
  std::string dosPath;     // as the setup names it
  std::string systemPath;  // mapped
  std::string absolutePath = {};  // the Linux path a script finds the moved files in
  std::unordered_map<std::string, std::string> namesByUpperCase = {};
  std::vector<PendingMove> pending = {};
};

struct RejectTarget;

// A batch run's state: what it reads, what it writes, the moves when
// asked, the content index when asked.
struct BatchRun {
  BoardReads reads;
  RunWrites writes;
  MoveTarget* moves = nullptr;       // with --move
  ContentIndex* contents = nullptr;  // with --same-content
  RejectTarget* rejects = nullptr;   // with --reject (batch_rejects.h)
};

}  // namespace taglis

#endif  // TAGLIS_BATCH_BATCH_STATE_H_
