// The run from the first screen to the last.
//
// Implementation details: every way a run can end early is an exception that
// unwinds to RunProgram — FatalError (a failing operation), BreakKeyPressed
// (Ctrl-C at a prompt), StopSignal (a stop signal from outside, a lost terminal) — so
// a whole run can be driven inside a test, and every file is closed on every
// way out. The flow owns all state of the run and hands each step what it
// needs.

#include "interactive/flow.h"

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "catalog/category_chooser.h"
#include "catalog/description_entry.h"
#include "catalog/directory_scan.h"
#include "runtime/errors.h"
#include "board/failure_text.h"
#include "platform/plain_text.h"
#include "board/record_rules.h"
#include "board/run_log.h"
#include "board/setup_file.h"
#include "listings/duplicate_check.h"
#include "listings/listing_index.h"
#include "listings/listing_record.h"
#include "listings/listing_store.h"
#include "platform/signals.h"

namespace taglis {

namespace {


void ShowStartScreens(Console& console) {
  ClearScreen(console);
  Locate(console, 1, 1);
  PrintText(console, {"TAGLIS version 2.0c"}, true);
  Pause(console, 2);

  ClearScreen(console);
  const std::string doubleLine(49, '\xCD');
  const std::string boxRows[] = {
      "\xD5" + doubleLine + "\xB8",
      "\xB3" + std::string(19, ' ') + "TAGLIS 2.0c" + std::string(19, ' ') + "\xB3",
      "\xD4" + doubleLine + "\xBE",
  };
  for (int i = 0; i < 3; ++i) {
    Locate(console, 5 + i, 15);
    PrintText(console, {boxRows[i]}, false);
  }
  // The run goes on at once; the title box is shown for as long as the
  // setup step takes to clear it.
  Refresh(console);
}

void ShowModeNotice(Console& console, const Setup& setup) {
  ShowHeader(console);
  if (setup.operatingMode == "1") return;
  ShowHeader(console);
  Locate(console, 12, 15);
  PrintText(console, {"Batch mode not currently supported!"}, false);
  Pause(console, 5);
}

TextFile AskListingChoice(Console& console, TextFiles& files, const Setup& setup) {
  for (;;) {
    ShowHeader(console);
    Locate(console, 10, 5);
    std::string answer =
        UpperCase(PromptText(console, "Start new FMS file listing or Add to existing FMS listing (S,A)", true));
    if (answer == "S") return OpenForRewriting(files, setup.masterListingPath);
    if (answer == "A") return OpenForAppending(files, setup.masterListingPath);
    PrintText(console, {"You must enter either A or S."}, false);
    Pause(console, 5);
  }
}

std::string AskScanChoice(Console& console, const Setup& setup) {
  Locate(console, 11, 5);
  std::string answer = UpperCase(PromptText(console, "Scan the U)pload directory or the D)ownload<U,D>", true));
  if (answer == "U") return setup.uploadDirectory;
  if (answer == "D") return setup.downloadDirectory;
  return "";
}

enum class FileResult { Added, Skipped, RunStopped };

// With --scan, before the file is described: a file the scanner does not
// call clean is shown with why and not catalogued (the log names it).
bool ScannerRefuses(Console& console, const Options& options, const ChildLimits& limits, const FileFacts& facts,
                    const std::string& systemPath, RunLog& log) {
  if (!options.scanProgram) return false;
  const ScanResult scanned = ScanUpload(*options.scanProgram, systemPath, limits);
  if (scanned.verdict == ScanVerdict::Clean) return false;
  const std::string name = WithoutTrailingBlanks(facts.name);
  ShowHeader(console);
  Locate(console, 11, 5);
  PrintText(console, {name + " is not catalogued:"}, true);
  for (std::size_t at = 0, row = 12; at < scanned.reason.size() && row <= 14; at += 75, ++row) {
    Locate(console, static_cast<int>(row), 5);
    PrintText(console, {scanned.reason.substr(at, 75)}, true);
  }
  Pause(console, 5);
  AppendToLog(log, "skipped " + name + " " + scanned.reason);
  return true;
}

// The name at the end of a mapped path.
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

FileResult CatalogueFile(Console& console, TextFiles& files, const Setup& setup, const RunEnvironment& run,
                         const ListingLookup& listings, TextFile masterWriter, const DirectoryScan& scan, RunLog& log,
                         const SideDescriptions* side) {
  const Options& options = run.options;
  FileFacts facts = ReadFileFacts(scan);
  DuplicateOutcome outcome = CheckDuplicates(console, facts.name, listings, setup.maxDescriptionLength);
  if (outcome.kind != DuplicateOutcome::Kind::SkipFile &&
      ScannerRefuses(console, options, run.scanLimits, facts, scan.current.path, log))
    return FileResult::Skipped;
  std::string description;
  switch (outcome.kind) {
    case DuplicateOutcome::Kind::SkipFile:
      // Counted in the log's summary, not named there run after run.
      return FileResult::Skipped;
    case DuplicateOutcome::Kind::UseListedDescription:
      description = outcome.description;
      break;
    case DuplicateOutcome::Kind::GoToDescription:
      // Without --diz or --descriptions the archive is never opened.
      description = EnterDescription(console, facts, setup,
                                     side          ? SourcedOffer(*side, *files.fs, scan.current.path,
                                                                  NameOf(scan.current.path), setup.maxDescriptionLength)
                                     : options.diz ? ArchiveOffer(*files.fs, scan.current.path, setup)
                                                   : DescriptionOffer{});
      break;
  }
  std::optional<std::string> categoryCode = ChooseCategory(console, files, setup);
  if (!categoryCode) return FileResult::RunStopped;
  std::vector<HeldLogLine> logged;
  if (log.IsOpen())
    logged.push_back({"added " + BuildListingRecord(facts, description, *categoryCode, setup.maxDescriptionLength),
                      WithoutTrailingBlanks(facts.name)});
  WriteThenLog(log, logged, [&] {
    WriteListingRecord(console, files, masterWriter, facts, description, *categoryCode, setup.maxDescriptionLength);
  });
  return FileResult::Added;
}

void ShowEndScreen(Console& console) {
  ShowHeader(console);
  Locate(console, 12, 17);
  PrintText(console, {"Thanks for using TAGLIS 2.0c"}, false);
  Pause(console, 5);
}

int ScanAndCatalogue(RunEnvironment& run, std::vector<FileRole>& roles, std::unique_ptr<ListingStore> tables,
                     const Setup& setup, RunLog& log, long& added, long& skipped);

int RunSteps(RunEnvironment& run, std::vector<FileRole>& roles) {
  Console& console = *run.console;
  TextFiles& files = *run.files;

  // The tables are reserved whole at start; --no-limit needs none.
  std::unique_ptr<ListingStore> tables;
  if (!run.options.noLimit) tables = std::make_unique<ListingStore>(CreateListingStore());
  SetTextMode(console);
  ShowStartScreens(console);

  ClearScreen(console);
  Locate(console, 5, 5);
  const std::string setupName = GetSetupFileName(console, CommandTail(run.arguments));
  roles.push_back({"setup file", setupName});
  const Setup setup = SetupNamed(console, files, setupName);
  AddBoardFileRoles(roles, setup);

  // The log is open before the master listing is, so a log that cannot be
  // opened ends the run before anything is written.
  RunLog log;
  if (run.options.logFile) {
    RefuseLogOnBoardFile(*files.fs, files.env, *run.options.logFile, roles);
    roles.push_back({"log file", *run.options.logFile});
    OpenRunLog(log, *files.fs, *run.options.logFile, run.now);
  }
  long added = 0, skipped = 0;
  // A run ended by the break key or a stop signal still ends its log with
  // what it did; one that failed, with why.
  try {
    return ScanAndCatalogue(run, roles, std::move(tables), setup, log, added, skipped);
  } catch (const FatalError& error) {
    LogRunFailure(log, *files.fs, files.env, run.options.logFile.value_or(""), &roles, run.now,
                  DescribeFailure(error, roles));
    throw;
  } catch (const BreakKeyPressed&) {
    LogStoppedRunSummary(log, RunSummaryText(added, skipped, 0, false), "the break key");
    throw;
  } catch (const StopSignal& stop) {
    LogStoppedRunSummary(log, RunSummaryText(added, skipped, 0, false), "signal " + std::to_string(stop.signal));
    throw;
  }
}

// From the listings to the end screen: every file of the scan directory.
int ScanAndCatalogue(RunEnvironment& run, std::vector<FileRole>& roles, std::unique_ptr<ListingStore> tables,
                     const Setup& setup, RunLog& log, long& added, long& skipped) {
  Console& console = *run.console;
  TextFiles& files = *run.files;
  // The listings as the run holds them: in the fixed tables, or with
  // --no-limit of any length in their index.
  std::unique_ptr<ListingLookup> listings;
  if (run.options.noLimit) {
    listings = std::make_unique<ListingIndex>(LoadListingIndex(files, setup));
  } else {
    LoadListings(*tables, files, setup);
    listings = std::move(tables);
  }
  ShowModeNotice(console, setup);

  TextFile masterWriter = AskListingChoice(console, files, setup);
  SyncOnClose(files, masterWriter);
  const std::string scanDirectory = AskScanChoice(console, setup);
  const std::vector<std::string> scanPatterns = ScanPatterns(run.options, scanDirectory, setup.defaultExtension);
  roles.push_back({"scan directory", scanDirectory});

  DirectoryScan scan;
  int status = kExitCompleted;
  int found = FindFirstOfAny(scan, *files.fs, files.env, scanPatterns);
  // --descriptions: what the scanned directory brings beside the uploads
  // (a directory that cannot be listed brings nothing).
  std::optional<SideDescriptions> side;
  if (run.options.descriptions) {
    side.emplace();
    ReadSideDescriptions(*files.fs, scan.directory, DescriptionOrder(run.options), &*side);
  }
  for (;; found = FindNext(scan)) {
    for (const PassedOverEntry& entry : scan.passedOver) AppendToLog(log, PassedOverText(entry));
    skipped += static_cast<long>(scan.passedOver.size());
    scan.passedOver.clear();
    if (found != 0) break;
    if (side && IsSideFile(NameOf(scan.current.path))) {  // read, never catalogued
      ++skipped;
      continue;
    }
    const FileResult result =
        CatalogueFile(console, files, setup, run, *listings, masterWriter, scan, log, side ? &*side : nullptr);
    if (result == FileResult::RunStopped) {
      status = kExitTooManyCategories;
      break;
    }
    ++(result == FileResult::Added ? added : skipped);
  }
  ShowEndScreen(console);
  CloseRunFiles(files, masterWriter, log, RunSummaryText(added, skipped, 0, false));
  return status;
}

}  // namespace

int RunProgram(RunEnvironment& run) {
  Console& console = *run.console;
  std::vector<FileRole> roles;
  auto fatal = [&](const FatalError& error) {
    run.failureLine = DescribeFailure(error, roles);
    return FatalReport(console, error);
  };
  try {
    try {
      return RunSteps(run, roles);
    } catch (const std::bad_alloc&) {
      return fatal(FatalError{"Out of memory", "RunProgram", {}, {}, ENOMEM});
    } catch (const FatalError& error) {
      return fatal(error);
    } catch (const BreakKeyPressed&) {
      return BreakReport(console);
    } catch (const LogRefused& refused) {
      // A usage error: no fatal report, the terminal left at once.
      if (console.io.renderer) console.io.renderer->Leave();
      CloseAllFiles(*run.files);
      run.failureLine = refused.line;
      return kExitUsage;
    }
  } catch (const StopSignal& stop) {
    // No report and no key wait: after SIGHUP there may be no terminal.
    if (console.io.renderer) console.io.renderer->Leave();
    CloseAllFiles(*run.files);
    return kExitSignalBase + stop.signal;
  }
}

}  // namespace taglis
