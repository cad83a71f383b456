// Switching the device's inputs for a tuner mode.
#include "tuners/apply_tuner_mode.h"

#include "bridge/stream_modes.h"
#include "tuners/tuner_mode.h"

namespace tvb {

namespace {

// The audio decoder source that carries the radio's sound.
constexpr std::int32_t kSourceFmRadio = AudioDecoder::kSourceI2s;

}  // namespace

void ApplyTunerMode(AnalogCore& analog, TuningControlHooks& hooks, std::uint32_t mode) {
  if (mode == tuner_mode::kTv) {
    if (hooks.StreamMode() != kStreamModeAnalogTuner) hooks.SetStreamMode(kStreamModeAnalogTuner);
    if (analog.VideoDecoder) analog.VideoDecoder->EnableIfPath();
  }
  if (!analog.AudioDecoder) return;
  const std::int32_t source = analog.AudioDecoder->Source();
  if (source != AudioDecoder::kSourceTv && source != kSourceFmRadio) return;
  const std::int32_t target =
      mode == tuner_mode::kFmRadio ? kSourceFmRadio : AudioDecoder::kSourceTv;
  if (target != source) analog.AudioDecoder->SetSource(target);
}

}  // namespace tvb
