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

// The I2S block's line-input set-up.
constexpr std::uint8_t kI2sLineFormatRegister = 15;
constexpr std::uint8_t kI2sLineEnableRegister = 14;
constexpr std::uint8_t kI2sLineFormat = 0x00;
constexpr std::uint8_t kI2sLineEnable = 0x80;

bool IsBasebandVideo(std::int32_t type) {
  return type == kInputSVideo || type == kInputComposite || type == kInputComposite2 ||
         type == kInputComponent;
}

bool IsTunerVideo(std::int32_t type) {
  return type == kInputTuner || type == kInputTuner2 || type == kInputTuner3;
}

void SetAudioSource(AnalogCore& analog, std::int32_t source, std::int32_t selected) {
  if (analog.AudioDecoder) analog.AudioDecoder->SetSource(source);
  analog.SelectedAudioInput = selected;
}

void SelectVideoInput(AnalogCore& analog, std::int32_t type, std::uint32_t mux) {
  if (analog.VideoDecoder) analog.VideoDecoder->SelectInput(static_cast<std::uint32_t>(type), mux);
}

// The decoders' side of the switch, under PowerMutex.
void SwitchLocked(StreamControl& streams, std::int32_t input_type, std::uint32_t input_mux,
                  bool revision0) {
  AnalogCore& analog = streams.analog();
  StreamControlHooks& hooks = streams.hooks();
  const std::uint32_t mode = hooks.StreamMode();
  if (IsBasebandVideo(input_type)) {
    if (!revision0 && mode != kStreamModeBaseband) hooks.SetStreamMode(kStreamModeBaseband);
    SelectVideoInput(analog, input_type, input_mux);
    analog.SelectedInputType = input_type;
  } else if (IsTunerVideo(input_type)) {
    if (!revision0 && mode != kStreamModeAnalogTuner) {
      hooks.SetStreamMode(kStreamModeAnalogTuner);
    }
    SelectVideoInput(analog, input_type, input_mux);
    analog.SelectedInputType = input_type;
  } else if (input_type == kInputTunerAudio) {
    SetAudioSource(analog, kSourceTuner, kInputTunerAudio);
  } else if (input_type == kInputLineAudio) {
    if (mode != kStreamModeBaseband) hooks.SetStreamMode(kStreamModeBaseband);
    if (analog.I2sRegisters) {
      analog.I2sRegisters->WriteByte(kI2sLineFormatRegister, kI2sLineFormat);
      analog.I2sRegisters->WriteByte(kI2sLineEnableRegister, kI2sLineEnable);
    }
    SetAudioSource(analog, kSourceLine, kInputLineAudio);
  } else if (input_type == kInputAudioOff) {
    SetAudioSource(analog, kSourceOff, kInputAudioOff);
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

}  // namespace tvb
