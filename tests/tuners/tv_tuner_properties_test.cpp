// The TV tuner properties on the tuning control of a virtual bridge, in the byte layouts
// applications send: the status values, the mode capabilities, the frequency set with a baseband
// input selected, and the mode set.
#include "tuners/tv_tuner_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/debug_print.h"
#include "platform/ks/le_bytes.h"
#include "tests/tuners/tuning_control_rig.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

using ks::LoadLe32;
using ks::StoreLe32;
using Bytes = std::vector<std::uint8_t>;

// Sent as the country in frequency requests. FrequencyGetAnswersTheStoredValues reads it back
// unchanged.
constexpr std::uint32_t kUnitedStates = 1;

class TvTunerPropertiesTest : public TuningControlRig {
 protected:
  // Returns a zero-filled buffer of `size` bytes with `value` stored little-endian at `offset`.
  // For example, Request(kTunerValueSize, kTunerValueOffset, 2) asks for mode 2.
  static Bytes Request(std::size_t size, std::size_t offset, std::uint32_t value) {
    Bytes bytes(size, 0);
    StoreLe32(bytes, offset, value);
    return bytes;
  }
  // Builds a frequency request with frequency, country and a flags word of 1. All other bytes stay
  // zero.
  static Bytes FrequencyRequest(std::uint32_t frequency, std::uint32_t country) {
    Bytes bytes = Request(kTunerFrequencySize, kFrequencyOffset, frequency);
    StoreLe32(bytes, kFrequencyCountryOffset, country);
    StoreLe32(bytes, kFrequencyFlagsOffset, 1);
    return bytes;
  }
};

// One status case: the board's front-end type, the tuner kind given to MakeControl, the mode
// stored on the control, and the PLL offset and signal strength expected back.
struct StatusCase {
  const char* name;
  std::uint32_t front_end_type;
  std::uint32_t tuner_kind;
  std::uint32_t mode;
  std::uint32_t pll_offset;
  std::uint32_t signal_strength;
};

class TunerStatusTest : public TvTunerPropertiesTest,
                        public ::testing::WithParamInterface<StatusCase> {};

// The tuners report 1 (no offset, no strength) in TV mode; FM counts as received once the audio
// processor has settled; without a tuner the failure status shows as the PLL offset.
TEST_P(TunerStatusTest, ReportsTheTunersWord) {
  const StatusCase& c = GetParam();
  board_.AnalogFrontEndType = c.front_end_type;
  AnalogTuningControl& control = MakeControl(c.tuner_kind);
  // Stores the mode on the control directly rather than going through SetTunerMode.
  control.StoreMode(c.mode);
  // Filled with 0xEE so any word the call leaves alone reads 0xEEEEEEEE. The zero checks on the
  // frequency and busy words therefore prove they were written.
  Bytes data(kTunerStatusSize, 0xEE);
  ASSERT_EQ(GetTunerStatus(control, data), STATUS_SUCCESS);
  EXPECT_EQ(LoadLe32(data, kStatusFrequencyOffset), 0u);
  EXPECT_EQ(LoadLe32(data, kStatusPllOffset), c.pll_offset);
  EXPECT_EQ(LoadLe32(data, kStatusStrengthOffset), c.signal_strength);
  EXPECT_EQ(LoadLe32(data, kStatusBusyOffset), 0u);
}

// A front-end type of 2 lets both tuner kind 2 and radio mode work. The same 17179 comes back both
// for tuner kind 1 and for radio mode on front-end type 1.
INSTANTIATE_TEST_SUITE_P(Modes, TunerStatusTest,
                         ::testing::Values(StatusCase{"Tv", 2, 2, 1, 0, 0},
                                           StatusCase{"RadioSettled", 2, 2, 2, 0, 100},
                                           StatusCase{"NoTuner", 2, 1, 1, 17179, 0},
                                           StatusCase{"RadioOnTvOnlyBoard", 1, 2, 2, 17179, 0}),
                         CaseName{});

TEST_F(TvTunerPropertiesTest, StatusWithABasebandInputWritesNothing) {
  AnalogTuningControl& control = MakeControl();
  // Selected input type 2 is the composite input, so the status request must succeed yet leave the
  // buffer as filled.
  analog_.SelectedInputType = 2;
  std::vector<std::string> printed;
  const int observer =
      DebugPrint::AddObserver([&](std::string_view line) { printed.emplace_back(line); });
  Bytes data(kTunerStatusSize, 0xEE);
  EXPECT_EQ(GetTunerStatus(control, data), STATUS_SUCCESS);
  // Removed before the checks, while `printed`, which the observer captures by reference, is still
  // alive.
  DebugPrint::RemoveObserver(observer);
  EXPECT_EQ(data, Bytes(kTunerStatusSize, 0xEE));
  EXPECT_EQ(printed, std::vector<std::string>{"CVBS need not get status\n"});
}

// One mode-caps case: the front-end type, the requested mode, whether the profile asks for the PLL
// strategy, and the status, minimum frequency and strategy expected.
struct ModeCapsCase {
  const char* name;
  std::uint32_t front_end_type;
  std::uint32_t mode;
  bool use_pll;
  NTSTATUS status;
  std::uint32_t min_frequency;
  std::uint32_t strategy;
};

class ModeCapsTest : public TvTunerPropertiesTest,
                     public ::testing::WithParamInterface<ModeCapsCase> {};

TEST_P(ModeCapsTest, AnswersForTheRequestedMode) {
  const ModeCapsCase& c = GetParam();
  board_.AnalogFrontEndType = c.front_end_type;
  // Set before MakeControl so the profile holds the value when the control is built.
  if (c.use_pll) SetProfileValue("TunerUsePllTuningStrategy", 1);
  AnalogTuningControl& control = MakeControl();
  Bytes data(kTunerModeCapsSize, 0xEE);
  ASSERT_EQ(
      GetTunerModeCaps(control, Request(kTunerModeCapsSize, kModeCapsModeOffset, c.mode), data),
      c.status);
  // The reply's mode is the caller's.
  EXPECT_EQ(LoadLe32(data, kModeCapsModeOffset), 0xEEEEEEEEu);
  // A refused request is checked only for its status and for the mode word it left alone.
  if (!NT_SUCCESS(c.status)) return;
  // These three values do not vary by case: granularity 62500, settling 200 and the driver's
  // supported standards.
  EXPECT_EQ(LoadLe32(data, kModeCapsStandardsOffset), TunerDriver::kSupportedStandards);
  EXPECT_EQ(LoadLe32(data, kModeCapsMinFrequencyOffset), c.min_frequency);
  EXPECT_EQ(LoadLe32(data, kModeCapsGranularityOffset), 62500u);
  EXPECT_EQ(LoadLe32(data, kModeCapsSettlingOffset), 200u);
  EXPECT_EQ(LoadLe32(data, kModeCapsStrategyOffset), c.strategy);
}

// Radio on front-end type 1 is refused. Radio on type 2 answers 75.9 MHz with the driver tuning.
// TV with the profile value set answers 42 MHz with the PLL strategy.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeCapsTest,
    ::testing::Values(ModeCapsCase{"RadioOnTvOnlyBoard", 1, 2, false, STATUS_UNSUCCESSFUL, 0, 0},
                      ModeCapsCase{"RadioOnHybrid", 2, 2, false, STATUS_SUCCESS, 75'900'000,
                                   KS_TUNER_STRATEGY_DRIVER_TUNES},
                      ModeCapsCase{"TvWithPllStrategy", 1, 1, true, STATUS_SUCCESS, 42'000'000,
                                   KS_TUNER_STRATEGY_PLL}),
    CaseName{});

// With composite selected the request succeeds and nothing changes; once no input is selected
// (the digital TV filter closed) the same request tunes.
TEST_F(TvTunerPropertiesTest, FrequencySetWithABasebandInputLeavesTheStoredFrequency) {
  AnalogTuningControl& control = MakeControl();
  analog_.SelectedInputType = 2;
  std::vector<std::string> printed;
  const int observer =
      DebugPrint::AddObserver([&](std::string_view line) { printed.emplace_back(line); });
  EXPECT_EQ(SetTunerFrequency(control, FrequencyRequest(61'250'000, kUnitedStates)),
            STATUS_SUCCESS);
  DebugPrint::RemoveObserver(observer);
  EXPECT_EQ(printed, std::vector<std::string>{"CVBS need not set frequency1\n"});
  EXPECT_EQ(control.Frequency(), 0u);
  // Not even a hook call is made while composite is selected.
  EXPECT_TRUE(hooks_.calls.empty());

  // -1 means no input is selected, so the same request now stores the frequency. Through the hooks
  // it also sets stream mode 32.
  analog_.SelectedInputType = -1;
  EXPECT_EQ(SetTunerFrequency(control, FrequencyRequest(61'250'000, kUnitedStates)),
            STATUS_SUCCESS);
  EXPECT_EQ(control.Frequency(), 61'250'000u);
  EXPECT_EQ(hooks_.mode, 32u);
}

TEST_F(TvTunerPropertiesTest, ModeSetStoresOnlyAModeTheTunerTook) {
  // Front-end type 1 refuses mode 2, so the stored mode stays kTv. Mode 1 is then accepted and
  // leaves kTv.
  board_.AnalogFrontEndType = 1;
  AnalogTuningControl& control = MakeControl();
  EXPECT_EQ(SetTunerMode(control, Request(kTunerValueSize, kTunerValueOffset, 2)),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(control.Mode(), tuner_mode::kTv);
  EXPECT_EQ(SetTunerMode(control, Request(kTunerValueSize, kTunerValueOffset, 1)), STATUS_SUCCESS);
  EXPECT_EQ(control.Mode(), tuner_mode::kTv);
}

TEST_F(TvTunerPropertiesTest, CapsNameTheMediumsOfTheDevice) {
  AnalogTuningControl& control = MakeControl();
  Bytes data(kTunerCapsSize, 0xEE);
  // 7 is the medium id passed in. It appears 16 bytes into the video and the audio medium, while
  // the 28 bytes from the radio medium to the end stay zero.
  ASSERT_EQ(GetTunerCaps(control, 7, data), STATUS_SUCCESS);
  EXPECT_EQ(LoadLe32(data, kTunerCapsModesOffset), 3u);
  EXPECT_EQ(LoadLe32(data, kTunerCapsVideoMediumOffset + 16), 7u);
  EXPECT_EQ(LoadLe32(data, kTunerCapsAudioMediumOffset + 16), 7u);
  EXPECT_EQ(Bytes(data.begin() + kTunerCapsRadioMediumOffset, data.end()), Bytes(28, 0));
}

TEST_F(TvTunerPropertiesTest, FrequencyGetAnswersTheStoredValues) {
  AnalogTuningControl& control = MakeControl();
  ASSERT_EQ(SetTunerFrequency(control, FrequencyRequest(61'250'000, kUnitedStates)),
            STATUS_SUCCESS);
  Bytes data(kTunerFrequencySize, 0xEE);
  // Answers the frequency, flags and country from the last successful SetTunerFrequency.
  ASSERT_EQ(GetTunerFrequency(control, data), STATUS_SUCCESS);
  EXPECT_EQ(LoadLe32(data, kFrequencyOffset), 61'250'000u);
  EXPECT_EQ(LoadLe32(data, kFrequencyFlagsOffset), 1u);
  EXPECT_EQ(LoadLe32(data, kFrequencyCountryOffset), kUnitedStates);
  // LastFrequency is not answered.
  EXPECT_EQ(LoadLe32(data, 28), 0xEEEEEEEEu);
}

}  // namespace
}  // namespace tvb::testing
