// The hardware side of a crossbar route.
#include "controls/switch_input.h"

#include <mutex>

#include "bridge/stream_modes.h"
#include "controls/crossbar_input.h"

namespace tvb {

namespace {

// Audio decoder sources.
constexpr std::int32_t kSourceOff = 0;
constexpr std::int32_t kSourceLine = 1;
constexpr std::int32_t kSourceTuner = 2;
constexpr std::int32_t kSourceRadio = 4;

// The I2S block's line-input set-up.
constexpr std::uint8_t kI2sLineFormatRegister = 15;
constexpr std::uint8_t kI2sLineEnableRegister = 14;
constexpr std::uint8_t kI2sLineFormat = 0x00;
constexpr std::uint8_t kI2sLineEnable = 0x80;

void SetAudioSource(AnalogCore& analog, std::int32_t source, std::int32_t selected) {
  if (analog.AudioDecoder) analog.AudioDecoder->SetSource(source);
  analog.SelectedAudioInput = selected;
}

void SelectVideoInput(AnalogCore& analog, std::int32_t type, std::uint32_t mux) {
  if (analog.VideoDecoder) analog.VideoDecoder->SelectInput(static_cast<std::uint32_t>(type), mux);
}

// Leaving the tuner for a baseband input: the tuner is parked before the bridge changes mode.
void EnterBaseband(StreamControlHooks& hooks, std::uint32_t mode) {
  if (mode == kStreamModeBaseband) return;
  hooks.TunerStandby();
  hooks.SetStreamMode(kStreamModeBaseband);
}

// The audio inputs, under PowerMutex.
void SwitchAudioLocked(StreamControl& streams, std::int32_t input_type) {
  AnalogCore& analog = streams.analog();
  StreamControlHooks& hooks = streams.hooks();
  if (input_type == kInputTunerAudio) {
    // The tuner's sound comes demodulated from its IF, or through I2S from the radio.
    SetAudioSource(analog, hooks.TunerInFmMode() ? kSourceRadio : kSourceTuner, kInputTunerAudio);
  } else if (input_type == kInputLineAudio) {
    EnterBaseband(hooks, hooks.StreamMode());
    if (analog.I2sRegisters) {
      analog.I2sRegisters->WriteByte(kI2sLineFormatRegister, kI2sLineFormat);
      analog.I2sRegisters->WriteByte(kI2sLineEnableRegister, kI2sLineEnable);
    }
    SetAudioSource(analog, kSourceLine, kInputLineAudio);
  } else if (input_type == kInputAudioOff) {
    SetAudioSource(analog, kSourceOff, kInputAudioOff);
  }
}

// The decoders' side of the switch, under PowerMutex. Entering the tuner input applies the
// tuning state before and after the decoder's input change: the bridge's new mode has the
// tuner re-initialized, and the decoder's input change disturbs the IF path once more.
void SwitchLocked(StreamControl& streams, std::int32_t input_type, std::uint32_t input_mux,
                  bool revision0) {
  AnalogCore& analog = streams.analog();
  StreamControlHooks& hooks = streams.hooks();
  const std::uint32_t mode = hooks.StreamMode();
  if (IsBasebandVideo(input_type)) {
    if (!revision0) EnterBaseband(hooks, mode);
    SelectVideoInput(analog, input_type, input_mux);
    analog.SelectedInputType = input_type;
  } else if (IsTunerVideo(input_type)) {
    const bool enter_tuner = !revision0 && mode != kStreamModeAnalogTuner;
    if (enter_tuner) {
      hooks.SetStreamMode(kStreamModeAnalogTuner);
      hooks.ReapplyTuning();
    }
    SelectVideoInput(analog, input_type, input_mux);
    if (enter_tuner) hooks.ReapplyTuning();
    analog.SelectedInputType = input_type;
  } else {
    SwitchAudioLocked(streams, input_type);
  }
}

}  // namespace

void SwitchInput(StreamControl& streams, std::int32_t input_type, std::uint32_t input_mux,
                 std::uint32_t /*second_mux*/, std::uint32_t /*gpio_mask*/,
                 std::uint32_t /*gpio_settings*/) {
  if (streams.usb().SurpriseRemoved) return;
  const bool revision0 = streams.usb().UsbTransport->RevisionWord().IsRevision0();
  streams.SuspendStreams(input_type);
  // A revision-0 bridge carries each kind of video input in a USB configuration of its own
  // (the selection takes PowerMutex itself).
  if (revision0 && (IsBasebandVideo(input_type) || IsTunerVideo(input_type))) {
    streams.SelectConfigurationForInput(input_type);
  }
  {
    // A pin going to acquire reads the selected input and switches the stream mode under
    // PowerMutex, on its own thread: the route must not change them under its feet.
    std::lock_guard guard(streams.power_mutex());
    SwitchLocked(streams, input_type, input_mux, revision0);
  }
  streams.ResumeStreams();
}

void SwitchAudioInputWithPowerHeld(StreamControl& streams, std::int32_t input_type) {
  SwitchAudioLocked(streams, input_type);
}

}  // namespace tvb
