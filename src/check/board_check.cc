#include "check/board_check.h"

// Implementation details.
//
// The check reads the board the way a run reads it, with the run's own
// readers (the setup file's field reads, ReadLine for the listings, the
// category file's three fields to a record, the directory scan), so that it
// says what a run would really meet. Beside them it reads each text file's
// bytes once more, with the runtime's scanner, for what the readers pass over
// without a word: lines that end in LF alone, NUL bytes, and text behind a
// Ctrl-Z.
//
// No file is ever held whole: a listing may be gigabytes (a sparse file of
// NULs, a runaway log), so the bytes are scanned piece by piece and each
// listing is read line by line twice, once to find its usual record and
// once for the lines that differ from it. What is kept is what the findings
// need: counts, the first lines of each kind, and the names.
//
// Nothing is ever written: files are opened through OpenForReading (O_RDONLY,
// no lock) or with O_RDONLY directly, and the scan only lists and stats. A
// missing file is a finding, never a reason to create one.
//
// A listing of 20,000 lines may hold thousands of lines of one fault; each
// file names the first few lines of each kind and sums up the rest in one
// more line, so the report stays readable.
//
// Each of the board's files has its part: setup_check, listing_check,
// category_check, directory_check; here they are called in the order a run
// reads the files.

#include <optional>
#include <unordered_set>

#include "check/board_checker.h"
#include "check/category_check.h"
#include "check/directory_check.h"
#include "check/listing_check.h"
#include "check/setup_check.h"
#include "platform/plain_text.h"

namespace taglis {
std::vector<Finding> CheckBoard(FileSystem& fs, const EnvironmentLookup& env, const std::string& setupFileName) {
  Checker c{fs, env, {}, {}};
  c.files.fs = &fs;
  c.files.env = env;
  std::optional<Setup> setup = CheckSetupFile(c, setupFileName);
  if (!setup) return c.findings;
  CheckSetupValues(c, setupFileName, *setup);
  int length = setup->maxDescriptionLength;
  CheckListing(c, setup->uploadedListingPath, FileKind::UploadedListing, length);
  std::optional<MasterFacts> master = CheckListing(c, setup->masterListingPath, FileKind::MasterListing, length);
  const std::size_t findingsBeforeCategories = c.findings.size();
  if (std::optional<std::vector<std::string>> codes = CheckCategoryFile(c, setup->categoryFilePath)) {
    const bool categoriesRead = c.findings.size() == findingsBeforeCategories;  // else the codes may be wrong fields
    CheckDefaultCategory(c, setupFileName, *setup, *codes);
    if (master && categoriesRead) CheckMasterCodes(c, setup->masterListingPath, *master, *codes, setup->categoryFilePath);
  }
  std::optional<std::unordered_set<std::string>> downloads =
      CheckScanDirectory(c, setup->downloadDirectory, setup->defaultExtension);
  CheckScanDirectory(c, setup->uploadDirectory, setup->defaultExtension);
  if (master && downloads)
    CheckListedFilesPresent(c, setup->masterListingPath, master->names, setup->downloadDirectory, *downloads);
  if (downloads) CheckIdenticalDownloads(c, setup->downloadDirectory);
  CloseAllFiles(c.files);
  return c.findings;
}

std::string FormatFindings(const std::vector<Finding>& findings) {
  std::string report;
  std::size_t counts[2] = {0, 0};
  for (FindingLevel level : {FindingLevel::Error, FindingLevel::Note}) {
    for (const Finding& f : findings) {
      if (f.level != level) continue;
      ++counts[level == FindingLevel::Error ? 0 : 1];
      report += f.file + ": ";
      if (f.line > 0) report += "line " + std::to_string(f.line) + ": ";
      report += level == FindingLevel::Error ? "error: " : "note: ";
      // The texts of the board were made UTF-8 as they went in; this catches
      // what came in otherwise (a system's message, a Linux path).
      report += WithControlBytesVisible(f.text) + "\n";
    }
  }
  auto count = [](std::size_t n, const char* one, const char* many) {
    return n == 0 ? std::string("no ") + many : Plural(n, one, many);
  };
  report += count(counts[0], "error", "errors") + ", " + count(counts[1], "note", "notes") + "\n";
  return report;
}

int CheckExitStatus(const std::vector<Finding>& findings) {
  for (const Finding& f : findings)
    if (f.level == FindingLevel::Error) return 1;
  return 0;
}

}  // namespace taglis
