// The device's side of a tuner mode change: the bridge's stream mode and IF path for TV, and
// the audio decoder's source between TV sound and FM radio.
#pragma once

#include <cstdint>

#include "decoders/analog_core.h"
#include "tuners/tuning_control_hooks.h"

namespace tvb {

// `mode` is a tuner mode (1 TV, 2 FM radio). An audio decoder on line audio or switched off is
// left alone. PowerMutex held by the caller.
void ApplyTunerMode(AnalogCore& analog, TuningControlHooks& hooks, std::uint32_t mode);

}  // namespace tvb
