// The property sets of the MPEG encoder filter: the private encoder control and the encoder
// API's bit rate, bit-rate mode and peak. Their handlers find the device through the filter,
// so the table lives here and is handed to the encoder filter's factory at the start.
#pragma once

#include "platform/ks/automation_table.h"

namespace tvb {

extern const ks::AutomationTable kEncoderFilterAutomationTable;

}  // namespace tvb
