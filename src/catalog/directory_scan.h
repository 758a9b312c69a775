#ifndef TAGLIS_CATALOG_DIRECTORY_SCAN_H_
#define TAGLIS_CATALOG_DIRECTORY_SCAN_H_

#include <cstdint>
#include <string>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/file_facts.h"
#include "platform/file_identity.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace taglis {

// The current entry of a search, as a DOS find buffer would hold it.
struct DirectoryEntry {
  std::string name;         // 8.3, upper-cased
  std::uint64_t size = 0;   // full size; sizes of 4 GiB and more are kept whole
  // The modification time in local time. A year that the DOS date word
  // cannot hold (before 1980 or after 2107) is kept as it is, so the date
  // text shows the true month and day and the year's last two digits.
  std::int16_t month = 0;
  std::int16_t day = 0;
  std::int16_t year = 1980;
  std::string path;         // the mapped path the entry was found at, its name as listed
  FileIdentity identity;    // what the scan found there (links followed), to tell a later change
};

// An entry that a search passes over although a report should name it.
struct PassedOverEntry {
  enum class Reason {
    NotDosName,         // a regular file with the pattern's extension whose name is no 8.3 name
    SameNameOtherCase,  // a regular file whose name differs from a visited one only in letter case
  };
  std::string name;  // as the directory lists it
  Reason reason = Reason::NotDosName;
  bool operator==(const PassedOverEntry&) const = default;
};

// The report's line for such an entry: "skipped NAME not an 8.3 name", or
// "skipped name.zip same name as NAME.ZIP in another letter case".
std::string PassedOverText(const PassedOverEntry& entry);
// The same without "skipped NAME ": "not an 8.3 name", "same name as ...".
std::string PassedOverReason(const PassedOverEntry& entry);

// Entries whose 8.3 names differ only in letter case (x.zip, X.Zip): one key
// of the listing, of which only the byte-wise smallest regular file is
// visited.
struct CaseGroup {
  std::vector<std::size_t> members;  // indexes into DirectoryScan::names, in directory order
  bool settled = false;              // whether `visited` has been looked for
  std::optional<std::string> visited;  // the smallest name that is a regular file, if any
};

// One search at a time, with its own find buffer.
struct DirectoryScan {
  FileSystem* fs = nullptr;
  std::string directory;               // the mapped directory searched
  std::string dosDirectory;            // the pattern's directory part as given ("" for the current one)
  // The name patterns (the parts after the last separator): a name is found
  // when it matches any of them, so one pass serves several extensions.
  std::vector<std::string> namePatterns;
  std::vector<std::string> names;      // the directory's entries in listing order
  std::size_t next = 0;                // next name to look at
  DirectoryEntry current;
  // Appended in directory order as the search walks past such entries; a
  // caller that reports them takes them after each FindFirst/FindNext and
  // may clear the vector. Of names that differ only in letter case, only the
  // byte-wise smallest is found.
  std::vector<PassedOverEntry> passedOver;
  // The 8.3 names that differ only in letter case, found once per search.
  std::unordered_map<std::string, CaseGroup> caseGroups;  // by upper-cased name; groups of two or more
  int missingError = 0;  // when FindFirst found no directory: why (-ENOENT, -ENOTDIR, -ELOOP)
};

// The pattern a run scans a directory with: the directory as the setup gives
// it, then "*." and the extension ("C:\UP\" and "ZIP" give "C:\UP\*.ZIP").
std::string ScanPattern(const std::string& directory, const std::string& extension);

// The DOS wildcard test of one 8.3 name against a name pattern.
bool MatchesDosPattern(const std::string& namePattern, const std::string& name);
// Whether a name can stand in the 12-column field: base 1-8, at most one
// dot, extension 0-3, no character DOS forbids.
bool IsValidDosName(const std::string& name);

// DOS error codes of the find calls.
inline constexpr std::int16_t kDosPathNotFound = 3;
inline constexpr std::int16_t kDosNoMoreFiles = 18;

// 0 when a match is now current; nonzero otherwise (3 when the directory
// does not exist, 18 when no further name matches); -1 for an empty
// pattern. Any other failure to list the directory or to look at an entry
// throws FatalError with the mapped message. Only regular files (links followed) with valid 8.3 names not
// starting with a dot are found, in the order the directory lists them.
std::int16_t FindFirst(DirectoryScan& scan, FileSystem& fs, const EnvironmentLookup& env,
                       const std::string& pattern, std::int16_t attributes);
// The same with several patterns at once, which share one directory part
// (that of the first is searched): one listing of the directory, every name
// that matches any pattern's name part, in the order the directory lists
// them.
std::int16_t FindFirstOfAny(DirectoryScan& scan, FileSystem& fs, const EnvironmentLookup& env,
                            const std::vector<std::string>& patterns);
std::int16_t FindNext(DirectoryScan& scan);

// Copies the entry's name into the first positions of `text`; -1 when `text`
// is shorter than 12 bytes.
int EntryName(const DirectoryScan& scan, std::string& text);
void EntrySize(const DirectoryScan& scan, std::uint16_t& low, std::uint16_t& high);
void EntryDate(const DirectoryScan& scan, std::int16_t& month, std::int16_t& day, std::int16_t& year);
// MM/DD/YY into the first 8 positions of `text`.
void FormatDateText(std::int16_t month, std::int16_t day, std::int16_t year, std::string& text);
FileFacts ReadFileFacts(const DirectoryScan& scan);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_DIRECTORY_SCAN_H_
