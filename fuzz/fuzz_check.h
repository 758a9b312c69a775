#ifndef TAGLIS_FUZZ_FUZZ_CHECK_H_
#define TAGLIS_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

// A broken property is a finding: libFuzzer saves the input when the target
// aborts.
#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,     \
                   #condition);                                                    \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

#endif  // TAGLIS_FUZZ_FUZZ_CHECK_H_
