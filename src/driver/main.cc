// The program's entry point: wires the real terminal, clock and file system
// to the run, and makes sure the terminal is restored before the process
// ends, whichever way the run ends.

#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/batch_run.h"
#include "driver/check_run.h"
#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/errors.h"
#include "driver/flow.h"
#include "driver/options.h"
#include "driver/text_file.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace {

void WriteStderr(const std::string& text) {
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace taglis;

  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (HandleInfoRequest(arguments, std::cout)) return kExitCompleted;
  const CommandLine command = ParseCommandLine(arguments);
  if (command.kind == CommandKind::UsageError) {
    WriteStderr("taglis: " + command.error + "\n" + UsageText());
    return kExitUsage;
  }
  if (command.options.check) return RunCheckFromMain(command);
  if (command.options.batch) return RunBatchFromMain(command);

  RealFileSystem fs;
  TextFiles files;
  files.fs = &fs;
  files.env = ProcessEnvironment();
  RealClock clock;
  int status = kExitFatal;
  {
    std::unique_ptr<TerminalConsole> terminal = OpenTerminalConsole();
    if (terminal->cannotShowScreen) return kExitFatal;  // before any file is opened
    Console console;
    console.io.renderer = terminal->renderer.get();
    console.io.keys = terminal->keys.get();
    console.io.clock = &clock;
    console.io.report = &std::cout;
    console.io.inputRedirected = terminal->inputRedirected;
    console.io.outputRedirected = terminal->outputRedirected;
    console.files = &files;
    RunEnvironment run;
    run.console = &console;
    run.files = &files;
    run.arguments = command.setupWords;
    run.options = command.options;
    try {
      status = RunProgram(run);
    } catch (const StopSignal& stop) {
      CloseAllFiles(files);
      status = kExitSignalBase + stop.signal;
    } catch (const std::exception& e) {
      CloseAllFiles(files);
      terminal->End();
      WriteStderr(std::string("taglis: ") + e.what() + "\n");
    } catch (...) {
      CloseAllFiles(files);
      terminal->End();
      WriteStderr("taglis: unexpected failure\n");
    }
    // The terminal is restored here, before the process ends.
    terminal.reset();
    if (!run.failureLine.empty()) WriteStderr(run.failureLine + "\n");
  }
  std::cout.flush();
  return status;
}
