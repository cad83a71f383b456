// The crossbar filter: a KS filter without streaming whose one property set routes the board's
// analog inputs.
#pragma once

#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"

namespace tvb {

// The reference string of the crossbar's device interface.
inline constexpr ks::Guid kCrossbarReferenceGuid{"{47B00748-34A2-4000-A892-BA2ABF2E2BE4}"};

extern const ks::FilterDescriptor kCrossbarFilterDescriptor;

}  // namespace tvb
