// The TV tuner filter: a KS filter without streaming whose one property set tunes the board's
// analog tuner through the analog tuning control.
#pragma once

#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"
#include "tuners/analog_tuning_control.h"

namespace tvb {

// The reference string of the TV tuner's device interface.
inline constexpr ks::Guid kTvTunerReferenceGuid{"{F7CCD5C2-8766-4401-BF9D-ECF5FE0A07C0}"};

extern const ks::FilterDescriptor kTvTunerFilterDescriptor;

// Creates the device's TV tuner filter factory (freed at the device's stop). Its filters find
// the tuning control in `control`, which lives as long as the device and is empty while the
// device has none.
NTSTATUS CreateTvTunerFilterFactory(ks::Device& device, Pool::Ptr<AnalogTuningControl>& control);

}  // namespace tvb
