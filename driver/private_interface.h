// The driver's private device interface class: registered for every device at add and enabled
// once its start has succeeded. Applications look for it to find the driver's devices.
#pragma once

#include "platform/ks/guid.h"

namespace tvb {

inline constexpr ks::Guid kPrivateInterfaceClass{"{0967F52A-39CE-4594-9E4A-F35482D5D5AE}"};

}  // namespace tvb
