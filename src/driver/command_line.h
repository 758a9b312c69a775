#ifndef TAGLIS_DRIVER_COMMAND_LINE_H_
#define TAGLIS_DRIVER_COMMAND_LINE_H_

#include <ostream>
#include <string>
#include <vector>

namespace taglis {

// The one line `taglis --version` prints, without its line end.
std::string VersionLine();

// The short usage text of `taglis --help`, ending with a line end.
std::string UsageText();

// What a usage error writes on stderr: the reason and a pointer to
// --help, each on a line of its own.
std::string UsageErrorText(const std::string& reason);

// Whether the arguments (without the program's name) ask for the usage text
// or the version line rather than a run. Only a command line of exactly one
// argument, "--help", "-h" or "--version", does; then the text is written to
// `out` and the answer is true, and the caller ends with status 0 without
// opening any file. Anything else is a setup file name ("./-x" reaches a file
// called "-x"; "--help extra" is a name of two words) and the answer is false.
bool HandleInfoRequest(const std::vector<std::string>& arguments, std::ostream& out);

}  // namespace taglis

#endif  // TAGLIS_DRIVER_COMMAND_LINE_H_
