// The analog tuning control's own operations.
#include "tuners/analog_tuning_control.h"

#include <array>
#include <mutex>
#include <utility>

#include "decoders/country_table.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/medium_sets.h"
#include "tuners/apply_tuner_mode.h"
#include "tuners/tuner_factory.h"
#include "tuners/tuner_mode.h"

namespace tvb {

namespace {

// Reapply tunes the stored frequency again with these KS tuning flags.
constexpr std::uint32_t kReapplyFlags = 1;

}  // namespace

// The tuner is created with the tuner programming bit set and cleared afterwards; the country read
// from the profile is stored as it is and reaches the tuner only when Reapply calls SetCountry.
AnalogTuningControl::AnalogTuningControl(AnalogCore& analog, const BoardFacts& board,
                                         Mutex& device_mutex, Mutex& power_mutex,
                                         TuningControlHooks& hooks, const TunerParts& parts,
                                         std::uint32_t tuner_kind, std::string driver_key,
                                         Registry& registry)
    : AnalogTuningBase(analog, board, device_mutex, power_mutex, hooks),
      parts_(parts),
      tuner_kind_(tuner_kind),
      profile_(std::move(driver_key), registry) {
  hooks.SetTunerProgrammingBit(true);
  CreateTuner();
  hooks.SetTunerProgrammingBit(false);
  country_ = profile_.Read(Profile("TunerCountryCode"));
  use_pll_strategy_ =
      static_cast<std::uint8_t>(profile_.Read(Profile("TunerUsePllTuningStrategy")));
}

void AnalogTuningControl::CreateTuner() {
  std::lock_guard guard(device_mutex());
  tuner_ = tvb::CreateTuner(tuner_kind_, parts_);
}

// The device mutex is taken because CreateTuner replaces tuner_ under it.
bool AnalogTuningControl::HasTuner() {
  std::lock_guard guard(device_mutex());
  return tuner_ != nullptr;
}

NTSTATUS AnalogTuningControl::Register(ks::Device& device, std::uint32_t instance_number) const {
  constexpr std::array<bool, 2> kPinIsOutput = {true, true};
  const std::array<ks::Medium, 2> mediums = {ks::Medium{kTunerVideoMediumSet, instance_number, 0},
                                             ks::Medium{kTunerAudioMediumSet, instance_number, 0}};
  // Both pins carry `instance_number` in their mediums, so they join only filters whose mediums
  // use the same number.
  return device.RegisterFilterWithNoKsPins(ks::KSCATEGORY_TVTUNER, kPinIsOutput, mediums, {});
}

void AnalogTuningControl::Reapply() {
  ExpectPowerMutexHeld("Reapply");
  hooks().SetTunerProgrammingBit(true);
  SetCountry(country_);
  bool ready = false;
  {
    std::lock_guard guard(device_mutex());
    ready = tuner_ && tuner_->IsReady();
  }
  if (ready) {
    hooks().InvalidateDigitalTune();
    // Zeroing mode_ makes SetMode see a change: with mode_ 1, SetMode(1) compares 1 with 0, so the
    // device's inputs are switched again and mode_ goes back to 1.
    const std::uint32_t mode = mode_.exchange(0);
    SetMode(mode);
    // ChangeFrequency stores the frequency again whether or not the tune succeeds; a frequency of
    // 0 tunes nothing and leaves frequency_ at 0.
    const std::uint32_t frequency = frequency_.exchange(0);
    SetFrequency(frequency, country_, kReapplyFlags);
  }
  hooks().SetTunerProgrammingBit(false);
}

void AnalogTuningControl::TunerStandby() {
  std::lock_guard guard(device_mutex());
  if (tuner_) tuner_->Standby();
}

void AnalogTuningControl::ResetFrequency() {
  std::lock_guard guard(device_mutex());
  // After this, Reapply tunes nothing until a new frequency is set.
  frequency_ = 0;
}

NTSTATUS AnalogTuningControl::SetFrequency(std::uint32_t frequency, std::uint32_t country,
                                           std::uint32_t flags) {
  // The digital tune is invalidated even when `frequency` is 0 and ChangeFrequency then does
  // nothing.
  hooks().InvalidateDigitalTune();
  return ChangeFrequency(frequency, country, flags);
}

void AnalogTuningControl::SetCountry(std::uint32_t country) {
  ExpectPowerMutexHeld("SetCountry");
  if (country == kNoCountry) return;
  const std::optional<CountryStandards> standards = LookUpCountry(country);
  if (!standards) return;
  TunerDriver* tuner = FindTuner(tuner_mode::kTv);
  if (tuner == nullptr) return;

  hooks().InvalidateDigitalTune();
  std::uint32_t supported = 0;
  {
    std::lock_guard guard(device_mutex());
    // The country is set before the query so that the supported standards are those of this
    // country.
    tuner->SetCountry(country);
    supported = tuner->GetSupportedStandards(tuner_mode::kTv);
  }
  // Any shared bit is enough. On a return here, the tuner keeps the new country, but nothing is
  // stored.
  if ((supported & standards->video_standard) == 0) return;
  if (analog().AudioDecoder) {
    analog().AudioDecoder->SetAudioStandard(static_cast<std::int32_t>(standards->audio_standard));
  }
  hooks().SetVideoStandard(standards->video_standard);
  {
    std::lock_guard guard(device_mutex());
    tuner->SetCountry(country);
    tuner->SetStandard(standards->video_standard);
  }
  // The profile is written before country_ changes, so Reapply after a restart uses the same
  // country.
  profile_.WriteProfileValue("TunerCountryCode", country);
  country_ = country;
}

NTSTATUS AnalogTuningControl::SetMode(std::uint32_t mode) {
  ExpectPowerMutexHeld("SetMode");
  // `mode` is used as a mask; FM radio (2) on a TV-only tuner returns here with nothing changed.
  TunerDriver* tuner = FindTuner(mode);
  if (tuner == nullptr) return STATUS_INVALID_PARAMETER;
  hooks().InvalidateDigitalTune();
  // The inputs are switched before the tuner only on a real change, and again after it in every
  // case.
  if (mode != mode_) {
    ApplyTunerMode(analog(), hooks(), mode);
    mode_ = mode;
  }
  {
    std::lock_guard guard(device_mutex());
    tuner->SetMode(mode);
  }
  ApplyTunerMode(analog(), hooks(), mode);
  return STATUS_SUCCESS;
}

}  // namespace tvb
