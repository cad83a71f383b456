// The analog tuning control with a real tuner on a virtual bridge and the device's side
// recorded: the tuner lookup by mode, mode, country and frequency changes, the re-application
// after a power-up, and the lock its state changes expect.
#include "tuners/analog_tuning_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/diagnostics.h"
#include "tests/tuners/tuning_control_rig.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

using Calls = std::vector<std::string>;

// The standard bits that the recorded hooks print after "standard " when a country is applied: the
// United States case expects kNtscM, and the German case expects kPalB.
constexpr std::uint32_t kNtscM = 0x1;
constexpr std::uint32_t kPalB = 0x10;
// These are the country codes that the control stores and writes to the profile's
// TunerCountryCode. kNoSuchCountry is a code missing from the country table, so setting it stores
// nothing.
constexpr std::uint32_t kUnitedStates = 1;
constexpr std::uint32_t kGermany = 49;
constexpr std::uint32_t kNoSuchCountry = 999;
// The control's value for "no stored country". Country() returns it when nothing was set or when
// the code was refused.
constexpr std::uint32_t kNoCountry = AnalogTuningBase::kNoCountry;

// This fixture wraps each state change in power_mutex_. Calling the control directly instead
// leaves a check violation, which the test main reports as a failure.
class AnalogTuningControlTest : public TuningControlRig {
 protected:
  // The state-changing operations run under PowerMutex, as their callers hold it.
  NTSTATUS SetMode(std::uint32_t mode) {
    std::lock_guard guard(power_mutex_);
    return control_->SetMode(mode);
  }
  NTSTATUS SetFrequency(std::uint32_t frequency, std::uint32_t country, std::uint32_t flags) {
    std::lock_guard guard(power_mutex_);
    return control_->SetFrequency(frequency, country, flags);
  }
  void SetCountry(std::uint32_t country) {
    std::lock_guard guard(power_mutex_);
    control_->SetCountry(country);
  }
  void Reapply() {
    std::lock_guard guard(power_mutex_);
    control_->Reapply();
  }
};

// The control is built by hand, after the profile values are set, so that the constructor reads
// them. Construction leaves only the "bit on"/"bit off" pair in the hooks' log.
TEST_F(AnalogTuningControlTest, ConstructionMakesTheTunerWithItsPathOpenAndReadsTheProfile) {
  SetProfileValue("TunerCountryCode", kGermany);
  SetProfileValue("TunerUsePllTuningStrategy", 0x101);
  control_ =
      Pool::Make<AnalogTuningControl>(kTestPoolTag, analog_, board_, device_mutex_, power_mutex_,
                                      hooks_, Parts(), 2, kDriverKey, registry_);
  EXPECT_EQ(hooks_.calls, (Calls{"bit on", "bit off"}));
  EXPECT_TRUE(control_->HasTuner());
  EXPECT_EQ(control_->Country(), kGermany);
  // Only the low byte of the strategy counts.
  EXPECT_TRUE(control_->UsePllStrategy());
  EXPECT_EQ(control_->Mode(), tuner_mode::kTv);
  EXPECT_EQ(control_->Frequency(), 0u);
  // The flags start at 1, the same value that Reapply tunes with.
  EXPECT_EQ(control_->TuningFlags(), 1u);
}

// With kind 1 there is no tuner. SetMode is refused, SetCountry and Reapply add no hook calls
// after construction's pair, and no country reaches the profile.
TEST_F(AnalogTuningControlTest, AKindWithoutATunerClassLeavesTheControlWithoutTuner) {
  AnalogTuningControl& control = MakeControl(/*kind=*/1);
  EXPECT_FALSE(control.HasTuner());
  EXPECT_EQ(SetMode(tuner_mode::kTv), STATUS_INVALID_PARAMETER);
  SetCountry(kUnitedStates);
  Reapply();
  EXPECT_EQ(hooks_.calls, (Calls{"bit on", "bit off"}));
  EXPECT_EQ(ProfileValue("TunerCountryCode"), std::nullopt);
}

struct FindCase {
  const char* name;
  std::uint32_t front_end_type;
  std::uint32_t mode;  // stored mode
  // A set of mode bits as the case names use them: 1 is TV, 2 is FM radio, and 16 is a mask no
  // front end here serves. A mask of 0 falls back to the stored mode.
  std::uint32_t mask;
  // Whether FindTuner returns a tuner rather than nullptr.
  bool found;
};

class FindTunerTest : public AnalogTuningControlTest,
                      public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindTunerTest, FindsTheTunerOnlyForAModeItSupports) {
  const FindCase& c = GetParam();
  // The front-end type decides the modes: type 2 takes TV and radio, while types 1 and 3 take TV
  // only.
  board_.AnalogFrontEndType = c.front_end_type;
  AnalogTuningControl& control = MakeControl();
  control.StoreMode(c.mode);
  EXPECT_EQ(control.FindTuner(c.mask) != nullptr, c.found);
}

// EitherOnTvOnly shows that one supported bit is enough: mask 3 on type 1 finds the tuner through
// TV alone. CurrentModeRadioOnTvOnly fails because mask 0 uses stored mode 2.
INSTANTIATE_TEST_SUITE_P(Masks, FindTunerTest,
                         ::testing::Values(FindCase{"TvOnHybrid", 2, 1, 1, true},
                                           FindCase{"RadioOnHybrid", 2, 1, 2, true},
                                           FindCase{"RadioOnTvOnlyFrontEnd1", 1, 1, 2, false},
                                           FindCase{"RadioOnTvOnlyFrontEnd3", 3, 1, 2, false},
                                           FindCase{"EitherOnTvOnly", 1, 1, 3, true},
                                           FindCase{"DigitalMaskOnly", 2, 1, 16, false},
                                           FindCase{"CurrentModeTv", 1, 1, 0, true},
                                           FindCase{"CurrentModeRadioOnTvOnly", 1, 2, 0, false},
                                           FindCase{"CurrentModeRadioOnHybrid", 2, 2, 0, true}),
                         CaseName{});

struct ModeCase {
  const char* name;
  std::uint32_t front_end_type;
  std::uint32_t stored_mode;
  // The stream mode that the hooks report before the change, through hooks_.mode.
  std::uint32_t stream_mode;
  std::uint32_t mode;
  NTSTATUS status;
  // The hook calls expected, in order. An empty list means nothing was touched.
  Calls calls;
  std::uint32_t mode_after;
};

class SetModeTest : public AnalogTuningControlTest,
                    public ::testing::WithParamInterface<ModeCase> {};

// A changed mode switches the device's inputs before and after the tuner takes it; the same
// mode switches them once. TV needs the tuner's stream mode.
TEST_P(SetModeTest, SwitchesTheInputsAroundTheTuner) {
  const ModeCase& c = GetParam();
  board_.AnalogFrontEndType = c.front_end_type;
  AnalogTuningControl& control = MakeControl();
  control.StoreMode(c.stored_mode);
  hooks_.mode = c.stream_mode;
  EXPECT_EQ(SetMode(c.mode), c.status);
  EXPECT_EQ(hooks_.calls, c.calls);
  EXPECT_EQ(control.Mode(), c.mode_after);
  // Only a successful change reaches the tuner. A refused change keeps the stored mode that
  // mode_after gives.
  if (NT_SUCCESS(c.status)) {
    EXPECT_EQ(Tuner().Mode(), c.mode);
  }
}

// Traced: SameTvModeOnce starts at stream mode 48, so after the stale notice TV writes "mode 32".
// SameTvModeInTunerMode already has 32 and only sends stale. RadioFromTv sends stale and ends on
// stored mode 2.
INSTANTIATE_TEST_SUITE_P(
    Modes, SetModeTest,
    ::testing::Values(
        ModeCase{"RadioOnTvOnlyFrontEnd1", 1, 1, 48, 2, STATUS_INVALID_PARAMETER, {}, 1},
        ModeCase{"RadioOnTvOnlyFrontEnd3", 3, 1, 48, 2, STATUS_INVALID_PARAMETER, {}, 1},
        ModeCase{"SameTvModeOnce", 2, 1, 48, 1, STATUS_SUCCESS, {"stale", "mode 32"}, 1},
        ModeCase{"SameTvModeInTunerMode", 2, 1, 32, 1, STATUS_SUCCESS, {"stale"}, 1},
        ModeCase{"TvFromRadioTwice", 2, 2, 48, 1, STATUS_SUCCESS, {"stale", "mode 32"}, 1},
        ModeCase{"RadioFromTv", 2, 1, 32, 2, STATUS_SUCCESS, {"stale"}, 2}),
    CaseName{});

TEST_F(AnalogTuningControlTest, RadioModeMovesTheTvSoundToI2sAndBack) {
  MakeControl();
  // The stream is put at 32 first so that the checks below depend only on the decoder's audio
  // source.
  hooks_.mode = 32;
  ASSERT_EQ(SetMode(tuner_mode::kFmRadio), STATUS_SUCCESS);
  EXPECT_EQ(analog_.AudioDecoder->Source(), AudioDecoder::kSourceI2s);
  ASSERT_EQ(SetMode(tuner_mode::kTv), STATUS_SUCCESS);
  EXPECT_EQ(analog_.AudioDecoder->Source(), AudioDecoder::kSourceTv);
  // Line audio stays whatever the mode.
  analog_.AudioDecoder->SetSource(AudioDecoder::kSourceBaseband);
  ASSERT_EQ(SetMode(tuner_mode::kFmRadio), STATUS_SUCCESS);
  EXPECT_EQ(analog_.AudioDecoder->Source(), AudioDecoder::kSourceBaseband);
}

struct CountryCase {
  const char* name;
  std::uint32_t country;
  Calls calls;
  // nullopt means the profile has no TunerCountryCode afterwards, because nothing was written.
  std::optional<std::uint32_t> stored;  // in the board profile
};

class SetCountryTest : public AnalogTuningControlTest,
                       public ::testing::WithParamInterface<CountryCase> {};

TEST_P(SetCountryTest, AppliesTheCountrysStandardsOrNothing) {
  const CountryCase& c = GetParam();
  AnalogTuningControl& control = MakeControl();
  SetCountry(c.country);
  EXPECT_EQ(hooks_.calls, c.calls);
  EXPECT_EQ(ProfileValue("TunerCountryCode"), c.stored);
  // Reading stored as the expected Country() means an absent or unknown country leaves the control
  // on kNoCountry.
  EXPECT_EQ(control.Country(), c.stored.value_or(kNoCountry));
  if (c.stored) {
    EXPECT_EQ(Tuner().Country(), *c.stored);
  }
}

// None and NotInTheTable make no hook calls. A known country gives one stale notice, followed by
// its standard.
INSTANTIATE_TEST_SUITE_P(
    Countries, SetCountryTest,
    ::testing::Values(
        CountryCase{"None", kNoCountry, {}, std::nullopt},
        CountryCase{"NotInTheTable", kNoSuchCountry, {}, std::nullopt},
        CountryCase{"UnitedStates",
                    kUnitedStates,
                    {"stale", "standard " + std::to_string(kNtscM)},
                    kUnitedStates},
        CountryCase{"Germany", kGermany, {"stale", "standard " + std::to_string(kPalB)}, kGermany}),
    CaseName{});

TEST_F(AnalogTuningControlTest, TheTunerTakesTheCountrysDefaultStandard) {
  AnalogTuningControl& control = MakeControl();
  // Japan: NTSC-M-J.
  SetCountry(81);
  EXPECT_EQ(control.Country(), 81u);
  EXPECT_EQ(Tuner().Standard(), 0x2u);
}

struct FrequencyCase {
  const char* name;
  // The country set before the change. Together with stored_mode, this decides whether a tuner and
  // a standard are available.
  std::uint32_t stored_country;
  std::uint32_t stored_mode;
  std::uint32_t frequency;
  std::uint32_t country;
  std::uint32_t flags;
  NTSTATUS status;
  // Whether the change happened: the frequency and flags are stored, tuning is active, and "mute"
  // shows in the hooks.
  bool tuned;
};

class ChangeFrequencyTest : public AnalogTuningControlTest,
                            public ::testing::WithParamInterface<FrequencyCase> {};

// A refused change touches nothing: no blanking, no tune, the stored frequency stays.
TEST_P(ChangeFrequencyTest, TunesOrRefusesBeforeTouchingAnything) {
  const FrequencyCase& c = GetParam();
  board_.AnalogFrontEndType = 1;  // TV only
  AnalogTuningControl& control = MakeControl();
  SetCountry(c.stored_country);
  control.StoreMode(c.stored_mode);
  // The setup's calls are dropped so that only SetFrequency's traffic is judged.
  hooks_.calls.clear();
  EXPECT_EQ(SetFrequency(c.frequency, c.country, c.flags), c.status);
  // Untuned cases keep construction's frequency 0 and flags 1.
  EXPECT_EQ(control.Frequency(), c.tuned ? c.frequency : 0u);
  EXPECT_EQ(control.TuningFlags(), c.tuned ? c.flags : 1u);
  EXPECT_EQ(control.TuningActive(), c.tuned);
  const bool blanked =
      std::find(hooks_.calls.begin(), hooks_.calls.end(), "mute") != hooks_.calls.end();
  EXPECT_EQ(blanked, c.tuned);
}

// Zero succeeds without tuning. NoCountry and UnknownCountry fail because no usable country
// exists. NoTunerForRadio fails because the TV-only type 1 has no tuner for stored mode 2.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeFrequencyTest,
    ::testing::Values(FrequencyCase{"Zero", kUnitedStates, 1, 0, kUnitedStates, 0, STATUS_SUCCESS,
                                    false},
                      FrequencyCase{"NoCountry", kNoCountry, 1, 61'250'000, kNoCountry, 0,
                                    STATUS_UNSUCCESSFUL, false},
                      FrequencyCase{"UnknownCountry", kUnitedStates, 1, 61'250'000, kNoSuchCountry,
                                    0, STATUS_UNSUCCESSFUL, false},
                      FrequencyCase{"NoTunerForRadio", kUnitedStates, 2, 98'100'000, kUnitedStates,
                                    0, STATUS_UNSUCCESSFUL, false},
                      FrequencyCase{"Tunes", kUnitedStates, 1, 61'250'000, kUnitedStates, 0,
                                    STATUS_SUCCESS, true},
                      FrequencyCase{"TunesWithFlags", kUnitedStates, 1, 175'250'000, kUnitedStates,
                                    4, STATUS_SUCCESS, true}),
    CaseName{});

TEST_F(ChangeFrequencyTest, TheSequenceAroundTheTune) {
  MakeControl();
  SetCountry(kUnitedStates);
  hooks_.calls.clear();
  ASSERT_EQ(SetFrequency(61'250'000, kUnitedStates, 1), STATUS_SUCCESS);
  // The picture goes blank, the encoder mutes and the tuner's sound is routed before the tune;
  // the digital TV filter is told its tune is gone.
  EXPECT_EQ(hooks_.calls, (Calls{"stale", "mute", "route audio", "unmute"}));
  // Blanking is lifted again once the tune is done.
  EXPECT_FALSE(analog_.VideoDecoder->Blanked());
}

TEST_F(ChangeFrequencyTest, ANewCountryIsAppliedFirstAndAgainForAnotherStandard) {
  MakeControl();
  SetCountry(kUnitedStates);
  hooks_.calls.clear();
  // The recorded hooks leave the decoder on NTSC-M, so Germany's PAL-B differs after the first
  // application and the country is applied a second time.
  ASSERT_EQ(SetFrequency(55'250'000, kGermany, 1), STATUS_SUCCESS);
  // One country application: a stale notice and then PAL-B's standard.
  const Calls country = {"stale", "standard " + std::to_string(kPalB)};
  Calls expected = {"stale"};
  expected.insert(expected.end(), country.begin(), country.end());
  expected.insert(expected.end(), country.begin(), country.end());
  // Stale first, the country applied twice, then the tune's mute, routing and unmute.
  expected.insert(expected.end(), {"mute", "route audio", "unmute"});
  EXPECT_EQ(hooks_.calls, expected);
  EXPECT_EQ(Tuner().Country(), kGermany);
}

TEST_F(ChangeFrequencyTest, ThePllStrategyTunesDirectlyAndStillRestoresThePicture) {
  // With the low byte 1 the PLL strategy is used, yet the hook sequence and the stored frequency
  // match the ordinary tune.
  SetProfileValue("TunerUsePllTuningStrategy", 1);
  MakeControl();
  SetCountry(kUnitedStates);
  hooks_.calls.clear();
  ASSERT_EQ(SetFrequency(61'250'000, kUnitedStates, 0), STATUS_SUCCESS);
  EXPECT_EQ(hooks_.calls, (Calls{"stale", "mute", "route audio", "unmute"}));
  EXPECT_FALSE(analog_.VideoDecoder->Blanked());
  EXPECT_EQ(control_->Frequency(), 61'250'000u);
}

TEST_F(AnalogTuningControlTest, ReapplyWithoutAStoredCountryLeavesTheTunersCountryAlone) {
  AnalogTuningControl& control = MakeControl();
  // A fresh control holds kNoCountry, so Reapply applies no country and the tuner keeps country 0.
  Reapply();
  EXPECT_EQ(control.Country(), kNoCountry);
  EXPECT_EQ(Tuner().Country(), 0u);
  // Mode TV applied again; no frequency to tune.
  EXPECT_EQ(hooks_.calls, (Calls{"bit on", "stale", "stale", "mode 32", "stale", "bit off"}));
  EXPECT_EQ(control.Frequency(), 0u);
}

TEST_F(AnalogTuningControlTest, ReapplyTunesTheLastFrequencyWithFlagsOne) {
  AnalogTuningControl& control = MakeControl();
  SetCountry(kUnitedStates);
  // The tune is given flags 0, so the check below shows that Reapply substitutes 1.
  ASSERT_EQ(SetFrequency(67'250'000, kUnitedStates, 0), STATUS_SUCCESS);
  TunerDriver& tuner = Tuner();
  {
    // Standby runs under device_mutex_, as the tuner's own calls are made, and powers the chip
    // down before Reapply.
    std::lock_guard guard(device_mutex_);
    tuner.Standby();
  }
  // Clearing the bridge trace leaves only Reapply's I2C traffic for the final check.
  bridge_.trace().Clear();
  Reapply();
  EXPECT_EQ(control.Frequency(), 67'250'000u);
  EXPECT_EQ(control.TuningFlags(), 1u);
  EXPECT_EQ(control.Mode(), tuner_mode::kTv);
  // The chip was written again after its standby.
  EXPECT_FALSE(I2c().empty());
}

TEST_F(AnalogTuningControlTest, StateChangesWithoutPowerMutexAreReported) {
  AnalogTuningControl& control = MakeControl();
  // This call skips the wrapper's lock on purpose.
  control.SetMode(tuner_mode::kTv);
  // Take() empties the violation list, so the end-of-test listener finds nothing left to fail on.
  const std::vector<Violation> violations = Diagnostics::Take();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_NE(violations[0].text.find("SetMode called without PowerMutex held"), std::string::npos);
}

TEST_F(AnalogTuningControlTest, TeardownDestroysTheTunerUnderTheDeviceMutex) {
  MakeControl();
  // Resetting control_ destroys the control and its tuner. An empty violation list afterwards
  // shows that no lock rule was broken on the way.
  control_.reset();
  EXPECT_TRUE(Diagnostics::Take().empty());
}

}  // namespace
}  // namespace tvb::testing
