// Property handlers of the TV tuner filter.
#include "tuners/tv_tuner_properties.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "bridge/stream_modes.h"
#include "decoders/input_types.h"
#include "platform/kernel/debug_print.h"
#include "platform/kernel/pool.h"
#include "platform/ks/automation_request.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/le_bytes.h"
#include "streaming/medium_sets.h"
#include "tuners/tuner_mode.h"

namespace tvb {

namespace {

using ks::LoadLe32;
using ks::StoreLe32;

// Every tuner steps in 62.5 kHz and settles within 200 ms.
constexpr std::uint32_t kTuningGranularityHz = 62500;
// MODE_CAPS reports the granularity and this settling time unchanged for every mode and tuner
// kind.
constexpr std::uint32_t kSettlingTimeMs = 200;

// STATUS reports a tuner without lock this way; FM radio counts as locked once the audio
// processor has settled.
constexpr std::int32_t kStatusLocked = 0;
// GetTunerStatus maps these into the PLL offset and strength fields: 100 means FM whose audio has
// not settled yet.
constexpr std::int32_t kStatusRadioUnsettled = 100;
constexpr std::int32_t kStatusNoLock = -1;
constexpr std::uint32_t kPllOffsetNoLock = 2;
constexpr std::uint32_t kSignalStrengthFull = 100;
// A PLL offset is reported as the tuner's Hz offset in 62.5 kHz steps with the sign inverted.
constexpr std::int32_t kPllOffsetStepHz = 62500;

// Read under PowerMutex: the crossbar changes it there.
bool BasebandSelected(AnalogTuningControl& control) {
  // The caller must hold PowerMutex; a baseband input means the tuner is not in the picture path.
  return IsBasebandVideo(control.analog().SelectedInputType);
}

// The tuner's status word: 0 locked, -1 no lock, other values an offset in Hz; a missing tuner
// gives STATUS_UNSUCCESSFUL as a signed number.
std::int32_t TuningStatus(AnalogTuningControl& control) {
  // Looks the tuner up with mode 0; without one the NTSTATUS itself becomes the status word.
  TunerDriver* tuner = control.FindTuner(0);
  if (tuner == nullptr) return static_cast<std::int32_t>(STATUS_UNSUCCESSFUL);
  // In FM mode with an audio decoder the answer comes from the decoder alone, without the device
  // mutex and without asking the tuner.
  if (control.Mode() == tuner_mode::kFmRadio && control.analog().AudioDecoder) {
    return control.analog().AudioDecoder->WaitAudioReady() ? kStatusLocked : kStatusRadioUnsettled;
  }
  // Only the chip query itself runs under the device mutex.
  std::lock_guard guard(control.device_mutex());
  return tuner->GetTuningStatus();
}

}  // namespace

NTSTATUS GetTunerCaps(AnalogTuningControl& control, std::uint32_t instance_number,
                      std::span<std::uint8_t> data) {
  // Zeroes the whole structure first, so the modes stay 0 without a tuner and the radio medium
  // ends up all zero.
  std::fill_n(data.begin(), kTunerCapsSize, std::uint8_t{0});
  const AnalogTuningBase::TunerPortBracket bracket(control);
  // Passes all mode bits, unlike the mode-specific lookup of GetTunerModeCaps.
  TunerDriver* tuner = control.FindTuner(~0u);
  {
    std::lock_guard guard(control.device_mutex());
    if (tuner != nullptr) StoreLe32(data, kTunerCapsModesOffset, tuner->GetSupportedModes());
  }
  // Both mediums are keyed by the device instance number, one medium set for video and one for
  // audio.
  StoreMedium(data, kTunerCapsVideoMediumOffset, {kTunerVideoMediumSet, instance_number, 0});
  StoreMedium(data, kTunerCapsAudioMediumOffset, {kTunerAudioMediumSet, instance_number, 0});
  StoreMedium(data, kTunerCapsRadioMediumOffset, {});
  return STATUS_SUCCESS;
}

NTSTATUS GetTunerModeCaps(AnalogTuningControl& control, std::span<const std::uint8_t> request,
                          std::span<std::uint8_t> data) {
  // The mode comes from the request rather than the current mode, so capabilities can be asked for
  // any mode.
  const std::uint32_t mode = LoadLe32(request, kModeCapsModeOffset);
  TunerDriver* tuner = control.FindTuner(mode);
  // No tuner for that mode fails the property and leaves data untouched.
  if (tuner == nullptr) return STATUS_UNSUCCESSFUL;
  // The device mutex and the bracket are both held across every tuner query below.
  std::lock_guard guard(control.device_mutex());
  const AnalogTuningBase::TunerPortBracket bracket(control);
  StoreLe32(data, kModeCapsStandardsOffset, tuner->GetSupportedStandards(mode));
  StoreLe32(data, kModeCapsMinFrequencyOffset, tuner->GetMinFrequency(mode));
  StoreLe32(data, kModeCapsMaxFrequencyOffset, tuner->GetMaxFrequency(mode));
  StoreLe32(data, kModeCapsGranularityOffset, kTuningGranularityHz);
  StoreLe32(data, kModeCapsInputsOffset, tuner->GetInputCount(mode));
  StoreLe32(data, kModeCapsSettlingOffset, kSettlingTimeMs);
  StoreLe32(data, kModeCapsStrategyOffset,
            control.UsePllStrategy() ? KS_TUNER_STRATEGY_PLL : KS_TUNER_STRATEGY_DRIVER_TUNES);
  return STATUS_SUCCESS;
}

NTSTATUS SetTunerMode(AnalogTuningControl& control, std::span<const std::uint8_t> request) {
  const std::uint32_t mode = LoadLe32(request, kTunerValueOffset);
  // PowerMutex covers the control's mode change, the decoder bit and the stored mode together.
  std::lock_guard guard(control.power_mutex());
  const AnalogTuningBase::TunerPortBracket bracket(control);
  const NTSTATUS status = control.SetMode(mode);
  // The decoder's audio control bit follows TV and radio whether or not a tuner took the mode.
  if (control.analog().VideoDecoder) {
    // Any mode other than TV, digital included, sets the bit.
    control.analog().VideoDecoder->SetAudioControlBit(mode != tuner_mode::kTv);
  }
  // The mode is stored only when the control accepted it, so after a failure ModeGet still reports
  // the old one.
  if (NT_SUCCESS(status)) control.StoreMode(mode);
  return status;
}

NTSTATUS GetTunerFrequency(const AnalogTuningControl& control, std::span<std::uint8_t> data) {
  // Answers from stored values without touching the chip.
  StoreLe32(data, kFrequencyOffset, control.Frequency());
  StoreLe32(data, kFrequencyFlagsOffset, control.TuningFlags());
  StoreLe32(data, kFrequencyCountryOffset, control.Country());
  return STATUS_SUCCESS;
}

NTSTATUS SetTunerFrequency(AnalogTuningControl& control, std::span<const std::uint8_t> request) {
  std::lock_guard guard(control.power_mutex());
  // Returns success before the bracket and the stream-mode switch, so the stored frequency stays
  // as it was.
  if (BasebandSelected(control)) {
    DebugPrint::Print("CVBS need not set frequency1\n");
    return STATUS_SUCCESS;
  }
  const AnalogTuningBase::TunerPortBracket bracket(control);
  // Switches the bridge to analog tuner streaming before tuning, for instance away from the
  // transport stream mode.
  if (control.hooks().StreamMode() != kStreamModeAnalogTuner) {
    control.hooks().SetStreamMode(kStreamModeAnalogTuner);
  }
  // The arguments go as frequency, country, flags, although the flags sit before the country in
  // the structure.
  return control.SetFrequency(LoadLe32(request, kFrequencyOffset),
                              LoadLe32(request, kFrequencyCountryOffset),
                              LoadLe32(request, kFrequencyFlagsOffset));
}

NTSTATUS GetTunerStatus(AnalogTuningControl& control, std::span<std::uint8_t> data) {
  {
    std::lock_guard guard(control.power_mutex());
    if (BasebandSelected(control)) {
      DebugPrint::Print("CVBS need not get status\n");
      return STATUS_SUCCESS;
    }
  }
  const AnalogTuningBase::TunerPortBracket bracket(control);
  // Worked: -1 gives PLL offset 2 and strength 0; 0 gives offset 0 and strength 100; an offset of
  // -125000 Hz gives 2; 100 gives offset 0 and strength 0.
  const std::int32_t status = TuningStatus(control);
  StoreLe32(data, kStatusFrequencyOffset, control.Frequency());
  StoreLe32(data, kStatusPllOffset,
            status == kStatusNoLock ? kPllOffsetNoLock
                                    : static_cast<std::uint32_t>(status / -kPllOffsetStepHz));
  StoreLe32(data, kStatusStrengthOffset, status == kStatusLocked ? kSignalStrengthFull : 0);
  // Busy is always reported as 0.
  StoreLe32(data, kStatusBusyOffset, 0);
  return STATUS_SUCCESS;
}

namespace {

// Filter, device and tuning control must all be there.
AnalogTuningControl* ControlOf(const ks::AutomationRequest& request) {
  const ks::Filter& filter = request.filter();
  // The device loses its context at removal, before the control's slot goes.
  if (filter.device().context() == nullptr) return nullptr;
  // The factory context is the control slot CreateTvTunerFilterFactory handed over; an empty slot
  // yields null.
  const auto* slot = static_cast<const Pool::Ptr<AnalogTuningControl>*>(filter.factory().context());
  return slot == nullptr ? nullptr : slot->get();
}

// The common frame of the handlers: the control found, the answer's size reported.
template <auto kWork, std::size_t kSize>
NTSTATUS Handler(ks::AutomationRequest& request) {
  AnalogTuningControl* control = ControlOf(request);
  // Any missing piece fails with STATUS_UNSUCCESSFUL before the work runs.
  if (control == nullptr) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = kWork(*control, request);
  // On success the full structure size is reported even when the work wrote nothing, as
  // GetTunerStatus does for a baseband input; set handlers report 0.
  if (NT_SUCCESS(status)) request.set_bytes_returned(kSize);
  return status;
}

NTSTATUS Caps(AnalogTuningControl& control, ks::AutomationRequest& request) {
  // The instance number comes from the board facts and keys the mediums.
  return GetTunerCaps(control, control.board().DeviceInstanceNumber, request.data());
}
NTSTATUS ModeCaps(AnalogTuningControl& control, ks::AutomationRequest& request) {
  return GetTunerModeCaps(control, request.request(), request.data());
}
NTSTATUS ModeGet(AnalogTuningControl& control, ks::AutomationRequest& request) {
  StoreLe32(request.data(), kTunerValueOffset, control.Mode());
  return STATUS_SUCCESS;
}
NTSTATUS ModeSet(AnalogTuningControl& control, ks::AutomationRequest& request) {
  return SetTunerMode(control, request.request());
}
NTSTATUS StandardGet(AnalogTuningControl& control, ks::AutomationRequest& request) {
  StoreLe32(request.data(), kTunerValueOffset, control.Standard());
  return STATUS_SUCCESS;
}
NTSTATUS StandardSet(AnalogTuningControl& control, ks::AutomationRequest& request) {
  // Standard and input are only stored in the control, without PowerMutex, the bracket or a tune.
  control.StoreStandard(LoadLe32(request.request(), kTunerValueOffset));
  return STATUS_SUCCESS;
}
NTSTATUS FrequencyGet(AnalogTuningControl& control, ks::AutomationRequest& request) {
  return GetTunerFrequency(control, request.data());
}
NTSTATUS FrequencySet(AnalogTuningControl& control, ks::AutomationRequest& request) {
  return SetTunerFrequency(control, request.request());
}
NTSTATUS InputGet(AnalogTuningControl& control, ks::AutomationRequest& request) {
  StoreLe32(request.data(), kTunerValueOffset, control.Input());
  return STATUS_SUCCESS;
}
NTSTATUS InputSet(AnalogTuningControl& control, ks::AutomationRequest& request) {
  control.StoreInput(LoadLe32(request.request(), kTunerValueOffset));
  return STATUS_SUCCESS;
}
NTSTATUS Status(AnalogTuningControl& control, ks::AutomationRequest& request) {
  return GetTunerStatus(control, request.data());
}

// Each entry gives the property id, the get handler, two sizes and, for writable properties, the
// set handler; CAPS, MODE_CAPS and STATUS are read-only.
constexpr ks::PropertyItem kTunerProperties[] = {
    {KSPROPERTY_TUNER_CAPS, Handler<Caps, kTunerCapsSize>, kTunerCapsSize, kTunerCapsSize},
    {KSPROPERTY_TUNER_MODE_CAPS, Handler<ModeCaps, kTunerModeCapsSize>, kTunerModeCapsSize,
     kTunerModeCapsSize},
    {KSPROPERTY_TUNER_MODE, Handler<ModeGet, kTunerValueSize>, kTunerValueSize, kTunerValueSize,
     Handler<ModeSet, 0>},
    {KSPROPERTY_TUNER_STANDARD, Handler<StandardGet, kTunerValueSize>, kTunerValueSize,
     kTunerValueSize, Handler<StandardSet, 0>},
    {KSPROPERTY_TUNER_FREQUENCY, Handler<FrequencyGet, kTunerFrequencySize>, kTunerFrequencySize,
     kTunerFrequencySize, Handler<FrequencySet, 0>},
    {KSPROPERTY_TUNER_INPUT, Handler<InputGet, kTunerValueSize>, kTunerValueSize, kTunerValueSize,
     Handler<InputSet, 0>},
    {KSPROPERTY_TUNER_STATUS, Handler<Status, kTunerStatusSize>, kTunerStatusSize,
     kTunerStatusSize},
};

constexpr ks::PropertySet kTunerPropertySets[] = {
    {PROPSETID_TUNER, kTunerProperties},
};

}  // namespace

// The tuner property set is the table's only set; its second member is left empty.
const ks::AutomationTable kTvTunerAutomationTable{kTunerPropertySets, {}};

}  // namespace tvb
