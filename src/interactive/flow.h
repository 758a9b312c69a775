#ifndef TAGLIS_INTERACTIVE_FLOW_H_
#define TAGLIS_INTERACTIVE_FLOW_H_

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "board/options.h"
#include "catalog/upload_scan.h"
#include "runtime/text_file.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace taglis {

// Everything one run needs from outside; main fills it with the real pieces,
// a test with fakes.
struct RunEnvironment {
  Console* console = nullptr;
  TextFiles* files = nullptr;
  std::vector<std::string> arguments;  // the words that name the setup file (after any options)
  Options options;                     // none given: the run exactly as without options
  std::function<std::time_t()> now;    // the times of --log; the system clock when empty
  ChildLimits scanLimits = ScannerLimits();  // --scan: what the scanner may take per upload
  // After a run that ended through the fatal report: one line naming the
  // file that failed, its part in the run and the reason in plain words,
  // for main to write to stderr once the terminal is restored. Empty
  // after any other ending.
  std::string failureLine;
};

// The whole run, from the first screen to the last. Returns the exit status;
// every file is closed on every way out.
int RunProgram(RunEnvironment& run);

}  // namespace taglis

#endif  // TAGLIS_INTERACTIVE_FLOW_H_
