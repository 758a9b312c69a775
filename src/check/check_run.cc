#include "check/check_run.h"

// Implementation details: the check itself lives in board_check; this only
// wires it to the real file system, the process's environment and stdout.
// No terminal is opened: the report is plain lines, fit for a pipe. The
// check turns every failure to read into a finding; anything that still
// escapes it (memory running out) is said on stderr and counts as an error.

#include <exception>
#include <iostream>

#include "check/board_check.h"
#include "check/findings_json.h"
#include "runtime/errors.h"
#include "board/setup_file.h"
#include "platform/file_system.h"
#include "platform/plain_text.h"

namespace taglis {

int RunCheckFromMain(const CommandLine& command) {
  RealFileSystem fs;
  try {
    std::vector<Finding> findings = CheckBoard(fs, ProcessEnvironment(), CommandTail(command.setupWords));
    std::cout << (command.options.json ? FindingsAsJsonLines(findings) : FormatFindings(findings));
    std::cout.flush();
    return CheckExitStatus(findings);
  } catch (const FatalError& e) {
    std::cerr << WithControlBytesVisible("taglis: the check stopped: " + e.message) << "\n";
  } catch (const std::exception& e) {
    std::cerr << WithControlBytesVisible(std::string("taglis: the check stopped: ") + e.what()) << "\n";
  }
  return kExitFatal;
}

}  // namespace taglis
