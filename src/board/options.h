#ifndef TAGLIS_BOARD_OPTIONS_H_
#define TAGLIS_BOARD_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/upload_descriptions.h"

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
  std::optional<std::string> scanProgram;  // --scan=PROGRAM: asked about each new upload first
  std::optional<std::string> reject;    // --reject=DIR: the batch run sets uploads that need the sysop aside there
  // --ext=LIST: the extensions scanned instead of the setup's, upper-cased,
  // in the order given (each as the setup's extension line would be).
  std::optional<std::vector<std::string>> extensions;
  // --descriptions=LIST: where descriptions come from, in the sysop's order
  // (diz, tic, files.bbs, descript.ion), as given.
  std::optional<std::string> descriptions;
  bool operator==(const Options&) const = default;
};

// The runs a command line can start, as bits of a set: the interactive run
// is the one without --batch or --check.
enum RunBit : unsigned {
  kInteractiveRun = 1u << 0,
  kBatchRun = 1u << 1,
  kCheckRun = 1u << 2,
};

// An option that another cannot go with, and why ("--log does not go with
// --dry-run" + why).
struct OptionConflict {
  std::string_view other{};  // the other option's name; empty: none
  std::string_view why{};    // the message's end, from its first mark (", which writes nothing")
};

// One option of the command line. The parser, the usage text and its rules
// of which options go together read these rows and nothing else, so a new
// option is a row here, a field of Options, the step that reads it and its
// paragraph in the manual.
struct OptionRow {
  std::string_view name{};  // with its leading "--"
  // The value's word in the usage ("CODE" in --category=CODE); empty when
  // the option takes no value.
  std::string_view value{};
  // The runs (RunBit) it belongs to; given in another run, it is refused.
  // The option that starts a run (`starts`) belongs to that run alone.
  unsigned runs = 0;
  unsigned starts = 0;  // the run it starts (--batch, --check), which then needs a setup file name
  // Why it is refused in the batch run when it does not belong there
  // ("is for the interactive run; ..."); empty: "does not go with --batch".
  std::string_view notInBatchRun{};
  OptionConflict notWith{};
  std::string_view usage{};  // its usage line's text, after "with --batch: " when only some runs take it
  void (*apply)(Options& options, const std::string& value) = nullptr;
  // Why a value is refused, quoting it; empty when it is taken. nullptr: any value.
  std::string (*valueError)(const std::string& value) = nullptr;
};

// Every option, in the order of the usage text.
std::span<const OptionRow> OptionTable();

// The options that start the given runs (RunBit), joined by " or ":
// "--batch or --check" for kBatchRun | kCheckRun.
std::string RunOptionNames(unsigned runs);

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

// The description sources of --descriptions in order, "diz" last when
// --diz is given and the list lacks it; empty without --descriptions (the
// runs then take --diz alone as before).
std::vector<DescriptionSource> DescriptionOrder(const Options& options);

// The patterns a run scans its directory with: the directory, "*." and each
// extension of --ext, or the setup's extension line without it.
std::vector<std::string> ScanPatterns(const Options& options, const std::string& scanDirectory,
                                      const std::string& setupExtension);

}  // namespace taglis

#endif  // TAGLIS_BOARD_OPTIONS_H_
