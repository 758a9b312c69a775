#ifndef TAGLIS_DRIVER_BATCH_RUN_H_
#define TAGLIS_DRIVER_BATCH_RUN_H_

#include "driver/options.h"

namespace taglis {

// The unattended run of `taglis --batch`, on the real file system, stdout
// and stderr; returns the exit status.
int RunBatchFromMain(const CommandLine& command);

}  // namespace taglis

#endif  // TAGLIS_DRIVER_BATCH_RUN_H_
