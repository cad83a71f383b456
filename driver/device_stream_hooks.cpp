// The stream control's hooks on the device.
#include "driver/device_stream_hooks.h"

#include "driver/demodulators.h"
#include "driver/device_context.h"
#include "driver/power_transitions.h"
#include "driver/stream_mode.h"
#include "tuners/tuner_mode.h"

namespace tvb {

bool DeviceStreamHooks::PoweredDown() const {
  const ks::DevicePowerState state = context_.PowerState;
  return state == ks::DevicePowerState::kD2 || state == ks::DevicePowerState::kD3;
}

bool DeviceStreamHooks::PowerUpRunning() const {
  return context_.PowerUpWorker.Running();
}

NTSTATUS DeviceStreamHooks::WaitPowerUp() {
  return tvb::WaitPowerUp(context_);
}

std::uint32_t DeviceStreamHooks::StreamMode() const {
  return context_.StreamMode;
}

void DeviceStreamHooks::SetStreamMode(std::uint32_t mode) {
  tvb::SetStreamMode(context_, mode);
}

void DeviceStreamHooks::ParkFrontEnds(PinKind kind) {
  TunerStandby();
  if (kind == PinKind::kTs1) StopDemodulator(context_, Receiver::kPrimary);
  if (kind == PinKind::kTs2) StopDemodulator(context_, Receiver::kSecond);
  ParkDecoder(context_);
  ForgetStreamMode(context_);
}

// The encoder's capture runs only on the encoder board, the one board type whose encoder gets
// its firmware (through its own stream): elsewhere every command would wait out the firmware's
// silence. A capture that does not start fails the stream's start: the stream would carry
// nothing.
EncoderCapture* DeviceStreamHooks::EncoderBehindTs1(PinKind kind) const {
  if (kind != PinKind::kTs1 || context_.Board.BoardType != kEncoderBoardType) return nullptr;
  return context_.EncoderCapture.get();
}

NTSTATUS DeviceStreamHooks::StreamStarting(PinKind kind) {
  EncoderCapture* encoder = EncoderBehindTs1(kind);
  return encoder != nullptr ? encoder->StartCapture() : STATUS_SUCCESS;
}

void DeviceStreamHooks::StreamStopping(PinKind kind) {
  if (EncoderCapture* encoder = EncoderBehindTs1(kind)) encoder->StopCapture();
}

void DeviceStreamHooks::StreamStarted(PinKind kind) {
  const bool encoder_stream = kind == PinKind::kTs1 &&
                              context_.Board.BoardType == kEncoderBoardType &&
                              context_.Board.SoftwareEncoder == 0;
  // A second start (video and the encoder's stream) leaves the running monitor alone.
  if ((kind == PinKind::kVideo || encoder_stream) && context_.SignalMonitor) {
    context_.SignalMonitor->StartMonitor();
  }
}

void DeviceStreamHooks::ConfigurationSelected(std::int32_t input_type, std::uint32_t previous_set) {
  // Interface set 2 leaves the digital filter's demodulator to be told it is back.
  constexpr std::int32_t kDigitalInput = 11;
  constexpr std::uint32_t kAnalogAndDigitalSet = 2;
  if (input_type == kDigitalInput && previous_set == kAnalogAndDigitalSet) {
    NotifyDemodulator(context_, Receiver::kPrimary);
  }
}

void DeviceStreamHooks::StreamStopped(PinKind kind) {
  if (kind == PinKind::kVideo && context_.SignalMonitor) context_.SignalMonitor->StopMonitor();
  if (kind == PinKind::kTs2) context_.DigitalTunerActive = 0;
}

void DeviceStreamHooks::TunerStandby() {
  if (context_.AnalogTuning) context_.AnalogTuning->TunerStandby();
}

void DeviceStreamHooks::ReapplyTuning() {
  if (context_.AnalogTuning) context_.AnalogTuning->Reapply();
}

void DeviceStreamHooks::RetuneChannel() {
  AnalogTuningControl* control = context_.AnalogTuning.get();
  if (control == nullptr) return;
  control->SetFrequency(control->Frequency(), control->Country(), control->TuningFlags());
}

bool DeviceStreamHooks::TunerInFmMode() const {
  return context_.AnalogTuning && context_.AnalogTuning->Mode() == tuner_mode::kFmRadio;
}

}  // namespace tvb
