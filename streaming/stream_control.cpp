// Binding pins to the bridge's streams and stepping the USB side around them.
#include "streaming/stream_control.h"

#include <array>
#include <mutex>
#include <optional>

#include "bridge/audio_firmware_loader.h"
#include "driver/power_transitions.h"
#include "driver/stream_mode.h"

namespace tvb {
namespace {

using Stream = StrapConfiguration::Stream;

// What each pin slot streams: its RunningStreams bit and its engine. Slot 3 takes part in the
// exclusion rule without a stream; slot 7 is never used.
struct SlotStream {
  std::uint32_t running_bit;
  Pool::Ptr<StreamEngine> DeviceContext::*engine;
};

constexpr std::array<SlotStream, DeviceContext::kPinSlots> kSlotStreams = {{
    {kRunningVideo, &DeviceContext::VideoEngine},
    {kRunningAudio, &DeviceContext::AudioEngine},
    {kRunningVbi, &DeviceContext::VbiEngine},
    {0, nullptr},
    {kRunningTs1, &DeviceContext::Ts1Engine},
    {kRunningClosedCaption, &DeviceContext::AncillaryEngine},
    {kRunningTs2, &DeviceContext::Ts2Engine},
    {0, nullptr},
}};

constexpr std::uint32_t kSlotVideo = 0;
constexpr std::uint32_t kSlotAudio = 1;
constexpr std::uint32_t kSlotVbi = 2;
constexpr std::uint32_t kSlotExclusive = 3;
constexpr std::uint32_t kSlotTs1 = 4;
constexpr std::uint32_t kSlotClosedCaption = 5;
constexpr std::uint32_t kSlotTs2 = 6;

// The digital input type of SelectConfigurationForInput.
constexpr std::int32_t kDigitalInput = 11;

// Front ends whose audio comes only from the line input, in the baseband mode.
constexpr std::uint32_t kLineAudioFrontEndA = 4;
constexpr std::uint32_t kLineAudioFrontEndB = 5;

// Transport-stream alternate settings by bus speed.
constexpr std::uint8_t kTsSettingHighSpeed = 4;
constexpr std::uint8_t kTsSettingFullSpeed = 1;
constexpr std::uint8_t kAudioSettingOn = 1;

// Video alternate settings at high speed by the decoder's output width: each step carries
// lines up to its width.
struct VideoBandwidth {
  std::uint32_t max_width;
  std::uint8_t setting;
};
constexpr VideoBandwidth kVideoBandwidths[] = {{0, 0}, {180, 1}, {360, 2}};
constexpr std::uint8_t kVideoSettingFull = 3;
constexpr std::uint8_t kVideoSettingFullSpeed = 1;

std::optional<std::uint32_t> SlotOf(const StreamPin& pin) {
  const auto kind = static_cast<std::uint32_t>(pin.GetPinKind());
  if (kind >= DeviceContext::kPinSlots) return std::nullopt;
  return kind;
}

StreamEngine* EngineOf(DeviceContext& context, std::uint32_t slot) {
  const auto member = kSlotStreams[slot].engine;
  return member == nullptr ? nullptr : (context.*member).get();
}

bool IsPoweredDown(const DeviceContext& context) {
  const ks::DevicePowerState state = context.PowerState;
  return state == ks::DevicePowerState::kD2 || state == ks::DevicePowerState::kD3;
}

bool HasStrapRecord(const DeviceContext& context) {
  return context.StrapHolder && context.StrapHolder->HasRecord();
}

// Records 3, 4 and 5 give the analog and the transport streams interfaces of their own, so
// both may run at once; elsewhere they share the bridge's bandwidth.
bool StreamsAnalogAndDigital(const DeviceContext& context) {
  if (!HasStrapRecord(context)) return false;
  const std::uint8_t number = context.StrapHolder->RecordNumber();
  return number >= 3 && number <= 5;
}

bool HighSpeed(const DeviceContext& context) {
  return context.StrapHolder->HighSpeed();
}

std::uint8_t TsSetting(const DeviceContext& context) {
  return HighSpeed(context) ? kTsSettingHighSpeed : kTsSettingFullSpeed;
}

// Which pin slots a pin of `slot` cannot share the bridge with.
bool Excluded(const DeviceContext& context, std::uint32_t slot) {
  const auto taken = [&](std::uint32_t other) { return context.PinSlots[other] != nullptr; };
  if (slot == kSlotExclusive || slot == kSlotTs1) {
    return taken(kSlotVideo) || taken(kSlotAudio) || taken(kSlotVbi) || taken(kSlotClosedCaption);
  }
  return taken(kSlotExclusive) || taken(kSlotTs1);
}

bool OwnsSlot(const DeviceContext& context, const StreamPin& pin, std::uint32_t slot) {
  return context.PinSlots[slot] == &pin;
}

// The shared part of every alternate-setting step: `setting` on the stream's interface of the
// current configuration, recorded in `state` (when the stream keeps one) and given to the
// engine for its next start. With `skip_when_recorded`, a setting already recorded is not
// selected again.
NTSTATUS SelectSetting(DeviceContext& context, Stream stream, std::uint32_t slot,
                       std::uint8_t* state, std::uint8_t setting, bool skip_when_recorded) {
  if (!HasStrapRecord(context) || context.CurrentInterfaceSet == DeviceContext::kNoInterfaceSet) {
    return STATUS_UNSUCCESSFUL;
  }
  const std::optional<InterfaceEntry> entry = context.StrapHolder->AlternateSettingEntry(
      stream, context.CurrentInterfaceSet, context.EnableHANCAudioOut != 0);
  if (!entry) return STATUS_SUCCESS;
  if (skip_when_recorded && state != nullptr && setting == *state) return STATUS_SUCCESS;
  if (!context.ControlChannel) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = context.ControlChannel->SelectAlternateSetting(*entry, setting);
  if (!NT_SUCCESS(status)) return status;
  if (state != nullptr) *state = setting;
  if (StreamEngine* engine = EngineOf(context, slot)) {
    engine->SetInterfaceEntry(static_cast<std::uint8_t>(entry->index));
  }
  return STATUS_SUCCESS;
}

std::uint8_t VideoSettingForWidth(bool high_speed, std::uint32_t width) {
  if (!high_speed) return width > 0 ? kVideoSettingFullSpeed : 0;
  for (const VideoBandwidth& step : kVideoBandwidths) {
    if (width <= step.max_width) return step.setting;
  }
  return kVideoSettingFull;
}

// The alternate-setting step of the stream in `slot`; `on` for a start or a resume.
NTSTATUS SelectSlotSetting(DeviceContext& context, std::uint32_t slot, bool on) {
  switch (slot) {
    case kSlotVideo:
      return SelectVideoAlternateSetting(context, on);
    case kSlotAudio:
      return SelectAudioAlternateSetting(context, on);
    case kSlotVbi:
      return SelectVbiAlternateSetting(context);
    case kSlotTs1:
      return SelectTs1AlternateSetting(context);
    case kSlotClosedCaption:
      return SelectAncillaryAlternateSetting(context);
    case kSlotTs2:
      return SelectTs2AlternateSetting(context, on);
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

// Under PowerMutex.
NTSTATUS SelectConfigurationLocked(DeviceContext& context, std::int32_t input_type) {
  if (!HasStrapRecord(context) || !context.UsbTransport) return STATUS_UNSUCCESSFUL;
  const std::optional<std::uint8_t> target = context.StrapHolder->ConfigurationForInput(
      static_cast<std::uint32_t>(input_type), context.CurrentInterfaceSet);
  if (!target) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = context.UsbTransport->SelectConfiguration(*target);
  // Still to join here, when configuration 2 was the previous one: the analog tuning
  // control's Reapply for a tuner input, the primary demodulator's slot-7 operation (under
  // DeviceMutex) for the digital input.
  context.DigitalConfiguration = input_type == kDigitalInput ? 1 : 0;
  if (!NT_SUCCESS(status)) return status;
  context.VideoAlternateSetting = 0;
  context.AudioAlternateSetting = 0;
  context.Ts1AlternateSetting = 0;
  context.Ts2AlternateSetting = 0;
  context.CurrentInterfaceSet = *target;
  return status;
}

// Under PowerMutex, for the pin that owns `slot` and whose stream runs.
void StopLocked(DeviceContext& context, StreamPin& pin, std::uint32_t slot) {
  const std::uint32_t bit = kSlotStreams[slot].running_bit;
  context.RunningStreams &= ~bit;
  context.PendingReattach = static_cast<std::uint16_t>(context.PendingReattach & ~bit);
  if (StreamEngine* engine = EngineOf(context, slot)) {
    engine->DetachPin(&pin);
    engine->Stop();
  }
  SelectSlotSetting(context, slot, false);
  if (slot == kSlotTs2) context.DigitalTunerActive = 0;
}

bool IsRunning(const DeviceContext& context, std::uint32_t slot) {
  const std::uint32_t bit = kSlotStreams[slot].running_bit;
  return bit != 0 && (context.RunningStreams & bit) != 0;
}

// Prepares the bridge for the pin's stream before it claims its slot: the stream mode of
// the selected input (video) or of the line audio, and the audio output (audio).
void PrepareStream(DeviceContext& context, std::uint32_t slot) {
  std::lock_guard guard(context.PowerMutex);
  if (slot == kSlotVideo) {
    switch (context.SelectedInputType) {
      case 0:
      case 2:
        if (context.StreamMode != kStreamModeBaseband) {
          SetStreamMode(context, kStreamModeBaseband);
        }
        return;
      case 1:
        // Still to join: the analog tuning control tunes its channel again after this.
        if (context.StreamMode != kStreamModeAnalogTuner) {
          SetStreamMode(context, kStreamModeAnalogTuner);
        }
        return;
      default:
        return;
    }
  }
  if (slot != kSlotAudio) return;
  const std::uint32_t mode_on_entry = context.StreamMode;
  if (context.AudioStarted == 0 && context.BridgeRegisters && context.UsbTransport &&
      context.AudioDecoder &&
      NT_SUCCESS(LoadAudioFirmware(*context.BridgeRegisters, context.UsbTransport->RevisionWord(),
                                   *context.AudioDecoder))) {
    context.AudioStarted = 1;
  }
  // These boards hear only their line input (still to join: the crossbar's SwitchInput (4)
  // before this, outside PowerMutex, as it suspends the streams itself).
  if ((context.AnalogFrontEndType == kLineAudioFrontEndA ||
       context.AnalogFrontEndType == kLineAudioFrontEndB) &&
      mode_on_entry != kStreamModeBaseband) {
    SetStreamMode(context, kStreamModeBaseband);
  }
}

}  // namespace

bool AcquireStream(DeviceContext& context, StreamPin& pin) {
  const std::optional<std::uint32_t> slot = SlotOf(pin);
  if (!slot) return false;
  if (IsPoweredDown(context) && !NT_SUCCESS(WaitPowerUp(context))) return false;
  PrepareStream(context, *slot);

  std::lock_guard guard(context.PowerMutex);
  if (!StreamsAnalogAndDigital(context) && Excluded(context, *slot)) return false;
  StreamPin*& owner = context.PinSlots[*slot];
  if (owner == nullptr) owner = &pin;
  return owner == &pin;
}

NTSTATUS StartStream(DeviceContext& context, StreamPin& pin) {
  if (IsPoweredDown(context) || context.PowerUpWorker.Running()) {
    const NTSTATUS status = WaitPowerUp(context);
    if (!NT_SUCCESS(status)) return status;
  }
  if (!HasStrapRecord(context)) return STATUS_UNSUCCESSFUL;
  const std::optional<std::uint32_t> slot = SlotOf(pin);
  std::lock_guard guard(context.PowerMutex);
  if (!slot || !OwnsSlot(context, pin, *slot)) return STATUS_UNSUCCESSFUL;
  const std::uint32_t bit = kSlotStreams[*slot].running_bit;
  if (bit == 0) return STATUS_UNSUCCESSFUL;
  // A second start leaves the running stream alone: selecting its setting again would drop
  // the bandwidth under the engine (the TS1 step toggles).
  if ((context.RunningStreams & bit) != 0) return STATUS_SUCCESS;

  // Still to join: the crossbar routes its video input again before a video start in the
  // digital configuration; the signal monitor runs with the video stream (and with the
  // encoder's stream on "BoardType" 11); the hardware encoder starts its capture before the
  // TS1 stream and stops it in the TS1 stop.
  if (*slot == kSlotTs1 && context.DigitalConfiguration == 0 &&
      context.StrapHolder->record().configuration_count > 1) {
    SelectConfigurationLocked(context, kDigitalInput);
  }
  SelectSlotSetting(context, *slot, true);

  if (StreamEngine* engine = EngineOf(context, *slot)) {
    engine->AttachPin(&pin);
    const NTSTATUS status = engine->Start();
    if (status != STATUS_SUCCESS) {
      engine->DetachPin(&pin);
      return status;
    }
  }
  context.RunningStreams |= bit;
  return STATUS_SUCCESS;
}

NTSTATUS StopStream(DeviceContext& context, StreamPin& pin) {
  if (context.RunningStreams == 0) return STATUS_SUCCESS;
  const std::optional<std::uint32_t> slot = SlotOf(pin);
  std::lock_guard guard(context.PowerMutex);
  if (!slot || !OwnsSlot(context, pin, *slot)) return STATUS_UNSUCCESSFUL;
  // A pin stops twice on its way from run to stop; only a running stream has bandwidth to
  // give back (the off steps select a setting when none is recorded).
  if (IsRunning(context, *slot)) StopLocked(context, pin, *slot);
  return STATUS_SUCCESS;
}

void StopRunningStreams(DeviceContext& context) {
  for (std::uint32_t slot = 0; slot < DeviceContext::kPinSlots; ++slot) {
    StreamPin* pin = context.PinSlots[slot];
    if (pin != nullptr && IsRunning(context, slot)) StopLocked(context, *pin, slot);
  }
}

bool ReleaseStream(DeviceContext& context, StreamPin& pin) {
  const std::optional<std::uint32_t> slot = SlotOf(pin);
  std::lock_guard guard(context.PowerMutex);
  // A pin that never got its stream must not park the front ends under another pin's.
  if (!slot || !OwnsSlot(context, pin, *slot)) return false;
  // Still to join first: the tuner's standby through the analog tuning control, and the stop
  // of the primary (TS1) or second (TS2) demodulator.
  if (*slot == kSlotAudio || *slot == kSlotTs1 || *slot == kSlotTs2) {
    ParkDecoder(context);
    if (*slot == kSlotAudio) context.AudioStarted = 0;
    ForgetStreamMode(context);
  }
  context.PinSlots[*slot] = nullptr;
  return true;
}

bool IsStreamRunning(DeviceContext& context, PinKind kind) {
  const auto slot = static_cast<std::uint32_t>(kind);
  return slot < DeviceContext::kPinSlots && IsRunning(context, slot);
}

void SuspendStreams(DeviceContext& context, std::int32_t input_type) {
  if (context.RunningStreams == 0 || !HasStrapRecord(context)) return;
  {
    std::lock_guard guard(context.PowerMutex);
    if (!context.StrapHolder->ConfigurationForInput(static_cast<std::uint32_t>(input_type),
                                                    context.CurrentInterfaceSet)) {
      return;
    }
  }
  for (std::uint32_t slot = 0; slot < DeviceContext::kPinSlots; ++slot) {
    std::lock_guard guard(context.PowerMutex);
    StreamPin* pin = context.PinSlots[slot];
    if (pin == nullptr || !IsRunning(context, slot)) continue;
    context.PendingReattach =
        static_cast<std::uint16_t>(context.PendingReattach | kSlotStreams[slot].running_bit);
    if (StreamEngine* engine = EngineOf(context, slot)) {
      engine->DetachPin(pin);
      engine->Stop();
    }
    pin->FlushFrames();
    pin->SetDiscontinuity();
  }
}

void ResumeStreams(DeviceContext& context) {
  if (context.RunningStreams == 0) return;
  for (std::uint32_t slot = 0; slot < DeviceContext::kPinSlots; ++slot) {
    std::lock_guard guard(context.PowerMutex);
    StreamPin* pin = context.PinSlots[slot];
    const std::uint32_t bit = kSlotStreams[slot].running_bit;
    // Only suspended streams come back: one started since runs already.
    if (pin == nullptr || !IsRunning(context, slot) || (context.PendingReattach & bit) == 0) {
      continue;
    }
    SelectSlotSetting(context, slot, true);
    context.PendingReattach = static_cast<std::uint16_t>(context.PendingReattach & ~bit);
    if (StreamEngine* engine = EngineOf(context, slot)) {
      engine->AttachPin(pin);
      engine->Start();
    }
  }
}

NTSTATUS SelectConfigurationForInput(DeviceContext& context, std::int32_t input_type) {
  std::lock_guard guard(context.PowerMutex);
  return SelectConfigurationLocked(context, input_type);
}

NTSTATUS SelectVideoAlternateSetting(DeviceContext& context, bool on) {
  std::uint8_t setting = 0;
  if (HasStrapRecord(context) && (on || context.VideoAlternateSetting == 0)) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (context.VideoDecoder) context.VideoDecoder->GetOutputSize(width, height);
    setting = VideoSettingForWidth(HighSpeed(context), width);
  }
  return SelectSetting(context, Stream::kVideo, kSlotVideo, &context.VideoAlternateSetting, setting,
                       false);
}

NTSTATUS SelectAudioAlternateSetting(DeviceContext& context, bool on) {
  const bool wanted = on || context.AudioAlternateSetting == 0;
  return SelectSetting(context, Stream::kAudio, kSlotAudio, &context.AudioAlternateSetting,
                       wanted ? kAudioSettingOn : 0, true);
}

NTSTATUS SelectTs1AlternateSetting(DeviceContext& context) {
  const bool wanted = context.Ts1AlternateSetting == 0;
  return SelectSetting(context, Stream::kTs1, kSlotTs1, &context.Ts1AlternateSetting,
                       wanted && HasStrapRecord(context) ? TsSetting(context) : 0, false);
}

NTSTATUS SelectTs2AlternateSetting(DeviceContext& context, bool on) {
  const bool wanted = on || context.Ts2AlternateSetting == 0;
  return SelectSetting(context, Stream::kTs2, kSlotTs2, &context.Ts2AlternateSetting,
                       wanted && HasStrapRecord(context) ? TsSetting(context) : 0, true);
}

NTSTATUS SelectVbiAlternateSetting(DeviceContext& context) {
  if (HasStrapRecord(context) && !HighSpeed(context)) return STATUS_SUCCESS;
  return SelectSetting(context, Stream::kVbi, kSlotVbi, nullptr, 0, false);
}

NTSTATUS SelectAncillaryAlternateSetting(DeviceContext& context) {
  if (HasStrapRecord(context) && !HighSpeed(context)) return STATUS_SUCCESS;
  return SelectSetting(context, Stream::kAncillary, kSlotClosedCaption, nullptr, 0, false);
}

}  // namespace tvb
