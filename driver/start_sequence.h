// The device start: identify the board, read its profile, choose the strap record, power the
// bridge, build the hardware objects, publish the device's interfaces and park the front ends.
#pragma once

#include "driver/device_context.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

// A device that runs already is torn down first. Any failure tears down what was built and
// returns its status. A surprise removal during the start is seen at the checkpoints near the
// end: STATUS_UNSUCCESSFUL, or STATUS_DEVICE_NOT_CONNECTED at the last one.
NTSTATUS StartDevice(DeviceContext& context);

}  // namespace tvb
