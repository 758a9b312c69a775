#include "driver/check_run.h"

#include <iostream>

namespace taglis {

int RunCheckFromMain(const CommandLine&) {
  std::cerr << "taglis: --check is not available in this build\n";
  return 64;
}

}  // namespace taglis
