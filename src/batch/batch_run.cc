#include "batch/batch_run.h"

// Implementation details: the batch run is a flow of its own beside the
// interactive one, made of the same parts: the setup reader, the directory
// scan, the record builder and the master listing's writer (so a record is
// byte for byte what the interactive run writes for the same answers), and
// the duplicate check's 12-column key. It shows no screen and reads no key;
// the listings are read into a hash index instead of the fixed tables, since
// no screen limits their length here, and the category file is read once to
// check the code before anything is written. Each file of the scan goes down
// one ordered list of steps (upload_steps.h) to one outcome, which the
// report, the JSON and the log render (upload_outcome.h). Like the
// interactive flow, every way a run ends early is an exception that unwinds
// to RunBatch, which closes every file and turns it into the exit status.

#include <unistd.h>

#include <iostream>
#include <new>
#include <optional>

#include "batch/batch_moves.h"
#include "batch/batch_rejects.h"
#include "batch/folder_checks.h"
#include "batch/batch_start.h"
#include "batch/json_lines.h"
#include "batch/record_block.h"
#include "batch/sysop_notice.h"
#include "batch/upload_steps.h"
#include "board/failure_text.h"
#include "board/record_rules.h"
#include "board/run_log.h"
#include "catalog/directory_scan.h"
#include "catalog/same_content.h"
#include "listings/listing_index.h"
#include "listings/listing_record.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/plain_text.h"
#include "platform/signals.h"
#include "runtime/errors.h"

namespace taglis {

namespace {

// The name at the end of a mapped path.
std::string LastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void ReportPassedOver(BatchRun& run, DirectoryScan& scan) {
  for (const PassedOverEntry& entry : scan.passedOver) TakePassedOver(run, scan.directory, entry);
  scan.passedOver.clear();
}

// The board's files are read and checked, the scan started, then each file
// it finds goes down the steps; the records go out block by block.
// `boardKnown` is set once the board's files are known and the log is none
// of them.
int RunScan(BatchEnvironment& batch, Report& report, RunCounts& counts, RunLog& log, std::vector<FileRole>& roles,
            bool& boardKnown) {
  TextFiles& files = *batch.files;
  const Options& options = batch.options;
  RefuseLoneLineFeeds(files, roles.front().path);
  const Setup setup = ReadSetupFile(files, roles.front().path);
  const std::string scanDirectory = options.download ? setup.downloadDirectory : setup.uploadDirectory;
  AddBoardFileRoles(roles, setup);
  if (options.logFile) RefuseLogOnBoardFile(*files.fs, files.env, *options.logFile, roles);
  boardKnown = true;
  roles.push_back({options.download ? "download directory" : "upload directory", scanDirectory});
  RefuseFoldersThatAreOne(files, setup, options);
  for (const std::string& path : {setup.uploadedListingPath, setup.masterListingPath, setup.categoryFilePath})
    RefuseLoneLineFeeds(files, path);

  // A typed code is upper-cased as the category question upper-cases an
  // answer; the default category is taken as it stands, as an empty answer
  // takes it, so the records are those of the interactive run.
  const std::string categoryCode = options.category ? UpperCase(*options.category) : setup.defaultCategory;
  CheckCategoryCode(files, setup.categoryFilePath, categoryCode);
  DirectoryScan scan;
  const std::vector<std::string> patterns = ScanPatterns(options, scanDirectory, setup.defaultExtension);
  int found = StartScan(scan, files, scanDirectory, patterns);
  std::optional<SideDescriptions> side;
  // Where the outside tools work, said once when TMPDIR cannot serve.
  if (options.diz || options.test || options.scanProgram || options.descriptions)
    if (const std::string note = TemporaryFolderNote(); !note.empty())
      *batch.err << "taglis: " << WithControlBytesVisible(note) << '\n';
  if (options.descriptions) {
    side.emplace();
    if (int r = ReadSideDescriptions(*files.fs, scan.directory, DescriptionOrder(options), &*side); r < 0)
      RaiseSystemFatal(*files.fs, -r, scanDirectory, scan.directory, "ReadSideDescriptions");
    for (const std::string& unreadable : side->unreadable)
      *batch.err << "taglis: description file not read: " << WithControlBytesVisible(unreadable) << '\n';
  }
  if (options.logFile) OpenRunLog(log, *files.fs, *options.logFile, batch.now);
  // The master records' sizes and dates tell an earlier move from a new
  // upload under a taken name (taken_name_step.cc).
  const ListingIndex index = LoadListingIndex(files, setup, options.move || options.reject.has_value());
  TextFile master;
  if (!options.dryRun) {
    master = OpenForAppending(files, setup.masterListingPath);
    SyncOnClose(files, master);
  }

  std::optional<MoveTarget> moves;
  std::optional<ContentIndex> contents;
  if (options.move || options.sameContent) {
    roles.push_back({"download directory", setup.downloadDirectory});
    DownloadListing download = ListDownloadDirectory(files, setup.downloadDirectory);
    if (options.move) moves = MoveTargetOf(download);
    if (options.sameContent) {
      contents.emplace();
      contents->allowance.bound = batch.sameContentReadBound;
      // Scanning the download directory itself (or an upload directory that
      // is it, under any spelling or link), its files are compared with those
      // catalogued before them in the run only.
      const bool scanningDownloads =
          options.download || LeadToOneFile(*files.fs, scan.directory, download.systemPath);
      if (int r = scanningDownloads ? 0
                                    : AddListedFiles(*contents, *files.fs, download.systemPath, download.dosPath,
                                                     std::move(download.names));
          r < 0)
        RaiseSystemFatal(*files.fs, -r, download.dosPath, download.systemPath, "AddDirectoryFiles");
    }
  }
  std::optional<RejectTarget> rejects;
  if (options.reject) rejects = RejectTargetOf(files, *options.reject, batch.now);
  const std::size_t usualRecordLength =
      index.usualMasterLength > 0 ? index.usualMasterLength
                                  : BuildListingRecord(FileFacts{}, "", categoryCode, setup.maxDescriptionLength).size();
  BatchRun run{{files, setup, options, index, categoryCode, scanDirectory, usualRecordLength, side ? &*side : nullptr,
                batch.scanLimits},
               {master, options.dryRun, log, report, counts, batch.recordBlockBytes},
               moves ? &*moves : nullptr,
               contents ? &*contents : nullptr,
               rejects ? &*rejects : nullptr};
  try {
    for (;; found = FindNext(scan)) {
      ReportPassedOver(run, scan);
      if (found != 0) break;
      StopBetweenFilesIfSignalled([&run] { WriteBlock(run); });
      Upload upload{ReadFileFacts(scan)};
      upload.name = WithoutTrailingBlanks(upload.facts.name);
      upload.systemPath = scan.current.path;
      upload.diskName = LastComponent(upload.systemPath);
      upload.size = scan.current.size;
      upload.identity = scan.current.identity;
      ShowProgress(report, scan.next, scan.names.size(), upload.name);
      TakeUpload(run, upload);
    }
  } catch (const StopSignal&) {
    WriteBlock(run);  // a stop that came while an archive was read
    throw;
  } catch (const FatalError&) {
    // The records collected before the failure are kept, as they would have
    // been one by one; the failure reported is the first one.
    try {
      WriteBlock(run);
    } catch (const FatalError&) {
    }
    throw;
  }
  WriteBlock(run);
  ClearProgress(report);
  CloseRunFiles(files, run.writes.master, log,
                RunSummaryText(counts.added, counts.skipped, counts.warnings, options.dryRun));
  return FinishedRunStatus(counts);
}

// With --json, after a failure: an object for each file whose record it
// kept out of the listing, and the summary, so a script sees the run's end.
void ReportFailedRecords(BatchEnvironment& batch, Report& report, RunCounts& counts, const std::string& failure) {
  for (const std::string& name : report.notWritten) {
    ReportFile(report, {name, "failed", failure, {}, {}, {}, {}, {}});
    --counts.added;
    ++counts.failed;
  }
  ReportJsonLine(report, SummaryJsonLine(counts, batch.options.dryRun));
  ShowReport(report);
  batch.out->flush();
}

}  // namespace

int RunBatch(BatchEnvironment& batch) {
  Report report{{batch.out, batch.err, batch.outIsTerminal, batch.errIsTerminal, batch.options.json,
                 batch.options.dryRun}};
  RunCounts counts;
  RunLog log;
  std::vector<FileRole> roles = {{"setup file", CommandTail(batch.setupWords)}};
  if (batch.options.logFile) roles.push_back({"log file", *batch.options.logFile});
  int status = kExitFatal;
  std::string failure;
  bool boardKnown = false;
  try {
    status = RunScan(batch, report, counts, log, roles, boardKnown);
    // A stop signal that came while the last files were closed still ends
    // the run as stopped.
    ThrowIfStopRequested();
  } catch (const StopSignal& stop) {
    status = kExitSignalBase + stop.signal;
    LogStoppedRunSummary(log, RunSummaryText(counts.added, counts.skipped, counts.warnings, batch.options.dryRun),
                         "signal " + std::to_string(stop.signal));
  } catch (const FatalError& error) {
    failure = DescribeFailure(error, roles);
  } catch (const std::bad_alloc&) {
    failure = "taglis: out of memory";
  } catch (const LogRefused& refused) {
    failure = refused.line;
    status = kExitUsage;
  }
  report.held.clear();  // lines of records that never reached the listing
  ClearProgress(report);
  CloseAllFiles(*batch.files);
  // The log hears why the run failed, unless the log itself was refused; a
  // dry run writes nothing.
  if (!failure.empty() && status != kExitUsage && batch.options.logFile && !batch.options.dryRun)
    LogRunFailure(log, *batch.files->fs, batch.files->env, *batch.options.logFile, boardKnown ? &roles : nullptr,
                  batch.now, failure);
  CloseRunLog(log);
  if (!failure.empty()) {
    *batch.err << failure << '\n' << std::flush;
    if (batch.options.json) ReportFailedRecords(batch, report, counts, failure);
    return status == kExitUsage ? kExitUsage : kExitFatal;
  }
  if (batch.options.json)
    ReportJsonLine(report, SummaryJsonLine(counts, batch.options.dryRun));
  else
    ReportLine(report, RunSummaryText(counts.added, counts.skipped, counts.warnings, batch.options.dryRun));
  ShowReport(report);
  batch.out->flush();
  // Wherever the report went, cron mails this.
  if (status == kExitUploadsWait)
    *batch.err << SysopNoticeLine(counts, batch.options.logFile) << '\n' << std::flush;
  return status;
}

int RunBatchFromMain(const CommandLine& command) {
  InstallStopHandlers();
  RealFileSystem fs;
  TextFiles files;
  files.fs = &fs;
  files.env = ProcessEnvironment();
  BatchEnvironment batch;
  batch.files = &files;
  batch.out = &std::cout;
  batch.err = &std::cerr;
  batch.outIsTerminal = isatty(STDOUT_FILENO) == 1;
  batch.errIsTerminal = isatty(STDERR_FILENO) == 1;
  batch.setupWords = command.setupWords;
  batch.options = command.options;
  int status = RunBatch(batch);
  std::cout.flush();
  if (!std::cout && (status == kExitCompleted || status == kExitUploadsWait)) {
    std::cerr << "taglis: standard output: the report could not be written\n";
    return kExitFatal;
  }
  return status;
}

}  // namespace taglis
