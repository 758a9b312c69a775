#ifndef TAGLIS_BOARD_FAILURE_TEXT_H_
#define TAGLIS_BOARD_FAILURE_TEXT_H_

#include <string>
#include <vector>

#include "board/setup_file.h"
#include "runtime/errors.h"

namespace taglis {

// A file of the board, by the part it plays in a run: "setup file",
// "uploaded-files listing", "master listing", "category file",
// "scan directory", "log file"; and its name as the setup (or the command
// line) gives it.
struct FileRole {
  std::string role;
  std::string path;
};

// Adds the board files that a setup names, by their parts: the master
// listing, the uploaded-files listing, the category file and the master
// listing's backup.
void AddBoardFileRoles(std::vector<FileRole>& roles, const Setup& setup);

// One line (no line end) naming what failed, for stderr:
//   taglis: master listing C:\RBBS\MASTER.LST (/srv/rbbs/master.lst): locked by another taglis run
// The role is the first of `roles` whose path is the failure's path; a
// failure on no known file gives "taglis: REASON" with its path, if any.
std::string DescribeFailure(const FatalError& error, const std::vector<FileRole>& roles);

}  // namespace taglis

#endif  // TAGLIS_BOARD_FAILURE_TEXT_H_
