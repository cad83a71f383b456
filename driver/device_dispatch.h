// The driver's entry to the streaming framework: the device descriptor with the plug-and-play
// callbacks, the driver entry that registers it, and the way from a filter to its device's
// DeviceContext.
#pragma once

#include "driver/device_context.h"
#include "driver/private_interface.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/device_descriptor.h"
#include "platform/ks/filter.h"
#include "platform/ks/guid.h"
#include "platform/ks/pnp_manager.h"

namespace tvb {

extern const ks::DeviceDescriptor kDeviceDescriptor;

// The driver entry: a fresh driver image, whose device instance counter starts at 0, hands
// its device descriptor to the framework.
NTSTATUS DriverEntry(ks::PnpManager& system);

// Every property handler starts here; nullptr once the device has been removed.
DeviceContext* GetDeviceContext(const ks::Filter& filter);

}  // namespace tvb
