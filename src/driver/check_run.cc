#include "driver/check_run.h"

// Implementation details: the check itself lives in board_check; this only
// wires it to the real file system, the process's environment and stdout.
// No terminal is opened: the report is plain lines, fit for a pipe.

#include <iostream>

#include "driver/board_check.h"
#include "driver/setup_file.h"
#include "platform/file_system.h"

namespace taglis {

int RunCheckFromMain(const CommandLine& command) {
  RealFileSystem fs;
  std::vector<Finding> findings = CheckBoard(fs, ProcessEnvironment(), CommandTail(command.setupWords));
  std::cout << FormatFindings(findings);
  std::cout.flush();
  return CheckExitStatus(findings);
}

}  // namespace taglis
