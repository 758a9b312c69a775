#ifndef TAGLIS_RUNTIME_MASTER_LISTING_GUARD_H_
#define TAGLIS_RUNTIME_MASTER_LISTING_GUARD_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/file_system.h"
#include "runtime/errors.h"

namespace taglis {

// A file open for writing, as the guard sees it: which file it is, so that
// every write first makes sure the path still names it.
struct GuardedFile {
  std::string path;        // as the caller gave it
  std::string systemPath;  // after DOS path mapping
  int fd = -1;
  dev_t device = 0;  // which file it is, to refuse opening it twice
  ino_t inode = 0;
  bool writeFailed = false;  // after a failed write nothing more is written
  // Each block is noted beside the file while it is written (pending_block.h).
  bool noteBlocks = false;
  // A block written whole whose fsync failed: the run ends at the next write
  // or the closing, the records written so far kept.
  std::optional<FatalError> syncFailure;
};

// What appending to the master listing must keep: where the first new line
// goes and the lines hidden behind a Ctrl-Z.
struct AppendGuard {
  off_t writePos = 0;          // where the first new line goes
  bool prepared = false;       // the first write is done: end mark handled, CR LF added
  std::string keptTail;        // hidden bytes behind the first Ctrl-Z, from that Ctrl-Z on
  bool tailCut = false;        // keptTail is off the file (and in the backup) until closing
  bool endMarkFound = false;   // a Ctrl-Z stood in the file when it was opened
  off_t sizeWhenRead = 0;      // the file's size when it was read for the above
  bool cutAtWritePos = false;  // only end marks or padding follow writePos
  bool lineEndFirst = false;   // the content before the Ctrl-Z ends without a line end
};

// Reads the whole file from its start for what appending must keep; a
// failing read throws FatalError.
AppendGuard ReadAppendGuard(FileSystem& fs, const GuardedFile& file, const char* site);

// Writes `bytes` (whole lines) in one write at the file's current end, once
// it has made sure the path still names the open file; with `append`, the
// first write of an append first does what that needs (see below). After a
// failed or short write, or a failed seek, the file is cut back to where
// these bytes began, and nothing more is written to the file. With
// `noteBlocks`, the bytes are noted beside the file first (made durable),
// and the note is cleared once they are written and fsync'ed.
void WriteGuarded(FileSystem& fs, GuardedFile& file, AppendGuard* append, const std::string& bytes,
                  const char* site);

// Closing an append that cut hidden lines off: the Ctrl-Z and the hidden
// bytes go back behind the new lines. When that fails they stay in the
// backup, which the failure names.
void PutBackHiddenLines(FileSystem& fs, GuardedFile& file, AppendGuard& append, const char* site);

// Closing an append that wrote nothing, where the note beside the file
// holds hidden lines a killed run took off it (and the file lacks them): the
// killed run's unfinished block is cut out and they are put back with
// PutBackHiddenLines, finishing what that run left undone.
void FinishInterruptedAppend(FileSystem& fs, GuardedFile& file, AppendGuard& append, const char* site);

// Throws the failure of an fsync after a block, if one failed.
void RaiseSyncFailure(GuardedFile& file);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_MASTER_LISTING_GUARD_H_
