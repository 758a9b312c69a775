/*
 * Counts each call before it runs and fails the one numbered failAt_.
 */
#include "support/fault_injecting_file_system.h"

namespace taglis {

int FaultInjectingFileSystem::BeforeCall(const FileCall&) {
  ++calls_;
  if (failAt_ == 0 || calls_ != failAt_) return 0;
  fired_ = true;
  return -error_;
}

}  // namespace taglis
