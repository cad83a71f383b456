// Printable names of the URB functions.
#include "platform/usbstack/urb.h"

namespace tvb::usbstack {

// Each listed function maps to its symbolic USB stack name as a fixed string.
const char* UrbFunctionName(UrbFunction function) {
  switch (function) {
    case UrbFunction::kSelectConfiguration:
      return "URB_FUNCTION_SELECT_CONFIGURATION";
    case UrbFunction::kSelectInterface:
      return "URB_FUNCTION_SELECT_INTERFACE";
    case UrbFunction::kAbortPipe:
      return "URB_FUNCTION_ABORT_PIPE";
    case UrbFunction::kControlTransfer:
      return "URB_FUNCTION_CONTROL_TRANSFER";
    case UrbFunction::kBulkOrInterruptTransfer:
      return "URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER";
    case UrbFunction::kIsochTransfer:
      return "URB_FUNCTION_ISOCH_TRANSFER";
    case UrbFunction::kGetDescriptorFromDevice:
      return "URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE";
    case UrbFunction::kGetStatusFromEndpoint:
      return "URB_FUNCTION_GET_STATUS_FROM_ENDPOINT";
    case UrbFunction::kVendorDevice:
      return "URB_FUNCTION_VENDOR_DEVICE";
    case UrbFunction::kSyncResetPipeAndClearStall:
      return "URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL";
  }
  // Any other value cast into the enum, for which no case exists, falls through the switch and
  // gets this generic name.
  return "URB_FUNCTION_UNKNOWN";
}

}  // namespace tvb::usbstack
