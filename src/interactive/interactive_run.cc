#include "interactive/interactive_run.h"

// Implementation details: the real pieces are wired here, in one place, and
// the terminal is restored before this returns, whichever way the run ends:
// the fatal report's stderr line is written only after that, so it stays
// readable below the shell prompt.

#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "interactive/flow.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/text_file.h"

namespace taglis {

namespace {

void WriteStderr(const std::string& text) {
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

int RunInteractiveFromMain(const CommandLine& command) {
  RealFileSystem fs;
  TextFiles files;
  files.fs = &fs;
  files.env = ProcessEnvironment();
  RealClock clock;
  int status = kExitFatal;
  {
    std::unique_ptr<TerminalConsole> terminal = OpenTerminalConsole();
    if (terminal->cannotShowScreen) return kExitFatal;  // before any file is opened
    // After curses, whose own SIGINT and SIGTERM handlers these replace.
    InstallStopHandlers();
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

}  // namespace taglis
