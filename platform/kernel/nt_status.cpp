// Printable names of NTSTATUS codes.
#include "platform/kernel/nt_status.h"

#include <cstdio>

namespace tvb {

std::string NtStatusName(NTSTATUS status) {
  char hex[16];
  // The cast to unsigned makes error codes print as 0xC0000001 and not as a negative number; both
  // branches use this text.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
  switch (status) {
// Expands to one case per list entry, each returning "NAME (hex)".
#define TVB_NTSTATUS_CASE(name, value) \
  case name:                           \
    return std::string(#name " (") + hex + ")";
    TVB_NTSTATUS_LIST(TVB_NTSTATUS_CASE)
#undef TVB_NTSTATUS_CASE
    default:
      return hex;
  }
}

}  // namespace tvb
