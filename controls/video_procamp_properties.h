// The capture filter's picture controls (PROPSETID_VIDCAP_VIDEOPROCAMP): brightness, contrast,
// hue, saturation and sharpness, in the byte layout applications send, with the ranges and
// defaults that basic support reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "decoders/video_decoder.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/automation_table.h"

namespace tvb {

inline constexpr ks::Guid PROPSETID_VIDCAP_VIDEOPROCAMP{"{C6E13360-30AC-11D0-A18C-00A0C9118956}"};
inline constexpr std::uint32_t KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS = 0;
inline constexpr std::uint32_t KSPROPERTY_VIDEOPROCAMP_CONTRAST = 1;
inline constexpr std::uint32_t KSPROPERTY_VIDEOPROCAMP_HUE = 2;
inline constexpr std::uint32_t KSPROPERTY_VIDEOPROCAMP_SATURATION = 3;
inline constexpr std::uint32_t KSPROPERTY_VIDEOPROCAMP_SHARPNESS = 4;
// The controls are set by hand only; the device has no automatic mode.
inline constexpr std::uint32_t KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL = 2;

// Request and data size, and the fields behind the 24-byte property header.
inline constexpr std::size_t kVideoProcAmpSize = 40;
inline constexpr std::size_t kProcAmpValueOffset = 24;
inline constexpr std::size_t kProcAmpFlagsOffset = 28;
inline constexpr std::size_t kProcAmpCapabilitiesOffset = 32;

// Ranges and defaults: 0..10000 in steps of 39 around 5000 for the four picture levels,
// 0..100 in steps of 10 around 50 for sharpness.
extern const ks::PropertyValues kProcAmpLevelValues;
extern const ks::PropertyValues kProcAmpSharpnessValues;

// The value the decoder last accepted, as a manual control. Unknown ids: STATUS_NOT_SUPPORTED.
NTSTATUS GetVideoProcAmp(const VideoDecoder& decoder, std::uint32_t id,
                         std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                         std::size_t* returned);
// Hands the value to the decoder; one it refuses (above 10000) is STATUS_INVALID_PARAMETER.
// The flags are not looked at.
NTSTATUS SetVideoProcAmp(VideoDecoder& decoder, std::uint32_t id,
                         std::span<const std::uint8_t> request);

}  // namespace tvb
