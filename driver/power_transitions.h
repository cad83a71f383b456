// The device power callbacks: whether the device may change its power state, the power-down
// and power-up sequences of the bridge, and the wait of the stream starts for a finished
// power-up.
#pragma once

#include "driver/device_context.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/device.h"
#include "platform/ks/device_descriptor.h"

namespace tvb {

// The machine may always sleep. The device refuses D1, and any change while a stream runs.
NTSTATUS DeviceQueryPower(ks::Device& device, const ks::PowerQuery& query);

// D2 and D3 power the bridge down, D0 powers it up again; D1 changes nothing. A started device
// also reprograms its hardware; any other only follows the state.
void DeviceSetPower(ks::Device& device, ks::DevicePowerState to, ks::DevicePowerState from);

// Called by the stream control before it touches the hardware. STATUS_UNSUCCESSFUL when the
// device is still powered down after 10 seconds, or a power-up worker has not finished by then.
NTSTATUS WaitPowerUp(DeviceContext& context);

}  // namespace tvb
