/*
 * Makes the texts for help, version and usage errors, and answers the first two without a run.
 * main calls HandleInfoRequest before anything else; on false it parses the same arguments again
 * to choose the run. A usage error is also a false here, and main then writes its reason to stderr
 * through UsageErrorText.
 */
#include "driver/command_line.h"

#include "board/options.h"

namespace taglis {

// The std::string in front makes + join text, which two bare string literals cannot do.
std::string VersionLine() { return std::string("taglis (TAGLIS 2.0c for Linux) ") + TAGLIS_VERSION; }

// The pieces join into one literal, so each line needs its own \n. The last piece has one too,
// which is why HandleInfoRequest adds a line end only after VersionLine.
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
         "Options (before the setup file name; -- ends them):\n"
         "  --batch           catalogue every new file without a question\n"
         "  --download        with --batch: scan the download directory, not the upload\n"
         "  --category=CODE   with --batch: the category code of every record\n"
         "  --dry-run         with --batch: report what would be written, write nothing\n"
         "  --log=FILE        append a line per file handled to FILE\n"
         "  --diz             descriptions from the archive (FILE_ID.DIZ, DESC.SDI)\n"
         "  --check           report what a run would trip over; change nothing\n"
         "  --ext=LIST        scan these extensions (--ext=ZIP,ARJ,LZH), not the setup's\n"
         "  --no-limit        without --batch: read listings of any length\n"
         "  --json            with --batch or --check: the report as JSON Lines\n"
         "  --move            with --batch: move listed uploads to the download directory\n"
         "  --same-content    with --batch: skip a file whose bytes another file has\n"
         "  --test            with --batch: test each archive whole; skip a damaged one\n"
         "  --reject=DIR      with --batch: set uploads that need the sysop aside in DIR\n"
         "\n"
         "Exit status: 0 normal end, 1 fatal report, 2 break key (Ctrl-C),\n"
         "3 stopped for too many category codes, 64 usage error,\n"
         "128+N stopped by signal N.\n"
         "\n"
         "Read more: man taglis\n";
}

// `reason` comes without a line end, as the one added here closes its line.
std::string UsageErrorText(const std::string& reason) {
  return "taglis: " + reason + "\nTry 'taglis --help' for more information.\n";
}

bool HandleInfoRequest(const std::vector<std::string>& arguments, std::ostream& out) {
  // Only the kind is looked at; for kinds other than help and version nothing is written to `out`.
  CommandKind kind = ParseCommandLine(arguments).kind;
  if (kind == CommandKind::Help) {
    out << UsageText();
  } else if (kind == CommandKind::Version) {
    out << VersionLine() << '\n';
  } else {
    return false;
  }
  // Sends the text on at once instead of leaving it in the stream's buffer until the caller ends.
  out.flush();
  return true;
}

}  // namespace taglis
