#include "board/options.h"

// Implementation details: the options are a small table of our own rather
// than getopt_long, since getopt accepts abbreviations and would take
// options from anywhere on the line, and here everything after the first
// word that is not an option is the setup file's name, blanks and all. Words
// in that name that look like options are refused rather than taken as part
// of it: a setup file "TAGLIS.CFG --BATCH" created by ten questions is never
// what was meant.

#include <cstddef>
#include <set>
#include <vector>

#include "catalog/directory_scan.h"
#include "platform/plain_text.h"

namespace taglis {

namespace {

// "zip,ARJ" as {"ZIP", "ARJ"}; every item kept, empty ones too, so that
// ExtensionListError can refuse them.
std::vector<std::string> SplitExtensionList(const std::string& list) {
  std::vector<std::string> items;
  for (std::size_t start = 0;;) {
    std::size_t comma = list.find(',', start);
    items.push_back(UpperCase(list.substr(start, comma - start)));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

std::string ExtensionListError(const std::vector<std::string>& extensions) {
  std::set<std::string> seen;
  for (const std::string& extension : extensions) {
    if (extension.empty()) return "--ext has an empty item: --ext=ZIP,ARJ";
    if (extension.find_first_of("\\/:") != std::string::npos)
      return "--ext takes extensions, not paths: " + extension;
    if (!seen.insert(extension).second) return "--ext names " + extension + " twice";
  }
  return {};
}

struct KnownOption {
  const char* name;  // with its leading "--"
  bool takesValue;   // written --name=VALUE
  void (*apply)(Options&, const std::string& value);
  bool (*given)(const Options&);
};

const KnownOption kOptions[] = {
    {"--batch", false, [](Options& o, const std::string&) { o.batch = true; },
     [](const Options& o) { return o.batch; }},
    {"--download", false, [](Options& o, const std::string&) { o.download = true; },
     [](const Options& o) { return o.download; }},
    {"--category", true, [](Options& o, const std::string& v) { o.category = v; },
     [](const Options& o) { return o.category.has_value(); }},
    {"--dry-run", false, [](Options& o, const std::string&) { o.dryRun = true; },
     [](const Options& o) { return o.dryRun; }},
    {"--log", true, [](Options& o, const std::string& v) { o.logFile = v; },
     [](const Options& o) { return o.logFile.has_value(); }},
    {"--diz", false, [](Options& o, const std::string&) { o.diz = true; },
     [](const Options& o) { return o.diz; }},
    {"--check", false, [](Options& o, const std::string&) { o.check = true; },
     [](const Options& o) { return o.check; }},
    {"--move", false, [](Options& o, const std::string&) { o.move = true; },
     [](const Options& o) { return o.move; }},
    {"--same-content", false, [](Options& o, const std::string&) { o.sameContent = true; },
     [](const Options& o) { return o.sameContent; }},
    {"--json", false, [](Options& o, const std::string&) { o.json = true; },
     [](const Options& o) { return o.json; }},
    {"--no-limit", false, [](Options& o, const std::string&) { o.noLimit = true; },
     [](const Options& o) { return o.noLimit; }},
    {"--ext", true, [](Options& o, const std::string& v) { o.extensions = SplitExtensionList(v); },
     [](const Options& o) { return o.extensions.has_value(); }},
    {"--test", false, [](Options& o, const std::string&) { o.test = true; },
     [](const Options& o) { return o.test; }},
    {"--reject", true, [](Options& o, const std::string& v) { o.reject = v; },
     [](const Options& o) { return o.reject.has_value(); }},
};

// --reject: the batch run's, and not of a run over the download directory
// (its files are catalogued already; none is an upload to set aside).
std::string RejectError(const Options& o) {
  if (!o.reject) return {};
  if (o.check) return "--check takes no other option but --json";
  if (!o.batch) return "--reject needs --batch";
  if (o.download) return "--reject does not go with --download: it sets uploads aside";
  return {};
}

// The reason quotes the command line's words: none of their bytes reaches
// the terminal as a control.
CommandLine Refused(const std::string& why) {
  CommandLine refused;
  refused.kind = CommandKind::UsageError;
  refused.error = WithControlBytesVisible(why);
  return refused;
}

// The rules of which options go together; empty when they do.
std::string CombinationError(const Options& o, bool haveSetupName) {
  if (o.extensions)
    if (std::string why = ExtensionListError(*o.extensions); !why.empty()) return why;
  if (std::string why = RejectError(o); !why.empty()) return why;
  if (o.check) {
    if (o.batch || o.download || o.dryRun || o.diz || o.test || o.category || o.logFile || o.extensions || o.noLimit || o.move || o.sameContent)
      return "--check takes no other option but --json";
    if (!haveSetupName) return "--check needs a setup file name";
    return {};
  }
  if (!o.batch) {
    if (o.json) return "--json needs --batch or --check";
    if (o.download) return "--download needs --batch";
    if (o.category) return "--category needs --batch";
    if (o.dryRun) return "--dry-run needs --batch";
    if (o.move) return "--move needs --batch";
    if (o.sameContent) return "--same-content needs --batch";
    if (o.test) return "--test needs --batch";
  }
  if (o.move && o.download) return "--move does not go with --download: it moves uploads into the download directory";
  if (o.batch && o.noLimit) return "--no-limit is for the interactive run; the batch run has no limit";
  if (o.dryRun && o.logFile) return "--log does not go with --dry-run, which writes nothing";
  if (o.batch && !haveSetupName) return "--batch needs a setup file name";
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
    const KnownOption* option = nullptr;
    for (const KnownOption& candidate : kOptions)
      if (name == candidate.name) option = &candidate;
    if (option == nullptr) return Refused("unknown option " + name);
    if (option->given(command.options)) return Refused(name + " is given twice");
    if (option->takesValue) {
      if (equals == std::string::npos || equals + 1 == word.size())
        return Refused(name + " needs a value: " + name + "=VALUE");
      option->apply(command.options, word.substr(equals + 1));
    } else {
      if (equals != std::string::npos) return Refused(name + " takes no value");
      option->apply(command.options, {});
    }
  }
  command.setupWords.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
  if (!optionsEnded) {
    if (std::string why = MisplacedOptionError(command.setupWords, next == 0); !why.empty()) return Refused(why);
  }

  bool haveSetupName = false;
  for (const std::string& word : command.setupWords)
    if (word.find_first_not_of(' ') != std::string::npos) haveSetupName = true;
  if (std::string why = CombinationError(command.options, haveSetupName); !why.empty()) return Refused(why);
  return command;
}

std::vector<std::string> ScanPatterns(const Options& options, const std::string& scanDirectory,
                                      const std::string& setupExtension) {
  if (!options.extensions) return {ScanPattern(scanDirectory, setupExtension)};
  std::vector<std::string> patterns;
  for (const std::string& extension : *options.extensions) patterns.push_back(ScanPattern(scanDirectory, extension));
  return patterns;
}

}  // namespace taglis
