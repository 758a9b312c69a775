#include "board/failure_text.h"

// Implementation details: the fatal report keeps the original program's
// fixed message table ("Permission denied", "File not found"), which cannot
// say which file failed; this line is the plain-words companion written to
// stderr once the terminal is restored. The role is found by comparing the
// failing file's name with the names the run knows, so no file operation
// needs to know what part its file plays.

#include "platform/plain_text.h"
#include "runtime/backup_file.h"

namespace taglis {

void AddBoardFileRoles(std::vector<FileRole>& roles, const Setup& setup) {
  roles.push_back({"master listing", setup.masterListingPath});
  roles.push_back({"uploaded-files listing", setup.uploadedListingPath});
  roles.push_back({"category file", setup.categoryFilePath});
  roles.push_back({"backup of the master listing", BackupPathFor(setup.masterListingPath)});
}

std::string DescribeFailure(const FatalError& error, const std::vector<FileRole>& roles) {
  std::string line = "taglis: ";
  const std::string* role = nullptr;
  if (!error.path.empty())
    for (const FileRole& candidate : roles)
      if (candidate.path == error.path) {
        role = &candidate.role;
        break;
      }
  if (role) line += *role + " ";
  if (!error.path.empty()) {
    line += error.path;
    if (!error.systemPath.empty() && error.systemPath != error.path) line += " (" + error.systemPath + ")";
    line += ": ";
  } else if (!error.systemPath.empty()) {
    line += error.systemPath + ": ";
  }
  line += FailureReason(error);
  // Only the interactive run keeps the old table of 1200 lines: the line
  // says the way past it.
  if (error.kind == FailureKind::ListingTooLong && error.reason.empty())
    line += "; taglis --no-limit reads a listing of any length";
  // Names come from files and the command line: no control byte of theirs
  // reaches a terminal.
  return WithControlBytesVisible(line);
}

}  // namespace taglis
