#include "runtime/errors.h"

#include <cerrno>
#include <cstring>

namespace taglis {

std::string FailureReason(const FatalError& error) {
  if (!error.reason.empty()) return error.reason;
  if (error.error == EWOULDBLOCK || error.error == EAGAIN) {
    if (error.site.find("Lock") != std::string::npos || error.message == "Permission denied")
      return "locked by another taglis run";
  }
  if (error.error != 0) return std::strerror(error.error);
  if (error.message == "Subscript out of range" && error.site.rfind("LoadListings", 0) == 0)
    return "more than 1200 lines";
  return error.message;
}

}  // namespace taglis
