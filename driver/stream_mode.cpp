// Switching the bridge between its stream modes.
#include "driver/stream_mode.h"

#include <span>

#include "bridge/audio_firmware_loader.h"
#include "bridge/sleep_ms.h"
#include "driver/power_register.h"

namespace tvb {

namespace {

// The blocks behind the power register's enables take this long to settle after each write.
constexpr std::uint32_t kSettleMs = 5;
constexpr std::uint32_t kBlockBit1 = 1u << 1;
constexpr std::uint32_t kBlockBit3 = 1u << 3;

// The I2S block's output register: all channels on except the lowest, or off for the
// baseband inputs.
constexpr std::uint8_t kI2sOutput = 15;
constexpr std::uint8_t kI2sOutputOn = 0xFE;
constexpr std::uint8_t kI2sOutputOff = 0;

// One write of a mode's sequence: clear bits, then set bits. A step marked `when_clear` is
// left out when its bit is set already, so that a running block is not touched.
struct EnableStep {
  std::uint32_t clear;
  std::uint32_t set;
  bool when_clear;
};

// Baseband starts from the enables alone: the tuner-programming bit, the IF blocks and bit 8
// go off.
constexpr EnableStep kBasebandSteps[] = {
    {0x177, 0x08, false},
    {0, 0x40, false},
    {0, 0x30, false},
};
constexpr EnableStep kAnalogTunerSteps[] = {
    {0, 0x08, true}, {0, 0x40, true}, {0x30, 0x20, false}, {0x02, 0x01, false}, {0, 0x04, true},
};
constexpr EnableStep kTransportSteps[] = {
    {0, 0x08, true}, {0, 0x40, true}, {0x20, 0x11, false}, {0, 0x04, true}, {0, 0x02, true},
};
// The transport stream's last block comes on once the others have settled.
constexpr EnableStep kTransportLastStep = {0, 0x100, false};

std::span<const EnableStep> StepsOf(std::uint32_t mode) {
  switch (mode) {
    case kStreamModeBaseband:
      return kBasebandSteps;
    case kStreamModeAnalogTuner:
      return kAnalogTunerSteps;
    case kStreamModeTransport:
      return kTransportSteps;
    default:
      return {};
  }
}

void RunSteps(PowerRegister& power, std::uint32_t& value, std::span<const EnableStep> steps) {
  for (const EnableStep& step : steps) {
    if (step.when_clear && (value & step.set) != 0) continue;
    value = (value & ~step.clear) | step.set;
    power.Write(value);
    SleepMs(kSettleMs);
  }
}

// A failed read leaves the register alone: writing back unknown bits would switch channels.
void SetI2sOutput(I2sRegisters& i2s, std::uint32_t mode) {
  if (mode == kStreamModeBaseband) {
    i2s.WriteByte(kI2sOutput, kI2sOutputOff);
    return;
  }
  std::uint8_t value = 0;
  if (!NT_SUCCESS(i2s.ReadByte(kI2sOutput, value))) return;
  i2s.WriteByte(kI2sOutput, static_cast<std::uint8_t>(value | kI2sOutputOn));
}

}  // namespace

NTSTATUS RestartFrontEnd(AnalogFrontEnd& front_end) {
  const NTSTATUS status = front_end.SetPll(front_end.PllValue());
  if (!NT_SUCCESS(status)) return status;
  return front_end.InitChannels();
}

NTSTATUS SetStreamMode(DeviceContext& context, std::uint32_t mode) {
  // The tuner leaves its digital channel before the bridge takes its IF.
  if (context.StreamMode == kStreamModeTransport && mode == kStreamModeAnalogTuner &&
      context.AnalogTuning) {
    context.AnalogTuning->TunerStandby();
  }
  if (context.Analog.VideoDecoder) context.Analog.VideoDecoder->StopDecoder();
  context.StreamMode = mode;
  if (!context.Usb.ControlChannel) return STATUS_UNSUCCESSFUL;
  PowerRegister power(*context.Usb.ControlChannel);
  std::uint32_t value = 0;
  NTSTATUS status = power.Read(value);
  if (!NT_SUCCESS(status)) return status;

  RunSteps(power, value, StepsOf(mode));
  SleepMs(kSettleMs);
  if (mode == kStreamModeTransport) RunSteps(power, value, {&kTransportLastStep, 1});

  if (context.Analog.AnalogFrontEnd) {
    context.Analog.AnalogFrontEnd->SetPowerMode(mode);
    if (mode != kStreamModeTransport && mode != kStreamModeNone) {
      RestartFrontEnd(*context.Analog.AnalogFrontEnd);
      if (context.Analog.VideoDecoder) context.Analog.VideoDecoder->Reinitialize();
    }
  }
  if (context.Analog.I2sRegisters) SetI2sOutput(*context.Analog.I2sRegisters, mode);
  return power.Read(value);
}

void RestoreStreamMode(DeviceContext& context, std::uint32_t mode) {
  context.Analog.VideoDecoder->StopDecoder();
  switch (mode) {
    case kStreamModeTransport:
      SetStreamMode(context, kStreamModeBaseband);
      RestartAudioOutput(context);
      SetStreamMode(context, kStreamModeTransport);
      context.TuneStateStale = 1;
      return;
    case kStreamModeAnalogTuner:
    case kStreamModeBaseband:
      context.Analog.VideoDecoder->Reinitialize();
      context.Analog.AudioDecoder->SetAudioMode(context.Analog.AudioDecoder->ModeFlags());
      RestartAudioOutput(context);
      if (mode == kStreamModeAnalogTuner && context.AnalogTuning) context.AnalogTuning->Reapply();
      return;
    default:
      return;
  }
}

void RestartAudioOutput(DeviceContext& context) {
  if (context.Board.DisableAudioOutPin != 0) return;
  LoadAudioFirmware(*context.Analog.BridgeRegisters, context.Usb.UsbTransport->RevisionWord(),
                    *context.Analog.AudioDecoder);
}

void ParkDecoder(DeviceContext& context) {
  if (context.Analog.VideoDecoder) context.Analog.VideoDecoder->StartDecoder();
  if (!context.Usb.ControlChannel) return;
  PowerRegister power(*context.Usb.ControlChannel);
  power.ClearBits(kBlockBit3);
  power.ClearBits(kBlockBit1);
}

void ForgetStreamMode(DeviceContext& context) {
  context.SavedStreamMode = context.StreamMode;
  context.StreamMode = kStreamModeNone;
}

}  // namespace tvb
