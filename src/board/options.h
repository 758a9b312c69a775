#ifndef TAGLIS_BOARD_OPTIONS_H_
#define TAGLIS_BOARD_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace taglis {

// What the options of the command line switch on. With none of them the run
// is the interactive run, exactly as without options.
struct Options {
  bool batch = false;      // --batch: catalogue every new file without a question
  bool download = false;   // --download: the batch run scans the download directory
  bool dryRun = false;     // --dry-run: the batch run writes and creates nothing
  bool diz = false;        // --diz: descriptions read from the archive's FILE_ID.DIZ / DESC.SDI
  bool check = false;      // --check: a read-only report on the board's files
  bool move = false;       // --move: the batch run moves each catalogued upload into the download directory
  bool sameContent = false;  // --same-content: the batch run skips a file whose bytes another has
  bool json = false;       // --json: the batch run's or the check's report as JSON Lines
  bool noLimit = false;    // --no-limit: the interactive run reads listings of any length
  bool test = false;       // --test: the batch run tests each archive whole first
  std::optional<std::string> category;  // --category=CODE, as given (not yet upper-cased)
  std::optional<std::string> logFile;   // --log=FILE
  std::optional<std::string> reject;    // --reject=DIR: the batch run sets uploads that need the sysop aside there
  // --ext=LIST: the extensions scanned instead of the setup's, upper-cased,
  // in the order given (each as the setup's extension line would be).
  std::optional<std::vector<std::string>> extensions;
  bool operator==(const Options&) const = default;
};

enum class CommandKind {
  Run,         // a run (interactive, batch or check), with `options` and `setupWords`
  Help,        // --help or -h as the whole command line
  Version,     // --version as the whole command line
  UsageError,  // `error` says why; the caller prints it and exits 64
};

struct CommandLine {
  CommandKind kind = CommandKind::Run;
  Options options;
  // The words after the options: the setup file name is these joined by
  // blanks and upper-cased (CommandTail), as without options.
  std::vector<std::string> setupWords;
  std::string error;  // one line, no line end
};

// Words at the start that begin with "--" are options, matched exactly, up
// to the first word that does not or up to "--", which ends them. A value is
// joined to its option with "=". "-h" is help only as the whole command line.
// Unless "--" ended the options, the setup file name may not start with a
// single-dash word ("-V"; "-h" only as the first word of all) nor hold a
// word that looks like an option ("--" words, "-h") after its first word.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The patterns a run scans its directory with: the directory, "*." and each
// extension of --ext, or the setup's extension line without it.
std::vector<std::string> ScanPatterns(const Options& options, const std::string& scanDirectory,
                                      const std::string& setupExtension);

}  // namespace taglis

#endif  // TAGLIS_BOARD_OPTIONS_H_
