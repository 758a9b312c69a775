#ifndef TAGLIS_CHECK_FINDINGS_JSON_H_
#define TAGLIS_CHECK_FINDINGS_JSON_H_

#include <string>
#include <vector>

#include "check/board_check.h"

namespace taglis {

// The check's findings, one object a finding ({"file","line","level","what"}),
// in the order of the text report (errors first); "line" is null for a
// finding about the whole file. The findings' texts are UTF-8 already.
std::string FindingsAsJsonLines(const std::vector<Finding>& findings);

}  // namespace taglis

#endif  // TAGLIS_CHECK_FINDINGS_JSON_H_
