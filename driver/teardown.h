// The teardown of a device's object graph, after a stop, a failed start or at removal: every
// object that exists is destroyed in the fixed order, so that partial graphs go too.
#pragma once

#include "driver/device_context.h"

namespace tvb {

void Teardown(DeviceContext& context);

}  // namespace tvb
