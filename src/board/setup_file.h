#ifndef TAGLIS_BOARD_SETUP_FILE_H_
#define TAGLIS_BOARD_SETUP_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/setup.h"
#include "runtime/text_file.h"

namespace taglis {

struct ObtainedSetup {
  Setup setup;
  std::string setupFileName;
};

// The command tail: the arguments joined by single blanks, blanks in front
// dropped, a to z upper-cased.
std::string CommandTail(const std::vector<std::string>& arguments);

ObtainedSetup ObtainSetup(Console& console, TextFiles& files, const std::string& commandTail);
std::string GetSetupFileName(Console& console, const std::string& commandTail);
// The setup of the file `name`: read when it exists, else asked for and created.
Setup SetupNamed(Console& console, TextFiles& files, const std::string& name);
bool SetupFileExists(TextFiles& files, const std::string& name);
Setup ReadSetupFile(TextFiles& files, const std::string& name);
Setup CreateSetupFile(Console& console, TextFiles& files, const std::string& name);

// The text of a value as it stands on its line: unchanged, or in double
// quotes when it would not read back as itself (a comma, or blanks at an end).
std::string SetupLineText(const std::string& value);

}  // namespace taglis

#endif  // TAGLIS_BOARD_SETUP_FILE_H_
