#ifndef TAGLIS_BATCH_RECORD_BLOCK_H_
#define TAGLIS_BATCH_RECORD_BLOCK_H_

#include <string>

#include "batch/batch_state.h"

namespace taglis {

// The records go to the master listing in blocks (64 KiB, or all of them),
// each in one write of the text file writer, with its checks and its cut
// back on a failure: a write per record was most of the run's cost. The
// report's lines are held with the block and shown once it is written (and,
// with --move, its files moved); a kill can lose only that block, whose
// files the next run adds again, since the master listing does not name
// them.

// Adds a record line to the block, writing the block first when the record
// would make it too long.
void CollectRecord(BatchRun& run, const std::string& record);
// The records collected so far go out (in a dry run, nowhere), then the
// report's lines held with them, then the log's; with --move the files are
// moved in between. When the write fails, the report's lines are dropped
// with the block, and the log says the records were not written.
void WriteBlock(BatchRun& run);
// A line of the log that claims no record (a skipped file, a warning): behind
// records not yet written it waits with theirs, so the log keeps the scan's
// order.
void LogInScanOrder(RunWrites& writes, const std::string& text);

}  // namespace taglis

#endif  // TAGLIS_BATCH_RECORD_BLOCK_H_
