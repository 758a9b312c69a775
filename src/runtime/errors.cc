/*
 * Gives a FatalError's cause as text, taking the first source that applies.
 */
#include "runtime/errors.h"

#include <cstring>

namespace taglis {

std::string FailureReason(const FatalError& error) {
  if (!error.reason.empty()) return error.reason;
  switch (error.kind) {
    case FailureKind::HeldByAnotherRun: return "locked by another taglis run";
    case FailureKind::ListingTooLong: return "more than 1200 lines";
    case FailureKind::Plain: break;
  }
  // The returned string copies strerror's text, which a later call may overwrite.
  if (error.error != 0) return std::strerror(error.error);
  return error.message;
}

}  // namespace taglis
