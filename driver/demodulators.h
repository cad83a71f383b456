// The device's demodulators: their creation at device start, and the stops and filter-state
// notices that the start, the power transitions and the stream control give them. Every call
// into a demodulator runs under DeviceMutex.
#pragma once

#include "platform/kernel/nt_status.h"

namespace tvb {

struct DeviceContext;

// The demodulator of the primary receiver (TS1) or of the second one (TS2).
enum class Receiver { kPrimary, kSecond };

// The objects of the board's receivers when the strap record has the transport-stream mode.
// STATUS_INSUFFICIENT_RESOURCES when a receiver whose front-end type has a class got none.
NTSTATUS MakeDemodulators(DeviceContext& context);
// Stops the primary, then the second demodulator; nothing for an absent one.
void StopDemodulators(DeviceContext& context);
void StopDemodulator(DeviceContext& context, Receiver receiver);
// Tells the receiver's demodulator that its digital filter's state changed.
void NotifyDemodulator(DeviceContext& context, Receiver receiver);
// The power-up worker's demodulator step. On strap records that stream analog and digital at
// once the primary demodulator is told, and the analog tuning is due as well; otherwise the
// demodulator of a running transport stream (TS1 before TS2) is told, and the analog tuning
// is due only when neither runs. Returns whether it is due.
bool ResumeDemodulators(DeviceContext& context);

}  // namespace tvb
