// The crossbar filter: a KS filter without streaming whose one property set routes the board's
// analog inputs.
#pragma once

#include "controls/crossbar.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"

namespace tvb {

// The reference string of the crossbar's device interface.
inline constexpr ks::Guid kCrossbarReferenceGuid{"{47B00748-34A2-4000-A892-BA2ABF2E2BE4}"};

extern const ks::FilterDescriptor kCrossbarFilterDescriptor;

// Creates the device's crossbar filter factory (freed at the device's stop). Its filters find
// the crossbar in `crossbar`, which lives as long as the device and is empty while the device
// has none.
NTSTATUS CreateCrossbarFilterFactory(ks::Device& device, Pool::Ptr<Crossbar>& crossbar);

}  // namespace tvb
