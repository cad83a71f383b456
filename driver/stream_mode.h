// The bridge's stream modes: the block enables of the power register that each mode needs, the
// front end and I2S set-up that follow a switch, the return to a mode after a power-up, and the
// parking of the decoder once no stream needs a mode any more.
#pragma once

#include <cstdint>

#include "bridge/stream_modes.h"
#include "driver/device_context.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

// Runs under the caller's locks. StreamMode takes the new mode before any register is touched:
// a failed read of the power register returns its status with the mode already recorded, and
// the next switch to that mode programs the register again. Every write of the power register
// is given 5 ms to settle. Returns the status of a last read of the power register.
NTSTATUS SetStreamMode(DeviceContext& context, std::uint32_t mode);

// Starts the front end's sampling PLL with its stored value and, once it runs, sets up the
// channels again.
NTSTATUS RestartFrontEnd(AnalogFrontEnd& front_end);

// On a started device, after a power-up of a revision-1 or later bridge: programs the decoders
// again for `mode` (the transport-stream mode passes through the baseband mode on the way).
void RestoreStreamMode(DeviceContext& context, std::uint32_t mode);

// On a started device: starts the bridge's audio output again (the audio processor's program
// load), unless the board profile keeps the audio output pin disabled.
void RestartAudioOutput(DeviceContext& context);

// Enables the video decoder and gates the clocks of power register bits 3 and then 1, as the
// front ends are left when nothing streams.
void ParkDecoder(DeviceContext& context);

// Remembers the mode for the next power-up; the next switch then programs everything afresh.
void ForgetStreamMode(DeviceContext& context);

}  // namespace tvb
