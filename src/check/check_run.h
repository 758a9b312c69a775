#ifndef TAGLIS_CHECK_CHECK_RUN_H_
#define TAGLIS_CHECK_CHECK_RUN_H_

#include "board/options.h"

namespace taglis {

// The read-only board check of `taglis --check`, on the real file system
// and stdout; returns the exit status.
int RunCheckFromMain(const CommandLine& command);

}  // namespace taglis

#endif  // TAGLIS_CHECK_CHECK_RUN_H_
