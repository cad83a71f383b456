// The hardware objects of a device start, in their fixed order: GPIO pins and levels, the
// I2C buses, ports and chip slots, the bridge's register blocks, the analog front end with its
// IF demodulator, the video decoder, and the strap record's TS1 source.
#pragma once

#include "driver/device_context.h"
#include "platform/kernel/nt_status.h"
#include "profile/board_profile.h"

namespace tvb {

// Needs the context's control channel, transport and strap record. An allocation failure
// gives STATUS_INSUFFICIENT_RESOURCES, a missing strap record STATUS_UNSUCCESSFUL, a failed
// start of the front end's PLL or of its channel set-up that failure; what was built stays
// for the teardown.
NTSTATUS ConstructHardware(DeviceContext& context, const BoardProfile& profile);

}  // namespace tvb
