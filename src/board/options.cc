#include "board/options.h"

// Implementation details: the options are a small table of our own rather
// than getopt_long, since getopt accepts abbreviations and would take
// options from anywhere on the line, and here everything after the first
// word that is not an option is the setup file's name, blanks and all. Words
// in that name that look like options are refused rather than taken as part
// of it: a setup file "TAGLIS.CFG --BATCH" created by ten questions is never
// what was meant.

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

#include "catalog/directory_scan.h"
#include "platform/plain_text.h"

namespace taglis {

namespace {

// Each item of "--ext=zip,ARJ" as given; empty ones too, so that
// ExtensionListError can refuse them.
std::vector<std::string> SplitExtensionList(const std::string& list) {
  std::vector<std::string> items;
  for (std::size_t start = 0;;) {
    std::size_t comma = list.find(',', start);
    items.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// An item that the scan could never match: a dot or a blank in it, or a
// path. The setup's extension line is written without its dot.
std::string ExtensionError(const std::string& item) {
  if (item.find_first_of("\\/:") != std::string::npos) return "--ext takes extensions, not paths: " + item;
  if (item.find_first_of(" \t") != std::string::npos)
    return "--ext takes an extension without blanks: " + Quoted(item);
  if (item.find('.') == std::string::npos) return {};
  std::size_t first = item.find_first_not_of('.');
  if (first == std::string::npos) return "--ext takes extensions, not a dot alone: " + Quoted(item);
  std::string bare = item.substr(first, item.find_last_not_of('.') + 1 - first);
  if (bare.find('.') != std::string::npos) return "--ext takes an extension without a dot: " + Quoted(item);
  return "--ext takes an extension without its dot: " + Quoted(item) + " (" + bare + ")";
}

std::string ExtensionListError(const std::string& list) {
  std::set<std::string> seen;
  for (const std::string& item : SplitExtensionList(list)) {
    if (item.empty()) return "--ext has an empty item: " + Quoted(list);
    if (std::string why = ExtensionError(item); !why.empty()) return why;
    if (!seen.insert(UpperCase(item)).second) return "--ext names " + UpperCase(item) + " twice";
  }
  return {};
}

std::vector<std::string> ExtensionList(const std::string& list) {
  std::vector<std::string> extensions = SplitExtensionList(list);
  for (std::string& extension : extensions) extension = UpperCase(extension);
  return extensions;
}

template <bool Options::*kField>
void SwitchOn(Options& options, const std::string&) {
  options.*kField = true;
}

template <std::optional<std::string> Options::*kField>
void Keep(Options& options, const std::string& value) {
  options.*kField = value;
}

constexpr unsigned kEveryRun = kInteractiveRun | kBatchRun;  // and not the check, which changes nothing

const OptionRow kOptionTable[] = {
    {.name = "--batch", .runs = kBatchRun, .starts = kBatchRun,
     .usage = "catalogue every new file without a question", .apply = SwitchOn<&Options::batch>},
    {.name = "--download", .runs = kBatchRun, .usage = "scan the download directory, not the upload",
     .apply = SwitchOn<&Options::download>},
    {.name = "--category", .value = "CODE", .runs = kBatchRun, .usage = "the category code of every record",
     .apply = Keep<&Options::category>},
    {.name = "--dry-run", .runs = kBatchRun, .usage = "report what would be written, write nothing",
     .apply = SwitchOn<&Options::dryRun>},
    {.name = "--log", .value = "FILE", .runs = kEveryRun, .notWith = {"--dry-run", ", which writes nothing"},
     .usage = "append a line per file handled to FILE", .apply = Keep<&Options::logFile>},
    {.name = "--diz", .runs = kEveryRun, .usage = "descriptions from the archive (FILE_ID.DIZ, DESC.SDI)",
     .apply = SwitchOn<&Options::diz>},
    {.name = "--check", .runs = kCheckRun, .starts = kCheckRun,
     .usage = "report what a run would trip over; change nothing", .apply = SwitchOn<&Options::check>},
    {.name = "--ext", .value = "LIST", .runs = kEveryRun,
     .usage = "scan these extensions (--ext=ZIP,ARJ,LZH), not the setup's",
     .apply = [](Options& o, const std::string& v) { o.extensions = ExtensionList(v); },
     .valueError = ExtensionListError},
    {.name = "--no-limit", .runs = kInteractiveRun,
     .notInBatchRun = "is for the interactive run; the batch run has no limit",
     .usage = "read listings of any length", .apply = SwitchOn<&Options::noLimit>},
    {.name = "--json", .runs = kBatchRun | kCheckRun, .usage = "the report as JSON Lines",
     .apply = SwitchOn<&Options::json>},
    {.name = "--move", .runs = kBatchRun,
     .notWith = {"--download", ": it moves uploads into the download directory"},
     .usage = "move listed uploads to the download directory", .apply = SwitchOn<&Options::move>},
    {.name = "--same-content", .runs = kBatchRun, .usage = "skip a file whose bytes another file has",
     .apply = SwitchOn<&Options::sameContent>},
    {.name = "--test", .runs = kBatchRun, .usage = "test each archive whole; skip a damaged one",
     .apply = SwitchOn<&Options::test>},
    {.name = "--scan", .value = "PROGRAM", .runs = kEveryRun,
     .usage = "scan each new upload with PROGRAM first; skip it unless 0", .apply = Keep<&Options::scanProgram>},
    {.name = "--reject", .value = "DIR", .runs = kBatchRun,
     .notWith = {"--download", ": it sets uploads aside"},
     .usage = "set uploads that need the sysop aside in DIR", .apply = Keep<&Options::reject>},
    {.name = "--descriptions", .value = "LIST", .runs = kEveryRun,
     .usage = "descriptions from LIST: tic,diz,files.bbs,descript.ion",
     .apply = Keep<&Options::descriptions>, .valueError = DescriptionListError},
};

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionTable)
    if (row.name == name) return &row;
  return nullptr;
}

// --reject: the batch run's, and not of a run over the download directory
// (its files are catalogued already; none is an upload to set aside).
// The reason quotes the command line's words: none of their bytes reaches
// the terminal as a control.
CommandLine Refused(const std::string& why) {
  CommandLine refused;
  refused.kind = CommandKind::UsageError;
  refused.error = WithControlBytesVisible(why);
  return refused;
}

// An option given on the command line, with its value as written.
struct GivenOption {
  const OptionRow* row;
  std::string value;
};

bool IsGiven(const std::vector<GivenOption>& given, std::string_view name) {
  for (const GivenOption& option : given)
    if (option.row->name == name) return true;
  return false;
}

// --check wins over --batch: it changes nothing, so it is the one that
// refuses the others.
unsigned RunOf(const std::vector<GivenOption>& given) {
  unsigned run = kInteractiveRun;
  for (const GivenOption& option : given)
    if (option.row->starts > run) run = option.row->starts;
  return run;
}

std::string CheckRunTakes() {
  std::string names;
  for (const OptionRow& row : kOptionTable) {
    if ((row.runs & kCheckRun) == 0 || row.starts != 0) continue;
    names += (names.empty() ? "" : " or ") + std::string(row.name);
  }
  return names;
}

// Why an option does not belong to the run; empty when it does.
std::string OutsideItsRunError(const OptionRow& row, unsigned run) {
  if ((row.runs & run) != 0) return {};
  if (run == kCheckRun) return "--check takes no other option but " + CheckRunTakes();
  if (run == kInteractiveRun) return std::string(row.name) + " needs " + RunOptionNames(row.runs);
  if (!row.notInBatchRun.empty()) return std::string(row.name) + " " + std::string(row.notInBatchRun);
  return std::string(row.name) + " does not go with --batch";
}

// The rules of which options go together, in the order of the table's
// rows: the values, the runs, the pairs, the setup file name. Empty when
// they do.
std::string CombinationError(std::vector<GivenOption> given, bool haveSetupName) {
  std::sort(given.begin(), given.end(),
            [](const GivenOption& a, const GivenOption& b) { return a.row < b.row; });
  for (const GivenOption& option : given)
    if (option.row->valueError != nullptr)
      if (std::string why = option.row->valueError(option.value); !why.empty()) return why;
  const unsigned run = RunOf(given);
  for (const GivenOption& option : given)
    if (std::string why = OutsideItsRunError(*option.row, run); !why.empty()) return why;
  for (const GivenOption& option : given) {
    const OptionConflict& conflict = option.row->notWith;
    if (!conflict.other.empty() && IsGiven(given, conflict.other))
      return std::string(option.row->name) + " does not go with " + std::string(conflict.other) +
             std::string(conflict.why);
  }
  if (run != kInteractiveRun && !haveSetupName) return RunOptionNames(run) + " needs a setup file name";
  return {};
}

// A word a user means as an option: "--" and the "--" words, and "-h".
bool LooksLikeOption(const std::string& word) { return word.rfind("--", 0) == 0 || word == "-h"; }

// Options written where the setup file name goes; empty when there are
// none. `firstOnLine`: the name is the whole command line.
std::string MisplacedOptionError(const std::vector<std::string>& setupWords, bool firstOnLine) {
  if (setupWords.empty()) return {};
  const std::string& first = setupWords.front();
  // "-" alone is a name; "./-x" reaches a file called "-x".
  if (first.size() > 1 && first[0] == '-' && first[1] != '-') {
    if (first != "-h") return "unknown option " + first.substr(0, first.find('='));
    if (!firstOnLine) return "-h goes alone on the command line";
  }
  for (std::size_t i = 1; i < setupWords.size(); ++i)
    if (LooksLikeOption(setupWords[i])) return "options go before the setup file name";
  return {};
}

}  // namespace

std::span<const OptionRow> OptionTable() { return kOptionTable; }

std::string RunOptionNames(unsigned runs) {
  std::string names;
  for (const OptionRow& row : kOptionTable) {
    if ((row.starts & runs) == 0) continue;
    names += (names.empty() ? "" : " or ") + std::string(row.name);
  }
  return names;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine command;
  if (arguments.size() == 1) {
    const std::string& only = arguments.front();
    if (only == "--help" || only == "-h") {
      command.kind = CommandKind::Help;
      return command;
    }
    if (only == "--version") {
      command.kind = CommandKind::Version;
      return command;
    }
  }

  // A command line that starts with an info request and goes on has always
  // been a setup file name ("--help extra" is the file "--HELP EXTRA"), and
  // stays one.
  const bool startsWithInfoRequest =
      !arguments.empty() && (arguments.front() == "--help" || arguments.front() == "--version");
  bool optionsEnded = false;  // by "--": every word after it is the name's
  std::vector<GivenOption> given;
  std::size_t next = 0;
  for (; next < arguments.size() && !startsWithInfoRequest; ++next) {
    const std::string& word = arguments[next];
    if (word.rfind("--", 0) != 0) break;
    if (word == "--") {
      ++next;
      optionsEnded = true;
      break;
    }
    if (word == "--help" || word == "--version") return Refused(word + " goes alone on the command line");
    std::size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    const OptionRow* option = FindOption(name);
    if (option == nullptr) return Refused("unknown option " + name);
    if (IsGiven(given, name)) return Refused(name + " is given twice");
    std::string value;
    if (!option->value.empty()) {
      if (equals == std::string::npos || equals + 1 == word.size())
        return Refused(name + " needs a value: " + name + "=VALUE");
      value = word.substr(equals + 1);
    } else if (equals != std::string::npos) {
      return Refused(name + " takes no value");
    }
    option->apply(command.options, value);
    given.push_back({option, value});
  }
  command.setupWords.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
  if (!optionsEnded) {
    if (std::string why = MisplacedOptionError(command.setupWords, next == 0); !why.empty()) return Refused(why);
  }

  bool haveSetupName = false;
  for (const std::string& word : command.setupWords)
    if (word.find_first_not_of(' ') != std::string::npos) haveSetupName = true;
  if (std::string why = CombinationError(given, haveSetupName); !why.empty()) return Refused(why);
  return command;
}

std::vector<DescriptionSource> DescriptionOrder(const Options& options) {
  if (!options.descriptions) return {};
  std::vector<DescriptionSource> order = DescriptionSourceList(*options.descriptions);
  if (options.diz && std::find(order.begin(), order.end(), DescriptionSource::Diz) == order.end())
    order.push_back(DescriptionSource::Diz);
  return order;
}

std::vector<std::string> ScanPatterns(const Options& options, const std::string& scanDirectory,
                                      const std::string& setupExtension) {
  if (!options.extensions) return {ScanPattern(scanDirectory, setupExtension)};
  std::vector<std::string> patterns;
  for (const std::string& extension : *options.extensions) patterns.push_back(ScanPattern(scanDirectory, extension));
  return patterns;
}

}  // namespace taglis
