#include "batch/record_block.h"

#include "batch/batch_moves.h"
#include "batch/batch_rejects.h"
#include "listings/listing_record.h"
#include "platform/plain_text.h"

namespace taglis {

namespace {

// The name (columns 1-12, blanks cut) of a record line.
std::string NameOfRecord(const std::string& record) { return WithoutTrailingBlanks(record.substr(0, kRecordNameWidth)); }

}  // namespace

void WriteBlock(BatchRun& run) {
  RunWrites& writes = run.writes;
  std::string lines;
  lines.swap(writes.block);
  bool written = false;
  try {
    WriteThenLog(writes.log, writes.heldLog, [&] {
      if (!lines.empty() && !writes.dryRun) WriteWholeLines(run.reads.files, writes.master, lines);
      written = true;
      // The report's lines show before the log's, which may fail; with
      // --move, once the files are moved.
      if (!run.moves && !run.rejects) ShowReport(writes.report);
    });
  } catch (const FatalError&) {
    if (!written) {
      writes.report.held.clear();
      if (run.moves) run.moves->pending.clear();
      if (run.rejects) run.rejects->pending.clear();
      for (std::size_t at = 0; at < lines.size(); at = lines.find("\r\n", at) + 2)
        writes.report.notWritten.push_back(NameOfRecord(lines.substr(at)));
    }
    throw;
  }
  if (run.moves) MoveFiles(run);
  if (run.rejects) RejectFiles(run);
  ShowReport(writes.report);
  lines.clear();
  writes.block.swap(lines);  // its room serves the next block
}

void CollectRecord(BatchRun& run, const std::string& record) {
  RunWrites& writes = run.writes;
  if (!writes.block.empty() && writes.block.size() + record.size() + 2 > writes.blockBytes) {
    try {
      WriteBlock(run);
    } catch (const FatalError&) {
      writes.report.notWritten.push_back(NameOfRecord(record));  // counted as added, never collected
      LogRecordNotWritten(writes.log, writes.report.notWritten.back());
      throw;
    }
  }
  writes.block += record;
  writes.block += "\r\n";
}

void LogInScanOrder(RunWrites& writes, const std::string& text) {
  if (writes.heldLog.empty())
    AppendToLog(writes.log, text);
  else
    writes.heldLog.push_back({text, {}});
}

}  // namespace taglis
