#ifndef TAGLIS_CATALOG_UPLOAD_SCAN_H_
#define TAGLIS_CATALOG_UPLOAD_SCAN_H_

#include <string>

#include "platform/child_process.h"

namespace taglis {

// --scan=PROGRAM: an outside scanner (clamdscan, clamscan) is asked about
// each new upload before it is catalogued.

// A scanner may load its signatures on every call: a minute a file.
inline constexpr int kScanSecondsPerFile = 60;

// The limits a scanner runs under: kScanSecondsPerFile of wall time (and of
// CPU), room for a signature database, the output capped as for the archive
// tools.
ChildLimits ScannerLimits();

enum class ScanVerdict {
  Clean,       // status 0
  Refused,     // status 1: infected, or refused by the scanner's own rules
  NotScanned,  // any other status, a signal, the time limit, no such program
};

struct ScanResult {
  ScanVerdict verdict = ScanVerdict::NotScanned;
  // Refused: "infected or refused: LINE", LINE the scanner's line that
  // names the file; NotScanned: "not scanned: WHY". Printable ASCII.
  std::string reason;
};

// Runs `program PATH` (PATH the upload's path made absolute, so that no name
// reads as an option) with no shell, no terminal, in a folder of its own,
// under `limits`. A program named without a "/" is looked for in PATH.
ScanResult ScanUpload(const std::string& program, const std::string& systemPath, const ChildLimits& limits);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_UPLOAD_SCAN_H_
