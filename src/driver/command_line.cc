#include "driver/command_line.h"

namespace taglis {

std::string VersionLine() { return std::string("taglis (TAGLIS 2.0c for Linux) ") + TAGLIS_VERSION; }

std::string UsageText() {
  return "Usage: taglis [SETUP-FILE]\n"
         "       taglis --help | -h | --version\n"
         "\n"
         "Adds one fixed-column line per new file to an RBBS board's master FMS\n"
         "file listing. For each file of the board's upload or download directory\n"
         "it shows the name, size and date, warns when a listing already names the\n"
         "file, asks for a description and a category code, and appends the record.\n"
         "\n"
         "SETUP-FILE is read when it exists and created by ten questions when it\n"
         "does not; without it, its name is asked for. DOS paths work: \\ or /\n"
         "separate names, letter case need not match, and a drive X: is the\n"
         "directory in the environment variable TAGLIS_DRIVE_X.\n"
         "\n"
         "Exit status: 0 normal end, 1 fatal report, 2 break key (Ctrl-C),\n"
         "3 stopped for too many category codes, 128+N stopped by signal N.\n"
         "\n"
         "Read more: man taglis\n";
}

bool HandleInfoRequest(const std::vector<std::string>& arguments, std::ostream& out) {
  if (arguments.size() != 1) return false;
  const std::string& only = arguments.front();
  if (only == "--help" || only == "-h") {
    out << UsageText();
  } else if (only == "--version") {
    out << VersionLine() << '\n';
  } else {
    return false;
  }
  out.flush();
  return true;
}

}  // namespace taglis
