// The failure line.
#include "cli/failure.h"

namespace tvb::cli {

std::string Failure::Line() const {
  if (!status) return what;
  return what + ": " + NtStatusName(*status);
}

}  // namespace tvb::cli
