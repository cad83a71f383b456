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

// The tuning control holds PowerMutex: a change of line count also reaches the output size,
// the encoder's frame size and the open capture filters' ranges.
void DeviceTuningHooks::SetVideoStandard(std::uint32_t standard) {
  context_.VideoStandard.SetVideoStandardWithPowerHeld(standard);
}

void DeviceTuningHooks::InvalidateDigitalTune() {
  context_.TuneStateStale = 1;
}

void DeviceTuningHooks::RouteTunerAudioWhenOff() {
  if (!context_.Crossbar || context_.Crossbar->current_audio_input() != Crossbar::kNoInput) return;
  context_.Crossbar->RouteAudioWithPowerHeld(kTunerAudioCrossbarInput);
}

// Only boards with the hardware encoder have its audio to mute around a channel change.
void DeviceTuningHooks::MuteForTuning() {
  if (context_.Board.SoftwareEncoder == 0 && context_.EncoderCapture) {
    context_.EncoderCapture->MuteForTuning();
  }
}

void DeviceTuningHooks::UnmuteAfterTuning() {
  if (context_.Board.SoftwareEncoder == 0 && context_.EncoderCapture) {
    context_.EncoderCapture->UnmuteAfterTuning();
  }
}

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
