// Carries out a crossbar route on the hardware: the bridge's stream mode (or the USB
// configuration of a revision-0 bridge), the video decoder's input and the audio decoder's
// source, with the running streams suspended around the change.
#pragma once

#include <cstdint>

#include "streaming/stream_control.h"

namespace tvb {

// Only `input_type` and `input_mux` act; the other values travel with the input's record.
void SwitchInput(StreamControl& streams, std::int32_t input_type, std::uint32_t input_mux,
                 std::uint32_t second_mux, std::uint32_t gpio_mask, std::uint32_t gpio_settings);

// The audio part of SwitchInput for a caller that holds PowerMutex: tuner audio, line audio or
// audio off, which need no other USB configuration and so suspend no stream.
void SwitchAudioInputWithPowerHeld(StreamControl& streams, std::int32_t input_type);

}  // namespace tvb
