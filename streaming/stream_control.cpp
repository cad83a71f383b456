// Binding pins to the bridge's streams and stepping the USB side around them.
#include "streaming/stream_control.h"

#include <array>
#include <mutex>
#include <optional>

#include "bridge/audio_firmware_loader.h"
#include "bridge/stream_modes.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_factory.h"

namespace tvb {
namespace {

using Stream = StrapConfiguration::Stream;

// The RunningStreams bit of each pin slot. Slot 3 takes part in the exclusion rule without a
// stream; slot 7 is never used.
constexpr std::array<std::uint32_t, StreamControl::kPinSlots> kRunningBits = {
    kRunningVideo, kRunningAudio,         kRunningVbi, 0,
    kRunningTs1,   kRunningClosedCaption, kRunningTs2, 0};

constexpr std::uint32_t kSlotVideo = 0;
constexpr std::uint32_t kSlotAudio = 1;
constexpr std::uint32_t kSlotVbi = 2;
constexpr std::uint32_t kSlotExclusive = 3;
constexpr std::uint32_t kSlotTs1 = 4;
constexpr std::uint32_t kSlotClosedCaption = 5;
constexpr std::uint32_t kSlotTs2 = 6;

// The digital input type of SelectConfigurationForInput.
constexpr std::int32_t kDigitalInput = 11;
// The configuration index after which a tuner input needs its tuner programmed afresh.
constexpr std::uint32_t kConfigurationTwo = 2;

// The crossbar's tuner video input types.
constexpr bool IsTunerInput(std::int32_t input_type) {
  return input_type == 1 || input_type == 5 || input_type == 9;
}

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
  if (kind >= StreamControl::kPinSlots) return std::nullopt;
  return kind;
}

std::uint8_t VideoSettingForWidth(bool high_speed, std::uint32_t width) {
  if (!high_speed) return width > 0 ? kVideoSettingFullSpeed : 0;
  for (const VideoBandwidth& step : kVideoBandwidths) {
    if (width <= step.max_width) return step.setting;
  }
  return kVideoSettingFull;
}

}  // namespace

StreamControl* StreamControl::Of(const ks::Filter& filter) {
  // The device loses its context at removal, before the parts behind the factory go.
  if (filter.device().context() == nullptr) return nullptr;
  return static_cast<StreamControl*>(filter.factory().context());
}

// Records 3, 4 and 5 give the analog and the transport streams interfaces of their own, so
// both may run at once; elsewhere they share the bridge's bandwidth.
bool StreamControl::StreamsAnalogAndDigital() const {
  if (!usb_.HasStrapRecord()) return false;
  const std::uint8_t number = usb_.StrapHolder->RecordNumber();
  return number >= 3 && number <= 5;
}

std::uint8_t StreamControl::TsSetting() const {
  return usb_.StrapHolder->HighSpeed() ? kTsSettingHighSpeed : kTsSettingFullSpeed;
}

// Which pin slots a pin of `slot` cannot share the bridge with.
bool StreamControl::Excluded(std::uint32_t slot) const {
  const auto taken = [&](std::uint32_t other) { return PinSlots[other] != nullptr; };
  if (slot == kSlotExclusive || slot == kSlotTs1) {
    return taken(kSlotVideo) || taken(kSlotAudio) || taken(kSlotVbi) || taken(kSlotClosedCaption);
  }
  return taken(kSlotExclusive) || taken(kSlotTs1);
}

bool StreamControl::OwnsSlot(const StreamPin& pin, std::uint32_t slot) const {
  return PinSlots[slot] == &pin;
}

bool StreamControl::IsRunning(std::uint32_t slot) const {
  const std::uint32_t bit = kRunningBits[slot];
  return bit != 0 && (RunningStreams & bit) != 0;
}

// The shared part of every alternate-setting step: `setting` on the stream's interface of the
// current configuration, recorded in `state` (when the stream keeps one) and given to the
// engine for its next start. With `skip_when_recorded`, a setting already recorded is not
// selected again.
NTSTATUS StreamControl::SelectSetting(Stream stream, std::uint32_t slot, std::uint8_t* state,
                                      std::uint8_t setting, bool skip_when_recorded) {
  if (!usb_.HasStrapRecord() || usb_.CurrentInterfaceSet == UsbSide::kNoInterfaceSet) {
    return STATUS_UNSUCCESSFUL;
  }
  const std::optional<InterfaceEntry> entry = usb_.StrapHolder->AlternateSettingEntry(
      stream, usb_.CurrentInterfaceSet, board_.EnableHANCAudioOut != 0);
  if (!entry) return STATUS_SUCCESS;
  if (skip_when_recorded && state != nullptr && setting == *state) return STATUS_SUCCESS;
  if (!usb_.ControlChannel) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = usb_.ControlChannel->SelectAlternateSetting(*entry, setting);
  if (!NT_SUCCESS(status)) return status;
  if (state != nullptr) *state = setting;
  if (StreamEngine* engine = engines_.ForSlot(slot)) {
    engine->SetInterfaceEntry(static_cast<std::uint8_t>(entry->index));
  }
  return STATUS_SUCCESS;
}

// The alternate-setting step of the stream in `slot`; `on` for a start or a resume.
NTSTATUS StreamControl::SelectSlotSetting(std::uint32_t slot, bool on) {
  switch (slot) {
    case kSlotVideo:
      return SelectVideoAlternateSetting(on);
    case kSlotAudio:
      return SelectAudioAlternateSetting(on);
    case kSlotVbi:
      return SelectVbiAlternateSetting();
    case kSlotTs1:
      return SelectTs1AlternateSetting();
    case kSlotClosedCaption:
      return SelectAncillaryAlternateSetting();
    case kSlotTs2:
      return SelectTs2AlternateSetting(on);
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

// Under PowerMutex.
NTSTATUS StreamControl::SelectConfigurationLocked(std::int32_t input_type) {
  if (!usb_.HasStrapRecord() || !usb_.UsbTransport) return STATUS_UNSUCCESSFUL;
  const std::optional<std::uint8_t> target = usb_.StrapHolder->ConfigurationForInput(
      static_cast<std::uint32_t>(input_type), usb_.CurrentInterfaceSet);
  if (!target) return STATUS_UNSUCCESSFUL;
  const std::uint32_t previous = usb_.CurrentInterfaceSet;
  const NTSTATUS status = usb_.UsbTransport->SelectConfiguration(*target);
  // Coming back from configuration 2, the tuner is programmed afresh for a tuner input, and
  // the digital input's demodulator is told.
  if (IsTunerInput(input_type) && previous == kConfigurationTwo) hooks_.ReapplyTuning();
  hooks_.ConfigurationSelected(input_type, previous);
  DigitalConfiguration = input_type == kDigitalInput ? 1 : 0;
  if (!NT_SUCCESS(status)) return status;
  VideoAlternateSetting = 0;
  AudioAlternateSetting = 0;
  Ts1AlternateSetting = 0;
  Ts2AlternateSetting = 0;
  usb_.CurrentInterfaceSet = *target;
  return status;
}

// Under PowerMutex, for the pin that owns `slot` and whose stream runs.
void StreamControl::StopLocked(StreamPin& pin, std::uint32_t slot) {
  const std::uint32_t bit = kRunningBits[slot];
  RunningStreams &= ~bit;
  PendingReattach = static_cast<std::uint16_t>(PendingReattach & ~bit);
  if (StreamEngine* engine = engines_.ForSlot(slot)) {
    engine->DetachPin(&pin);
    engine->Stop();
  }
  hooks_.StreamStopping(static_cast<PinKind>(slot));
  SelectSlotSetting(slot, false);
  hooks_.StreamStopped(static_cast<PinKind>(slot));
}

// Prepares the bridge for the pin's stream before it claims its slot: the stream mode of
// the selected input (video) or of the line audio, and the audio output (audio).
void StreamControl::PrepareStream(std::uint32_t slot) {
  std::lock_guard guard(power_mutex_);
  if (slot == kSlotVideo) {
    switch (analog_.SelectedInputType) {
      case 0:
      case 2:
        if (hooks_.StreamMode() != kStreamModeBaseband) hooks_.SetStreamMode(kStreamModeBaseband);
        return;
      case 1:
        if (hooks_.StreamMode() != kStreamModeAnalogTuner) {
          hooks_.SetStreamMode(kStreamModeAnalogTuner);
        }
        hooks_.RetuneChannel();
        return;
      default:
        return;
    }
  }
  if (slot != kSlotAudio) return;
  const std::uint32_t mode_on_entry = hooks_.StreamMode();
  if (AudioStarted == 0 && analog_.BridgeRegisters && usb_.UsbTransport && analog_.AudioDecoder &&
      NT_SUCCESS(LoadAudioFirmware(*analog_.BridgeRegisters, usb_.UsbTransport->RevisionWord(),
                                   *analog_.AudioDecoder))) {
    AudioStarted = 1;
  }
  // These boards hear only their line input (still to join: the crossbar's SwitchInput (4)
  // before this, outside PowerMutex, as it suspends the streams itself).
  if ((board_.AnalogFrontEndType == kLineAudioFrontEndA ||
       board_.AnalogFrontEndType == kLineAudioFrontEndB) &&
      mode_on_entry != kStreamModeBaseband) {
    hooks_.SetStreamMode(kStreamModeBaseband);
  }
}

bool StreamControl::AcquireStream(StreamPin& pin) {
  const std::optional<std::uint32_t> slot = SlotOf(pin);
  if (!slot) return false;
  if (hooks_.PoweredDown() && !NT_SUCCESS(hooks_.WaitPowerUp())) return false;
  PrepareStream(*slot);

  std::lock_guard guard(power_mutex_);
  if (!StreamsAnalogAndDigital() && Excluded(*slot)) return false;
  StreamPin*& owner = PinSlots[*slot];
  if (owner == nullptr) owner = &pin;
  return owner == &pin;
}

NTSTATUS StreamControl::StartStream(StreamPin& pin) {
  if (hooks_.PoweredDown() || hooks_.PowerUpRunning()) {
    const NTSTATUS status = hooks_.WaitPowerUp();
    if (!NT_SUCCESS(status)) return status;
  }
  if (!usb_.HasStrapRecord()) return STATUS_UNSUCCESSFUL;
  const std::optional<std::uint32_t> slot = SlotOf(pin);
  std::lock_guard guard(power_mutex_);
  if (!slot || !OwnsSlot(pin, *slot)) return STATUS_UNSUCCESSFUL;
  const std::uint32_t bit = kRunningBits[*slot];
  if (bit == 0) return STATUS_UNSUCCESSFUL;
  // A second start leaves the running stream alone: selecting its setting again would drop
  // the bandwidth under the engine (the TS1 step toggles).
  if ((RunningStreams & bit) != 0) return STATUS_SUCCESS;

  // Still to join: the crossbar routes its video input again before a video start in the
  // digital configuration.
  const NTSTATUS source = hooks_.StreamStarting(static_cast<PinKind>(*slot));
  if (!NT_SUCCESS(source)) return source;
  if (*slot == kSlotTs1 && DigitalConfiguration == 0 &&
      usb_.StrapHolder->record().configuration_count > 1) {
    SelectConfigurationLocked(kDigitalInput);
  }
  SelectSlotSetting(*slot, true);

  if (StreamEngine* engine = engines_.ForSlot(*slot)) {
    engine->AttachPin(&pin);
    const NTSTATUS status = engine->Start();
    if (status != STATUS_SUCCESS) {
      engine->DetachPin(&pin);
      return status;
    }
  }
  RunningStreams |= bit;
  hooks_.StreamStarted(static_cast<PinKind>(*slot));
  return STATUS_SUCCESS;
}

NTSTATUS StreamControl::StopStream(StreamPin& pin) {
  if (RunningStreams == 0) return STATUS_SUCCESS;
  const std::optional<std::uint32_t> slot = SlotOf(pin);
  std::lock_guard guard(power_mutex_);
  if (!slot || !OwnsSlot(pin, *slot)) return STATUS_UNSUCCESSFUL;
  // A pin stops twice on its way from run to stop; only a running stream has bandwidth to
  // give back (the off steps select a setting when none is recorded).
  if (IsRunning(*slot)) StopLocked(pin, *slot);
  return STATUS_SUCCESS;
}

void StreamControl::StopRunningStreams() {
  for (std::uint32_t slot = 0; slot < kPinSlots; ++slot) {
    StreamPin* pin = PinSlots[slot];
    if (pin != nullptr && IsRunning(slot)) StopLocked(*pin, slot);
  }
}

bool StreamControl::ReleaseStream(StreamPin& pin) {
  const std::optional<std::uint32_t> slot = SlotOf(pin);
  std::lock_guard guard(power_mutex_);
  // A pin that never got its stream must not park the front ends under another pin's.
  if (!slot || !OwnsSlot(pin, *slot)) return false;
  if (*slot == kSlotAudio || *slot == kSlotTs1 || *slot == kSlotTs2) {
    hooks_.ParkFrontEnds(static_cast<PinKind>(*slot));
    if (*slot == kSlotAudio) AudioStarted = 0;
  }
  PinSlots[*slot] = nullptr;
  return true;
}

bool StreamControl::IsStreamRunning(PinKind kind) const {
  const auto slot = static_cast<std::uint32_t>(kind);
  return slot < kPinSlots && IsRunning(slot);
}

void StreamControl::SuspendStreams(std::int32_t input_type) {
  if (RunningStreams == 0 || !usb_.HasStrapRecord()) return;
  {
    std::lock_guard guard(power_mutex_);
    if (!usb_.StrapHolder->ConfigurationForInput(static_cast<std::uint32_t>(input_type),
                                                 usb_.CurrentInterfaceSet)) {
      return;
    }
  }
  for (std::uint32_t slot = 0; slot < kPinSlots; ++slot) {
    std::lock_guard guard(power_mutex_);
    StreamPin* pin = PinSlots[slot];
    if (pin == nullptr || !IsRunning(slot)) continue;
    PendingReattach = static_cast<std::uint16_t>(PendingReattach | kRunningBits[slot]);
    if (StreamEngine* engine = engines_.ForSlot(slot)) {
      engine->DetachPin(pin);
      engine->Stop();
    }
    pin->FlushFrames();
    pin->SetDiscontinuity();
  }
}

void StreamControl::ResumeStreams() {
  if (RunningStreams == 0) return;
  for (std::uint32_t slot = 0; slot < kPinSlots; ++slot) {
    std::lock_guard guard(power_mutex_);
    StreamPin* pin = PinSlots[slot];
    const std::uint32_t bit = kRunningBits[slot];
    // Only suspended streams come back: one started since runs already.
    if (pin == nullptr || !IsRunning(slot) || (PendingReattach & bit) == 0) continue;
    SelectSlotSetting(slot, true);
    PendingReattach = static_cast<std::uint16_t>(PendingReattach & ~bit);
    if (StreamEngine* engine = engines_.ForSlot(slot)) {
      engine->AttachPin(pin);
      engine->Start();
    }
  }
}

NTSTATUS StreamControl::SelectConfigurationForInput(std::int32_t input_type) {
  std::lock_guard guard(power_mutex_);
  return SelectConfigurationLocked(input_type);
}

NTSTATUS StreamControl::SelectVideoAlternateSetting(bool on) {
  std::uint8_t setting = 0;
  if (usb_.HasStrapRecord() && (on || VideoAlternateSetting == 0)) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (analog_.VideoDecoder) analog_.VideoDecoder->GetOutputSize(width, height);
    setting = VideoSettingForWidth(usb_.StrapHolder->HighSpeed(), width);
  }
  return SelectSetting(Stream::kVideo, kSlotVideo, &VideoAlternateSetting, setting, false);
}

NTSTATUS StreamControl::SelectAudioAlternateSetting(bool on) {
  const bool wanted = on || AudioAlternateSetting == 0;
  return SelectSetting(Stream::kAudio, kSlotAudio, &AudioAlternateSetting,
                       wanted ? kAudioSettingOn : 0, true);
}

NTSTATUS StreamControl::SelectTs1AlternateSetting() {
  const bool wanted = Ts1AlternateSetting == 0;
  return SelectSetting(Stream::kTs1, kSlotTs1, &Ts1AlternateSetting,
                       wanted && usb_.HasStrapRecord() ? TsSetting() : 0, false);
}

NTSTATUS StreamControl::SelectTs2AlternateSetting(bool on) {
  const bool wanted = on || Ts2AlternateSetting == 0;
  return SelectSetting(Stream::kTs2, kSlotTs2, &Ts2AlternateSetting,
                       wanted && usb_.HasStrapRecord() ? TsSetting() : 0, true);
}

NTSTATUS StreamControl::SelectVbiAlternateSetting() {
  if (usb_.HasStrapRecord() && !usb_.StrapHolder->HighSpeed()) return STATUS_SUCCESS;
  return SelectSetting(Stream::kVbi, kSlotVbi, nullptr, 0, false);
}

NTSTATUS StreamControl::SelectAncillaryAlternateSetting() {
  if (usb_.HasStrapRecord() && !usb_.StrapHolder->HighSpeed()) return STATUS_SUCCESS;
  return SelectSetting(Stream::kAncillary, kSlotClosedCaption, nullptr, 0, false);
}

}  // namespace tvb
