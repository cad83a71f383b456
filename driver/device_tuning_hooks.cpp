// The analog tuning control's hooks on the device.
#include "driver/device_tuning_hooks.h"

#include "driver/device_context.h"
#include "driver/power_register.h"
#include "driver/stream_mode.h"

namespace tvb {

namespace {

// The crossbar input that a channel change routes to the audio output when none is routed.
constexpr std::uint32_t kTunerAudioCrossbarInput = 3;

}  // namespace

std::uint32_t DeviceTuningHooks::StreamMode() const {
  return context_.StreamMode;
}

void DeviceTuningHooks::SetStreamMode(std::uint32_t mode) {
  tvb::SetStreamMode(context_, mode);
}

// The decoder and the IF path take the standard; the output size stays as it is.
void DeviceTuningHooks::SetVideoStandard(std::uint32_t standard) {
  VideoDecoder* decoder = context_.Analog.VideoDecoder.get();
  if (decoder == nullptr) return;
  decoder->StoreStandard(standard);
  decoder->SetFormatType(VideoDecoder::FormatTypeForStandard(standard));
  if (context_.Analog.DifDemodulator) {
    context_.Analog.DifDemodulator->SetStandard(standard);
    decoder->SelectInput(decoder->InputType(), decoder->Channels());
  }
}

void DeviceTuningHooks::InvalidateDigitalTune() {
  context_.TuneStateStale = 1;
}

void DeviceTuningHooks::RouteTunerAudioWhenOff() {
  if (!context_.Crossbar || context_.Crossbar->current_audio_input() != Crossbar::kNoInput) return;
  context_.Crossbar->RouteAudioWithPowerHeld(kTunerAudioCrossbarInput);
}

// The hardware encoder is not driven yet: there is nothing to mute.
void DeviceTuningHooks::MuteForTuning() {}

void DeviceTuningHooks::UnmuteAfterTuning() {}

void DeviceTuningHooks::SetTunerProgrammingBit(bool on) {
  if (context_.Usb.ControlChannel) {
    PowerRegister(*context_.Usb.ControlChannel).SetTunerProgrammingBit(on);
  }
}

// Started is set as the start's last step and cleared as the teardown's first.
bool DeviceTuningHooks::StartRunning() const {
  return !context_.Started;
}

}  // namespace tvb
