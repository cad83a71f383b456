// The device's digital TV filter factories: by the board's front-end types, the receiver
// filters first and then the tuner filters, each tuner paired with its receiver through a
// medium Id that is unique per pair and per device.
#pragma once

#include "bda/digital_tv.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/device.h"

namespace tvb {

// Nothing for boards without a digital receiver. A failure of the framework is returned.
NTSTATUS CreateDigitalFilterFactories(ks::Device& device, DigitalTv& digital);

}  // namespace tvb
