/*
 * Refuses a batch run with one stderr line and status 64.
 */
#include "driver/batch_run.h"

#include <iostream>

namespace taglis {

int RunBatchFromMain(const CommandLine&) {
  std::cerr << "taglis: --batch is not available in this build\n";
  return 64;
}

}  // namespace taglis
