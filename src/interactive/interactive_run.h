#ifndef TAGLIS_INTERACTIVE_INTERACTIVE_RUN_H_
#define TAGLIS_INTERACTIVE_INTERACTIVE_RUN_H_

#include "board/options.h"

namespace taglis {

// The interactive run on the real terminal, clock and file system; returns
// the exit status once the terminal is restored.
int RunInteractiveFromMain(const CommandLine& command);

}  // namespace taglis

#endif  // TAGLIS_INTERACTIVE_INTERACTIVE_RUN_H_
