// What a digital TV application adds to the published BDA definitions (platform/bda/bda_guids.h)
// to drive this driver's filters: the medium that pairs a tuner filter with its receiver, the
// tuner filter's nodes, the pins of both filters and the capture pin's frames.
#pragma once

#include <cstdint>

#include "platform/bda/bda_guids.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

// Tuner pin 1 and receiver pin 0 of one pair carry this medium with the same Id.
inline constexpr ks::Guid kTsLinkMedium{"{B4A73059-7E20-4459-B360-788FEA2605D7}"};
inline constexpr std::uint32_t kTunerTransportPin = 1;
inline constexpr std::uint32_t kReceiverInputPin = 0;
inline constexpr std::uint32_t kReceiverCapturePin = 1;

// The tuner filter's nodes: the RF tuner, then the demodulator.
inline constexpr std::uint32_t kBdaTunerNode = 0;
inline constexpr std::uint32_t kBdaDemodulatorNode = 1;

// The capture pin's frames: 320 packets of 188 bytes.
inline constexpr std::uint32_t kTransportFrameSize = 320 * 188;

}  // namespace tvb::cli
