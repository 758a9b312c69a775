#ifndef TAGLIS_BATCH_BATCH_RUN_H_
#define TAGLIS_BATCH_BATCH_RUN_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/same_content.h"
#include "platform/file_facts.h"
#include "platform/file_system.h"
#include "board/options.h"
#include "board/setup_file.h"
#include "catalog/upload_scan.h"
#include "runtime/text_file.h"

namespace taglis {

// Everything a batch run needs from outside; main fills it with the real
// pieces, a test with fakes.
struct BatchEnvironment {
  TextFiles* files = nullptr;
  std::ostream* out = nullptr;  // the report, one line per file, and the summary
  std::ostream* err = nullptr;  // failures, and the progress display
  bool outIsTerminal = false;   // the report's texts then go as CP437 glyphs in UTF-8
  bool errIsTerminal = false;   // the progress display is shown only then
  std::function<std::time_t()> now;  // the log's times; the system clock when empty
  std::vector<std::string> setupWords;
  Options options;
  // The records go to the master listing in blocks of whole records of at
  // most this many bytes (a record longer than that goes alone); tests make
  // it small, to put the blocks' ends between the records.
  std::size_t recordBlockBytes = 64 * 1024;
  // --same-content reads at most this many bytes of files to compare them;
  // tests make it small, to reach it.
  std::uint64_t sameContentReadBound = kSameContentReadBound;
  // --scan: the limits the scanner runs under; tests make its time short.
  ChildLimits scanLimits = ScannerLimits();
};

// The unattended run: every file of the scan directory that neither listing
// names is catalogued with the batch description (with --diz, the archive's
// own description when it has one), without a question.
// Returns the exit status: 0 when the run completed, 4 when it completed
// but left uploads for the sysop (one stderr line says so), 1 for a failure,
// 64 for a log that cannot be one, 128 + N for a stop signal (the run stops
// between records). The report's
// line for a file shows once its record is in the master listing.
int RunBatch(BatchEnvironment& batch);

// The description of a file named in neither listing, and with --diz why
// its archive gave none.
struct UnlistedDescription {
  std::string description;
  std::string whyNotFromArchive;  // "" without --diz or when the archive gave it
};

// With --diz the archive's description when it has one (the file at
// `systemPath`, a mapped path, opened read-only through `fs`); otherwise the
// setup's batch description. Without --diz the file is never opened.
UnlistedDescription UnlistedFileDescription(FileSystem& fs, const Setup& setup, const std::string& systemPath,
                                            const Options& options);

// The unattended run of `taglis --batch`, on the real file system, stdout
// and stderr; returns the exit status.
int RunBatchFromMain(const CommandLine& command);

}  // namespace taglis

#endif  // TAGLIS_BATCH_BATCH_RUN_H_
