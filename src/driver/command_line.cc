#include "driver/command_line.h"

#include "board/options.h"

namespace taglis {

std::string VersionLine() { return std::string("taglis (TAGLIS 2.0c for Linux) ") + TAGLIS_VERSION; }

namespace {

// "  --category=CODE   with --batch: the category code of every record": an
// option that only some runs take says which.
std::string OptionUsageLine(const OptionRow& row) {
  std::string form = std::string(row.name);
  if (!row.value.empty()) form += "=" + std::string(row.value);
  std::string line = "  " + form + std::string(form.size() < 18 ? 18 - form.size() : 1, ' ');
  if (row.starts == 0 && (row.runs & kInteractiveRun) == 0) line += "with " + RunOptionNames(row.runs) + ": ";
  if (row.starts == 0 && (row.runs & kBatchRun) == 0) line += "without --batch: ";
  return line + std::string(row.usage) + "\n";
}

std::string OptionUsageLines() {
  std::string lines;
  for (const OptionRow& row : OptionTable()) lines += OptionUsageLine(row);
  return lines;
}

}  // namespace

std::string UsageText() {
  return "Usage: taglis [OPTION]... [SETUP-FILE]\n"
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
         "Options (before the setup file name; -- ends them):\n" +
         OptionUsageLines() +
         "\n"
         "Exit status: 0 normal end, 1 fatal report, 2 break key (Ctrl-C),\n"
         "3 stopped for too many category codes, 4 uploads need the sysop (--batch),\n"
         "64 usage error, 128+N stopped by signal N.\n"
         "\n"
         "Read more: man taglis\n";
}

std::string UsageErrorText(const std::string& reason) {
  return "taglis: " + reason + "\nTry 'taglis --help' for more information.\n";
}

bool HandleInfoRequest(const std::vector<std::string>& arguments, std::ostream& out) {
  CommandKind kind = ParseCommandLine(arguments).kind;
  if (kind == CommandKind::Help) {
    out << UsageText();
  } else if (kind == CommandKind::Version) {
    out << VersionLine() << '\n';
  } else {
    return false;
  }
  out.flush();
  return true;
}

}  // namespace taglis
