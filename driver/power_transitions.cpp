// Power transitions of the device.
#include "driver/power_transitions.h"

#include <mutex>

#include "driver/board_pins.h"
#include "driver/demodulators.h"
#include "driver/power_register.h"
#include "driver/stream_mode.h"
#include "profile/board_profile.h"

namespace tvb {

namespace {

using ks::DevicePowerState;

// Power-down switches off every block enable and the tuner-programming bit.
constexpr std::uint32_t kBlockEnables = 0x17F;
constexpr std::int64_t kPowerUpWaitMs = 10'000;

DeviceContext* ContextOf(const ks::Device& device) {
  return static_cast<DeviceContext*>(device.context());
}

bool IsPoweredDown(DevicePowerState state) {
  return state == DevicePowerState::kD2 || state == DevicePowerState::kD3;
}

// The USB failures of a board that is gone make the steps fail quietly; the next stream start
// reports it.
void PowerDown(DeviceContext& context) {
  context.PowerUpEvent.Clear();
  if (!context.Started) return;
  // The monitor's checks would only fail on a powered-down bridge; it runs again with the next
  // video start.
  context.SignalMonitor->StopMonitor();
  if (context.AnalogTuning) context.AnalogTuning->TunerStandby();
  StopDemodulators(context);
  context.Analog.VideoDecoder->StartDecoder();
  if (context.Encoder) context.Encoder->RaiseHoldPin();
  // Revision-0 bridges power their blocks themselves; an unknown revision counts as later.
  if (!context.Usb.UsbTransport->RevisionWord().IsRevision0()) {
    PowerRegister(*context.Usb.ControlChannel).ClearBits(kBlockEnables);
  }
  context.Usb.UsbTransport->Stop();
}

// The hardware part of a power-up on a started device. Returns true when a worker thread
// finishes the power-up.
bool PowerUpHardware(DeviceContext& context) {
  context.Usb.UsbTransport->Start();
  // Read after the start: 255, a later revision, when the descriptors could not be read.
  const bool revision0 = context.Usb.UsbTransport->RevisionWord().IsRevision0();
  if (!revision0) SetStreamMode(context, context.SavedStreamMode);
  if (HasTunerResetPins(context.Board.BoardType)) {
    SetBoardPinDirections(*context.I2c.GpioPins, context.TunerResetPins.get());
  }
  RestartFrontEnd(*context.Analog.AnalogFrontEnd);
  context.PowerState = DevicePowerState::kD0;
  if (!revision0) {
    RestoreStreamMode(context, context.StreamMode);
  } else {
    context.Analog.DifDemodulator->SetStandard(context.Analog.DifDemodulator->Standard());
    context.Analog.VideoDecoder->Reinitialize();
    context.Analog.AudioDecoder->SetAudioMode(context.Analog.AudioDecoder->ModeFlags());
    context.TuneStateStale = 1;
    context.PowerUpWorker.Start(context);
  }

  const BoardProfile profile(context.KsDevice->driver_key());
  SetInitialGpioLevels(*context.I2c.GpioPins, profile, context.Board.GpioPinStatusMask);
  ApplyControlPinMask(*context.Analog.BridgeRegisters, context.Board.CtrlPinStatusMask);
  // The encoder lost its firmware with the power: reset, load and start it again.
  if (context.EncoderStartup) {
    context.Encoder->ResetEncoder();
    context.EncoderStartup->PowerUpEncoder();
  }
  StopDemodulators(context);
  PowerRegister power(*context.Usb.ControlChannel);
  power.SetTunerProgrammingBit(true);
  if (context.AnalogTuning) context.AnalogTuning->TunerStandby();
  power.SetTunerProgrammingBit(false);
  ParkDecoder(context);
  ForgetStreamMode(context);
  return revision0;
}

// The power-up event wakes the stream starts that wait in WaitPowerUp; without a worker the
// power-up has finished here.
void PowerUp(DeviceContext& context) {
  context.Streams.AudioStarted = 0;
  bool worker_finishes = false;
  if (context.Started) {
    worker_finishes = PowerUpHardware(context);
  } else {
    context.PowerState = DevicePowerState::kD0;
  }
  if (!worker_finishes) context.PowerUpEvent.Set();
}

}  // namespace

NTSTATUS DeviceQueryPower(ks::Device& device, const ks::PowerQuery& query) {
  if (query.type == ks::PowerQuery::Type::kSystem) return STATUS_SUCCESS;
  if (query.device_to != DevicePowerState::kD0 && !IsPoweredDown(query.device_to)) {
    return STATUS_NOT_SUPPORTED;
  }
  DeviceContext* context = ContextOf(device);
  if (context == nullptr) return STATUS_SUCCESS;
  std::lock_guard guard(context->PowerMutex);
  return context->Streams.RunningStreams != 0 ? STATUS_INVALID_DEVICE_STATE : STATUS_SUCCESS;
}

void DeviceSetPower(ks::Device& device, DevicePowerState to, DevicePowerState from) {
  DeviceContext* context = ContextOf(device);
  if (to == from || context == nullptr) return;
  // A worker of the last power-up finishes first: it takes PowerMutex after that power-up,
  // and would otherwise mark a device powered that has gone down meanwhile.
  context->PowerUpWorker.WaitForEnd();
  std::lock_guard guard(context->PowerMutex);
  if (to == DevicePowerState::kD0) {
    context->PowerUpEvent.Clear();
    PowerUp(*context);
  } else if (IsPoweredDown(to)) {
    context->DigitalTunerActive = 0;
    context->PowerState = to;
    PowerDown(*context);
  }
}

NTSTATUS WaitPowerUp(DeviceContext& context) {
  if (IsPoweredDown(context.PowerState) &&
      context.PowerUpEvent.Wait(Timeout::RelativeMs(kPowerUpWaitMs)) != STATUS_SUCCESS) {
    return STATUS_UNSUCCESSFUL;
  }
  if (context.PowerUpWorker.Running() &&
      context.PowerUpWorker.WaitForEnd(Timeout::RelativeMs(kPowerUpWaitMs)) != STATUS_SUCCESS) {
    return STATUS_UNSUCCESSFUL;
  }
  return STATUS_SUCCESS;
}

}  // namespace tvb
