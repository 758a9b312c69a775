#ifndef TAGLIS_CHECK_BOARD_CHECK_H_
#define TAGLIS_CHECK_BOARD_CHECK_H_

#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace taglis {

// What a board's files hold that a run would trip over or that would harm
// the listing. An error would stop a run, misalign the listing or make a run
// do other than the sysop meant; a note is worth knowing but harms nothing.
enum class FindingLevel { Error, Note };

struct Finding {
  FindingLevel level = FindingLevel::Error;
  // Both texts are UTF-8 that no terminal acts on: the board's CP437 bytes
  // as their letters, control bytes as \xNN.
  std::string file;  // as the setup (or the command line) names it
  long line = 0;     // counting from 1; 0 when the finding is about the whole file
  std::string text;  // plain words, no line end
  bool operator==(const Finding&) const = default;
};

// Reads everything a run would read, starting from the setup file named
// `setupFileName` (a DOS path, mapped as a run maps it), and changes
// nothing: every file is opened for reading only, no lock is taken and
// nothing is created. The findings come in the order the files are read.
std::vector<Finding> CheckBoard(FileSystem& fs, const EnvironmentLookup& env, const std::string& setupFileName);

// The report: one line per finding, errors first, each
// "FILE: line N: error: TEXT" (or "FILE: note: TEXT"), then a closing count.
std::string FormatFindings(const std::vector<Finding>& findings);

// 1 when any finding is an error, 0 otherwise.
int CheckExitStatus(const std::vector<Finding>& findings);

}  // namespace taglis

#endif  // TAGLIS_CHECK_BOARD_CHECK_H_
