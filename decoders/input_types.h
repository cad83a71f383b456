// The board's analog input types: what the crossbar's input records, the video decoder's input
// selection and the strap configuration's interface choice all name an input by.
#pragma once

#include <cstdint>

namespace tvb {

inline constexpr std::int32_t kInputSVideo = 0;
inline constexpr std::int32_t kInputTuner = 1;
inline constexpr std::int32_t kInputComposite = 2;
inline constexpr std::int32_t kInputTunerAudio = 3;
inline constexpr std::int32_t kInputLineAudio = 4;
inline constexpr std::int32_t kInputTuner2 = 5;
inline constexpr std::int32_t kInputComposite2 = 6;
inline constexpr std::int32_t kInputComponent = 7;
inline constexpr std::int32_t kInputAudioOff = 8;
inline constexpr std::int32_t kInputTuner3 = 9;
inline constexpr std::int32_t kInputTunerAudioPassive = 10;

// The video inputs that bypass the tuner: S-Video, composite and component.
constexpr bool IsBasebandVideo(std::int32_t type) {
  return type == kInputSVideo || type == kInputComposite || type == kInputComposite2 ||
         type == kInputComponent;
}

constexpr bool IsTunerVideo(std::int32_t type) {
  return type == kInputTuner || type == kInputTuner2 || type == kInputTuner3;
}

}  // namespace tvb
