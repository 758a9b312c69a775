// The program's entry point: dispatch only. Each run wires its own pieces
// (terminal, clock, file system, signal handlers) and returns its exit status.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "check/check_run.h"
#include "driver/command_line.h"
#include "interactive/interactive_run.h"
#include "board/options.h"
#include "runtime/errors.h"

int main(int argc, char** argv) {
  using namespace taglis;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (HandleInfoRequest(arguments, std::cout)) return kExitCompleted;
  const CommandLine command = ParseCommandLine(arguments);
  if (command.kind == CommandKind::UsageError) {
    const std::string text = UsageErrorText(command.error);
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    return kExitUsage;
  }
  if (command.options.check) return RunCheckFromMain(command);
  if (command.options.batch) return RunBatchFromMain(command);
  return RunInteractiveFromMain(command);
}
