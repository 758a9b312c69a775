#ifndef TAGLIS_CHECK_SETUP_CHECK_H_
#define TAGLIS_CHECK_SETUP_CHECK_H_

#include <optional>
#include <string>

#include "check/board_checker.h"
#include "runtime/setup.h"

namespace taglis {

// The setup file named `name` read as a run reads it; nothing when a run
// could not take its ten values from it (the findings say why).
std::optional<Setup> CheckSetupFile(Checker& c, const std::string& name);

// The values that would make a run misbehave: the description length, the
// two directories, the extension.
void CheckSetupValues(Checker& c, const std::string& name, const Setup& setup);

}  // namespace taglis

#endif  // TAGLIS_CHECK_SETUP_CHECK_H_
