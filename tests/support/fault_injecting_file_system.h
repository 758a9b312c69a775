#ifndef TAGLIS_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_
#define TAGLIS_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_

#include "support/forwarding_file_system.h"

namespace taglis {

// Wraps another file system and makes the k-th call (counting from 1, every
// method counts) fail with a chosen errno. With failAt 0 nothing fails and the
// wrapper only counts. A failed Close still closes the descriptor, as close()
// does on Linux.
class FaultInjectingFileSystem : public ForwardingFileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}
  void FailAt(long call, int error) {
    failAt_ = call;
    error_ = error;
  }
  long calls() const { return calls_; }
  bool fired() const { return fired_; }

 protected:
  int BeforeCall(const FileCall& call) override;

 private:
  long calls_ = 0;
  long failAt_ = 0;
  int error_ = 0;
  bool fired_ = false;
};

}  // namespace taglis

#endif  // TAGLIS_TESTS_SUPPORT_FAULT_INJECTING_FILE_SYSTEM_H_
