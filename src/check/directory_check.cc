/*
 * Checks the board's directories as a run would meet them. CheckScanDirectory maps a DOS directory
 * to a system path, makes sure it can be listed, walks it with the run's own scan to learn which
 * files are passed over, and returns the names it holds in upper case. CheckListedFilesPresent
 * compares a listing with such a set of names, while CheckIdenticalDownloads works alone and
 * compares file contents. Problems go to the Checker as findings.
 */
#include "check/directory_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "board/failure_text.h"
#include "catalog/directory_scan.h"
#include "catalog/same_content.h"
#include "platform/plain_text.h"
#include "runtime/errors.h"

namespace taglis {

// The upper-cased names the directory holds; nothing when it cannot be
// listed.
std::optional<std::unordered_set<std::string>> CheckScanDirectory(Checker& c, const std::string& directory,
                                                                  const std::string& extension) {
  if (directory.empty()) return std::nullopt;  // the current directory: the setup's finding says it
  // "C:\UP" becomes "C:\UP\", while "C:" stays as it is. The empty case must be gone by now, or it
  // would turn into "\", the root.
  std::string meant = EndsWithSeparator(directory) ? directory : directory + "\\";
  int lookupError = 0;
  std::string systemPath = MapDosPath(meant, c.fs, c.env, &lookupError);
  const std::string scanStops = ": a run that scans it would stop with \"";
  if (lookupError < 0) {
    std::string message = MessageForError(c.fs, lookupError, systemPath);
    c.Error(directory, 0, "cannot be looked up (" + message + ")" + scanStops + message + "\"");
    return std::nullopt;
  }
  struct stat facts {};
  int r = c.fs.Stat(systemPath, &facts);
  // The mode is looked at only when Stat succeeded. ENOTDIR means that a part of the path is a
  // file, so the directory cannot exist either. Other errors, such as -EACCES, stay in r and are
  // reported below as a failure to list.
  if (r == -ENOENT || r == -ENOTDIR || (r == 0 && !S_ISDIR(facts.st_mode))) {
    c.Error(directory, 0, std::string(r == 0 ? "is not a directory" : "does not exist") + " (" +
                              c.LookedFor(directory, systemPath) +
                              "): an interactive run that scans it finds no file, a batch run stops");
    return std::nullopt;
  }
  std::vector<std::string> names;
  if (r == 0) r = c.fs.ListDirectory(systemPath, &names);
  if (r < 0) {
    std::string message = MessageForError(c.fs, r, systemPath);
    c.Error(directory, 0, "cannot be listed (" + message + ")" + scanStops + message + "\"");
    return std::nullopt;
  }

  DirectoryScan scan;
  CappedFindings passedOver(c, FindingLevel::Note, directory);
  try {
    // The body is empty because the walk is made for what it leaves in scan.passedOver.
    for (std::int16_t found = FindFirst(scan, c.fs, c.env, ScanPattern(meant, extension), 0); found == 0;
         found = FindNext(scan)) {
    }
  } catch (const FatalError& e) {
    // No return here: entries passed over up to this point are still reported, and the names
    // listed earlier are still returned.
    c.Error(directory, 0, "a file in it cannot be looked at (" + e.message + ")" + scanStops + e.message + "\"");
  }
  for (const PassedOverEntry& entry : scan.passedOver) {
    if (entry.reason == PassedOverEntry::Reason::NotDosName)
      passedOver.Add(0, Quoted(entry.name) + " is not an 8.3 name: a run passes over it");
    else
      passedOver.Add(0, Quoted(entry.name) + " differs from another file's name only in letter case: a run "
                                             "visits only one of them, " + Quoted(UpperCase(entry.name)));
  }
  passedOver.Finish("files a run passes over");

  std::unordered_set<std::string> upperNames;
  // The set holds every name listed, whatever its extension and even if a run passes over it.
  // "a.zip" and "A.ZIP" become one entry.
  for (const std::string& name : names) upperNames.insert(UpperCase(name));
  return upperNames;
}


void CheckListedFilesPresent(Checker& c, const std::string& masterPath, const std::vector<ListedName>& listed,
                             const std::string& downloadDirectory, const std::unordered_set<std::string>& present) {
  CappedFindings missing(c, FindingLevel::Note, masterPath);
  for (const ListedName& entry : listed) {
    // The set is in upper case and the listed name is compared as it stands, so it must be
    // upper-cased before it comes here.
    if (present.count(entry.name)) continue;
    missing.Add(entry.line, Quoted(entry.name) + " is listed but no longer in the download directory " +
                                Quoted(downloadDirectory));
  }
  missing.Finish("listed files no longer in the download directory");
}

// A note for each group of files of the download directory that hold the
// same bytes (an upload that came twice under two names): sizes first, so
// only files of one size are read.
void CheckIdenticalDownloads(Checker& c, const std::string& directory) {
  // Without this an empty directory would be mapped as "\" and the root's files compared.
  if (directory.empty()) return;
  std::string systemPath = MapDosPath(EndsWithSeparator(directory) ? directory : directory + "\\", c.fs, c.env);
  ContentIndex contents;
  std::vector<std::vector<std::string>> groups;
  int r = AddDirectoryFiles(contents, c.fs, systemPath, "");
  // The first failure stays in r and ends the comparison with a single note, so no groups are
  // reported from a partial result.
  if (r == 0) r = IdenticalGroups(contents, c.fs, &groups);
  if (r < 0) {
    c.Note(directory, 0, "its files could not be compared (" + MessageForError(c.fs, r, systemPath) + ")");
    return;
  }
  CappedFindings identical(c, FindingLevel::Note, directory);
  for (const std::vector<std::string>& group : groups) {
    std::string names;
    // A group of A.ZIP and B.ZIP reads: "A.ZIP", "B.ZIP" hold the same bytes: one upload kept
    // under 2 names.
    for (const std::string& name : group) names += (names.empty() ? "" : ", ") + Quoted(name);
    identical.Add(0, names + " hold the same bytes: one upload kept under " + std::to_string(group.size()) + " names");
  }
  // The cap counts groups, not files: seven groups give five notes and then "and 2 more".
  identical.Finish("groups of files that hold the same bytes");
}

}  // namespace taglis
