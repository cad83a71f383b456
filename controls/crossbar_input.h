// One analog input of the crossbar as the board profile describes it, and what each of the
// board's input types means to graph builders (connector type and medium).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "decoders/input_types.h"
#include "platform/ks/guid.h"
#include "streaming/medium_sets.h"

namespace tvb {

// KS physical connector types the crossbar reports.
inline constexpr std::uint32_t kPhysConnVideoTuner = 1;
inline constexpr std::uint32_t kPhysConnVideoComposite = 2;
inline constexpr std::uint32_t kPhysConnVideoSVideo = 3;
inline constexpr std::uint32_t kPhysConnVideoYRYBY = 5;
inline constexpr std::uint32_t kPhysConnVideoDecoder = 12;
inline constexpr std::uint32_t kPhysConnAudioTuner = 4096;
inline constexpr std::uint32_t kPhysConnAudioLine = 4097;
inline constexpr std::uint32_t kPhysConnAudioDecoder = 4105;

// Medium sets of the crossbar's pins.
inline constexpr ks::Guid kAlternateTunerVideoMediumSet{"{0A321CDF-C9D1-4E78-AF63-FEE7725F1238}"};

struct PinTypeRow {
  std::int32_t pin_type;
  std::uint32_t connector_type;
  ks::Guid medium_set;  // GUID_NULL: no medium
};

inline constexpr std::array kPinTypes = {
    PinTypeRow{kInputSVideo, kPhysConnVideoSVideo, {}},
    PinTypeRow{kInputTuner, kPhysConnVideoTuner, kTunerVideoMediumSet},
    PinTypeRow{kInputComposite, kPhysConnVideoComposite, {}},
    PinTypeRow{kInputTunerAudio, kPhysConnAudioTuner, kTvAudioMediumSet},
    PinTypeRow{kInputLineAudio, kPhysConnAudioLine, {}},
    PinTypeRow{kInputTuner2, kPhysConnVideoTuner, kTunerVideoMediumSet},
    PinTypeRow{kInputComposite2, kPhysConnVideoComposite, {}},
    PinTypeRow{kInputComponent, kPhysConnVideoYRYBY, {}},
    PinTypeRow{kInputTuner3, kPhysConnVideoTuner, kAlternateTunerVideoMediumSet},
    PinTypeRow{kInputTunerAudioPassive, kPhysConnAudioTuner, kTvAudioMediumSet},
};

// The row of an accepted pin type; nothing for a type that ends the input table.
constexpr std::optional<PinTypeRow> FindPinType(std::int32_t pin_type) {
  for (const PinTypeRow& row : kPinTypes) {
    if (row.pin_type == pin_type) return row;
  }
  return std::nullopt;
}

struct CrossbarInput {
  std::uint32_t connector_type = 0;
  std::uint32_t related_pin_index = 0;
  ks::Guid medium_set{};
  std::int32_t pin_type = 0;
  std::uint32_t input_mux = 0xFFFFFFFF;
  std::uint32_t second_mux = 0;
  std::uint32_t gpio_mask = 0;
  std::uint32_t gpio_settings = 0;
};

}  // namespace tvb
