// The digital TV tuner filter's dispatch, change-sync methods and node properties, and the
// filters' state: each filter holds a DigitalTuneState for the receiver it drives.
#pragma once

#include "platform/ks/automation_table.h"
#include "platform/ks/filter_descriptor.h"

namespace tvb {

// The primary receiver's filters (8-VSB, QAM, COFDM) and the second receiver's.
extern const ks::FilterDispatch kPrimaryTunerFilterDispatch;
extern const ks::FilterDispatch kSecondReceiverFilterDispatch;

// The filter's change-sync and topology methods.
extern const ks::AutomationTable kTunerFilterAutomation;
// The RF tuner node: frequency, multiplier, bandwidth and the signal statistics.
extern const ks::AutomationTable kRfTunerNodeAutomation;
// The demodulator node: modulation, symbol rate (the FEC, guard and transmission-mode items
// are listed without handlers) and the signal statistics.
extern const ks::AutomationTable kDemodulatorNodeAutomation;

}  // namespace tvb
