// The digital TV tuner filter's node properties and change sets: what a request stores, when a
// commit reaches the hardware, which requests are refused, the ATSC modulation search in the
// order the broadcast raster decides, and the signal statistics of both handler sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bda/tuner_filter.h"
#include "tests/bda/digital_board_test.h"
#include "tests/bda/recording_demodulator.h"
#include "tests/support/case_name.h"

namespace tvb::testing {
namespace {

using bda::KSPROPSETID_BdaDigitalDemodulator;
using bda::KSPROPSETID_BdaFrequencyFilter;
using bda::KSPROPSETID_BdaSignalStats;

constexpr std::uint32_t kPending = 1;
constexpr std::uint32_t kComplete = 0;

class DigitalTuningTest : public DigitalBoardTest {
 protected:
  // Puts a recording demodulator in place of the receiver's own.
  RecordingDemodulator& Install(bool second = false) {
    DeviceContext& device = context();
    Pool::Ptr<RecordingDemodulator> demod = Pool::Make<RecordingDemodulator>(
        kDriverPoolTag,
        DemodParts{nullptr, nullptr, device.Board, device.Wiring, device.I2c.DemodAltRoute});
    RecordingDemodulator& recorder = *demod;
    std::lock_guard guard(device.DeviceMutex);
    (second ? device.Demodulators.Second : device.Demodulators.Primary) = std::move(demod);
    return recorder;
  }

  // The ATSC hybrid board with a recording demodulator that locks on 8-VSB, and its 8-VSB
  // tuner filter open.
  void PlugWithVsbRecorder() {
    ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
    recorder_ = &Install();
    recorder_->locks_with = {23};
    vsb_tuner_ = Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTuner8VsbReferenceGuid);
    ASSERT_NE(vsb_tuner_, nullptr);
  }

  RecordingDemodulator* recorder_ = nullptr;
  std::unique_ptr<ks::FilterHandle> vsb_tuner_;

  std::uint32_t ChangeState(ks::FilterHandle& filter) {
    std::vector<std::uint8_t> data(4, 0xEE);
    EXPECT_EQ(Method(filter, bda::KSMETHOD_BDA_GET_CHANGE_STATE, data), STATUS_SUCCESS);
    return ks::LoadLe32(data, 0);
  }

  // The modulations the recorder was set to, in order.
  static std::vector<std::string> Modulations(const RecordingDemodulator& demod) {
    std::vector<std::string> tried;
    for (const std::string& call : demod.calls) {
      if (call.rfind("modulation ", 0) == 0)
        tried.push_back(call.substr(11, call.find(' ', 11) - 11));
    }
    return tried;
  }
};

TEST_F(DigitalTuningTest, ChangeSetsGoStartThenCommit) {
  ASSERT_NO_FATAL_FAILURE(PlugWithVsbRecorder());
  RecordingDemodulator& demod = *recorder_;
  const std::unique_ptr<ks::FilterHandle> tuner = std::move(vsb_tuner_);

  // The change state's size query.
  std::size_t returned = 0;
  EXPECT_EQ(Method(*tuner, bda::KSMETHOD_BDA_GET_CHANGE_STATE, {}, &returned), STATUS_MORE_ENTRIES);
  EXPECT_EQ(returned, 4u);
  // No change set is open: the commit tunes, but the library refuses to commit.
  EXPECT_EQ(Method(*tuner, bda::KSMETHOD_BDA_COMMIT_CHANGES), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(Method(*tuner, bda::KSMETHOD_BDA_CHECK_CHANGES), STATUS_INVALID_DEVICE_STATE);

  ASSERT_EQ(Method(*tuner, bda::KSMETHOD_BDA_START_CHANGES), STATUS_SUCCESS);
  EXPECT_EQ(ChangeState(*tuner), kComplete);
  ASSERT_EQ(SetNode(*tuner, KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY,
                    kRfNode, 549'250'000),
            STATUS_SUCCESS);
  EXPECT_EQ(ChangeState(*tuner), kPending);
  EXPECT_EQ(Method(*tuner, bda::KSMETHOD_BDA_CHECK_CHANGES), STATUS_SUCCESS);
  // Nothing reaches the hardware before the commit.
  EXPECT_EQ(
      Get(*tuner, KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY, kRfNode),
      0u);
  demod.calls.clear();
  ASSERT_EQ(Method(*tuner, bda::KSMETHOD_BDA_COMMIT_CHANGES), STATUS_SUCCESS);
  EXPECT_EQ(demod.calls,
            (std::vector<std::string>{"modulation 23 6900000", "acquire 549250000 0"}));
  EXPECT_EQ(ChangeState(*tuner), kComplete);
  EXPECT_EQ(
      Get(*tuner, KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY, kRfNode),
      549'250'000u);
  EXPECT_EQ(Locked(*tuner), 1u);
  EXPECT_EQ(Method(*tuner, bda::KSMETHOD_BDA_CHECK_CHANGES), STATUS_INVALID_DEVICE_STATE);

  // The same frequency again changes nothing; the commit returns at once while locked.
  ASSERT_EQ(Method(*tuner, bda::KSMETHOD_BDA_START_CHANGES), STATUS_SUCCESS);
  ASSERT_EQ(SetNode(*tuner, KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY,
                    kRfNode, 549'250'000),
            STATUS_SUCCESS);
  EXPECT_EQ(ChangeState(*tuner), kComplete);
  demod.calls.clear();
  EXPECT_EQ(Method(*tuner, bda::KSMETHOD_BDA_COMMIT_CHANGES), STATUS_SUCCESS);
  EXPECT_TRUE(demod.calls.empty());

  // The close stops the demodulator.
  demod.calls.clear();
  tuner->Close();
  EXPECT_EQ(demod.calls, (std::vector<std::string>{"stop"}));
}

TEST_F(DigitalTuningTest, NodeRequestsOfTheWrongShapeAreRefused) {
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
  const std::unique_ptr<ks::FilterHandle> tuner =
      Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTuner8VsbReferenceGuid);
  ASSERT_NE(tuner, nullptr);
  std::uint32_t value = 0;
  // The frequency lives on the RF node, the modulation on the demodulator node.
  EXPECT_EQ(GetNode(*tuner, KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY,
                    kDemodNode, &value),
            STATUS_NOT_FOUND);
  EXPECT_EQ(SetNode(*tuner, KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_MODULATION_TYPE,
                    kRfNode, 23),
            STATUS_NOT_FOUND);
  EXPECT_EQ(GetNode(*tuner, KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY,
                    7, &value),
            STATUS_INVALID_PARAMETER);
  // Listed without a handler.
  EXPECT_EQ(GetNode(*tuner, KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_INNER_FEC_TYPE,
                    kDemodNode, &value),
            STATUS_NOT_FOUND);
  // A request without its node, and a value of two bytes.
  std::size_t returned = 0;
  std::vector<std::uint8_t> data(4);
  EXPECT_EQ(tuner->Property(
                ks::RequestBytes(KSPROPSETID_BdaFrequencyFilter,
                                 bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY, ks::KSPROPERTY_TYPE_GET),
                data, &returned),
            STATUS_BUFFER_TOO_SMALL);
  std::vector<std::uint8_t> short_data(2);
  EXPECT_EQ(
      tuner->Property(ks::NodeRequestBytes(
                          KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY,
                          ks::KSPROPERTY_TYPE_SET | ks::KSPROPERTY_TYPE_TOPOLOGY, kRfNode),
                      short_data, &returned),
      STATUS_BUFFER_TOO_SMALL);
  tuner->Close();
}

// What a change set applies: the symbol rate in kilo-symbols below 1,000,000, the frequency
// times its multiplier (unless the multiplier is 0 or ~0), and a modulation of -1 ignored.
TEST_F(DigitalTuningTest, RequestsAreAppliedAsTheirUnitsSay) {
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
  RecordingDemodulator& demod = Install();
  const std::unique_ptr<ks::FilterHandle> tuner =
      Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTunerQamReferenceGuid);
  ASSERT_NE(tuner, nullptr);
  struct Case {
    std::uint32_t frequency, multiplier, symbol_rate;
    std::int32_t modulation;
    std::uint32_t applied_symbol_rate;
    std::string acquired;
  };
  const Case kCases[] = {
      {549'250, 1000, 6900, 11, 6'900'000, "acquire 549250000 0"},
      {561'250'000, 1, 6'900'000, 3, 6'900'000, "acquire 561250000 0"},
      {183'000'000, 0xFFFFFFFF, 999'999, 11, 999'999'000, "acquire 183000000 0"},
      {177'000'000, 0, 5'360'537, 11, 5'360'537, "acquire 177000000 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.acquired);
    ASSERT_EQ(Method(*tuner, bda::KSMETHOD_BDA_START_CHANGES), STATUS_SUCCESS);
    ASSERT_EQ(SetNode(*tuner, KSPROPSETID_BdaFrequencyFilter,
                      bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, kRfNode, c.multiplier),
              STATUS_SUCCESS);
    ASSERT_EQ(SetNode(*tuner, KSPROPSETID_BdaFrequencyFilter,
                      bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY, kRfNode, c.frequency),
              STATUS_SUCCESS);
    ASSERT_EQ(SetNode(*tuner, KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_SYMBOL_RATE,
                      kDemodNode, c.symbol_rate),
              STATUS_SUCCESS);
    ASSERT_EQ(
        SetNode(*tuner, KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_MODULATION_TYPE,
                kDemodNode, static_cast<std::uint32_t>(c.modulation)),
        STATUS_SUCCESS);
    // Not set: ignored, the modulation above stays requested.
    ASSERT_EQ(SetNode(*tuner, KSPROPSETID_BdaDigitalDemodulator,
                      bda::KSPROPERTY_BDA_MODULATION_TYPE, kDemodNode, 0xFFFFFFFF),
              STATUS_SUCCESS);
    demod.calls.clear();
    ASSERT_EQ(Method(*tuner, bda::KSMETHOD_BDA_COMMIT_CHANGES), STATUS_SUCCESS);
    // The filter's first commit opens the demodulator.
    std::erase(demod.calls, "open");
    EXPECT_EQ(demod.calls,
              (std::vector<std::string>{"modulation " + std::to_string(c.modulation) + " " +
                                            std::to_string(c.applied_symbol_rate),
                                        c.acquired}));
    EXPECT_EQ(
        Get(*tuner, KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_SYMBOL_RATE, kDemodNode),
        c.applied_symbol_rate);
    EXPECT_EQ(Get(*tuner, KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_MODULATION_TYPE,
                  kDemodNode),
              static_cast<std::uint32_t>(c.modulation));
  }
  // A modulation equal to the applied one still counts as a change.
  ASSERT_EQ(Method(*tuner, bda::KSMETHOD_BDA_START_CHANGES), STATUS_SUCCESS);
  ASSERT_EQ(SetNode(*tuner, KSPROPSETID_BdaDigitalDemodulator, bda::KSPROPERTY_BDA_MODULATION_TYPE,
                    kDemodNode, 11),
            STATUS_SUCCESS);
  EXPECT_EQ(ChangeState(*tuner), kPending);
  tuner->Close();
}

// A power-up forgets what was tuned: the next change set applies the same frequency again. A
// device that does not come back to full power refuses the commit and leaves the chip alone.
TEST_F(DigitalTuningTest, PowerDecidesWhetherACommitTunes) {
  ASSERT_NO_FATAL_FAILURE(PlugWithVsbRecorder());
  RecordingDemodulator& demod = *recorder_;
  const std::unique_ptr<ks::FilterHandle> tuner = std::move(vsb_tuner_);
  ASSERT_EQ(Tune(*tuner, 549'250'000), STATUS_SUCCESS);
  {
    std::lock_guard guard(context().PowerMutex);
    context().TuneStateStale = 1;
  }
  demod.calls.clear();
  ASSERT_EQ(Tune(*tuner, 549'250'000), STATUS_SUCCESS);
  EXPECT_EQ(Modulations(demod), std::vector<std::string>{"23"});

  context().PowerState = ks::DevicePowerState::kD3;
  demod.calls.clear();
  ASSERT_EQ(Method(*tuner, bda::KSMETHOD_BDA_START_CHANGES), STATUS_SUCCESS);
  ASSERT_EQ(SetNode(*tuner, KSPROPSETID_BdaFrequencyFilter, bda::KSPROPERTY_BDA_RF_TUNER_FREQUENCY,
                    kRfNode, 555'250'000),
            STATUS_SUCCESS);
  EXPECT_EQ(Method(*tuner, bda::KSMETHOD_BDA_COMMIT_CHANGES), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(Modulations(demod).empty());
  // Nor does the close touch a device in low power.
  tuner->Close();
  EXPECT_TRUE(demod.calls.empty());
  context().PowerState = ks::DevicePowerState::kD0;
}

// On "BoardType" 9 the demodulator sits behind the GPIO pin "BDA_Demod_GPIO_PIN": digital use
// drives it low, the close high again.
TEST_F(DigitalTuningTest, BoardType9DrivesTheDemodulatorPin) {
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
  constexpr std::uint32_t kPin = 5;
  SetProfileValue(board(), "BDA_Demod_GPIO_PIN", kPin);
  context().Board.BoardType = 9;
  const auto last_level = [&] {
    const std::vector<std::string> writes = bridge().trace().LinesStartingWith("gpio.w");
    EXPECT_FALSE(writes.empty());
    if (writes.empty()) return -1;
    const auto value =
        std::stoul(writes.back().substr(writes.back().find("val=") + 4), nullptr, 16);
    return static_cast<int>((value >> kPin) & 1);
  };
  const std::unique_ptr<ks::FilterHandle> tuner =
      Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTuner8VsbReferenceGuid);
  ASSERT_NE(tuner, nullptr);
  bridge().trace().Clear();
  ASSERT_EQ(Tune(*tuner, 549'250'000), STATUS_SUCCESS);
  EXPECT_EQ(last_level(), 0);
  bridge().trace().Clear();
  tuner->Close();
  EXPECT_EQ(last_level(), 1);
}

struct SearchCase {
  std::string name;
  std::uint32_t front_end_type;
  std::uint32_t frequency;
  std::optional<std::int32_t> modulation;  // the application's; none: the driver searches
  std::set<std::uint32_t> locks_with;
  std::vector<std::string> tried;
};

const SearchCase kSearches[] = {
    {"VhfChannelTriesCableQam", 1, 55'250'000, {}, {}, {"23", "11"}},
    {"VhfChannelLocksOn8Vsb", 1, 55'250'000, {}, {23}, {"23"}},
    {"UhfRasterTries8VsbOnly", 1, 477'250'000, {}, {}, {"23"}},
    {"JustOffTheRaster", 1, 477'250'601, {}, {11}, {"23", "11"}},
    {"BelowTheNextCarrier", 1, 483'250'000 - 500'000, {}, {}, {"23"}},
    {"Type4SearchesItsOwnQam", 4, 600'000'000, {}, {}, {"23", "0"}},
    {"Type6Tries64Then256", 6, 600'000'000, {}, {}, {"23", "3", "11"}},
    {"Type6Stops64", 6, 600'000'000, {}, {3}, {"23", "3"}},
    {"NamedModulationAlone", 1, 600'000'000, 3, {}, {"3"}},
    {"NamedVsbOnCable", 6, 561'250'000, 23, {}, {"23"}},
};

class AtscSearchTest : public DigitalTuningTest,
                       public ::testing::WithParamInterface<SearchCase> {};

TEST_P(AtscSearchTest, TriesTheModulationsTheRasterCallsFor) {
  const SearchCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
  context().Board.DigitalFrontEndType = c.front_end_type;
  RecordingDemodulator& demod = Install();
  demod.locks_with = c.locks_with;
  const std::unique_ptr<ks::FilterHandle> tuner =
      Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTuner8VsbReferenceGuid);
  ASSERT_NE(tuner, nullptr);
  demod.calls.clear();
  EXPECT_EQ(Tune(*tuner, c.frequency, c.modulation), STATUS_SUCCESS);
  EXPECT_EQ(Modulations(demod), c.tried);
  EXPECT_EQ(Locked(*tuner), c.locks_with.empty() ? 0u : 1u);
  tuner->Close();
}

INSTANTIATE_TEST_SUITE_P(Frequencies, AtscSearchTest, ::testing::ValuesIn(kSearches), CaseName());

struct AirSearchCase {
  std::string name;
  std::uint32_t frequency;           // the pilot's position, 1.75 MHz below the channel's centre
  std::vector<std::string> selects;  // the chip's QAM-mode writes, in order
  std::uint32_t locked;
};

// The same search on the ATSC hybrid board's own chip and air: the QAM-mode register (0xF6) is
// written once per acquisition, 0 for 8-VSB and 1 for QAM.
const AirSearchCase kAirSearches[] = {
    {"BroadcastMultiplexOnTheRaster", 549'250'000, {"sub=[F6] [00 00]"}, 1},
    {"BroadcastMultiplexOnVhf", 181'250'000, {"sub=[F6] [00 00]"}, 1},
    {"CableMultiplexFoundAsQam", 559'250'000, {"sub=[F6] [00 00]", "sub=[F6] [00 01]"}, 1},
    {"NothingOnTheRasterGivesUpAtOnce", 573'250'000, {"sub=[F6] [00 00]"}, 0},
    {"NothingOffTheRasterTriesBoth", 600'000'000, {"sub=[F6] [00 00]", "sub=[F6] [00 01]"}, 0},
};

class AirSearchTest : public DigitalTuningTest,
                      public ::testing::WithParamInterface<AirSearchCase> {};

TEST_P(AirSearchTest, TheChipIsProgrammedForEachAttempt) {
  const AirSearchCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("atsc-hybrid"));
  const std::unique_ptr<ks::FilterHandle> tuner =
      Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTuner8VsbReferenceGuid);
  ASSERT_NE(tuner, nullptr);
  bridge().trace().Clear();
  ASSERT_EQ(Tune(*tuner, c.frequency), STATUS_SUCCESS);
  std::vector<std::string> selects;
  for (const std::string& line : bridge().trace().LinesStartingWith("i2c.w")) {
    const std::size_t at = line.find("sub=[F6] ");
    if (at != std::string::npos) selects.push_back(line.substr(at));
  }
  EXPECT_EQ(selects, c.selects);
  EXPECT_EQ(Locked(*tuner), c.locked);
  tuner->Close();
}

INSTANTIATE_TEST_SUITE_P(Air, AirSearchTest, ::testing::ValuesIn(kAirSearches), CaseName());

// The second receiver reports strength as (18 - q) x 1000 and quality in steps of q, its
// demodulator's figure; both from 0 while untuned.
TEST_F(DigitalTuningTest, SecondReceiverScalesItsStatistics) {
  ASSERT_NO_FATAL_FAILURE(PlugShippedBoard("dual-dvbt"));
  RecordingDemodulator& demod = Install(true);
  // The second receiver's start leaves the modulation unset.
  demod.locks_with = {0xFFFFFFFF};
  const std::unique_ptr<ks::FilterHandle> tuner =
      Open(ks::KSCATEGORY_BDA_NETWORK_TUNER, kTunerSecondReceiverReferenceGuid);
  ASSERT_NE(tuner, nullptr);
  const auto strength = [&] {
    return static_cast<std::int32_t>(
        Get(*tuner, KSPROPSETID_BdaSignalStats, bda::KSPROPERTY_BDA_SIGNAL_STRENGTH, kRfNode));
  };
  const auto quality = [&] {
    return Get(*tuner, KSPROPSETID_BdaSignalStats, bda::KSPROPERTY_BDA_SIGNAL_QUALITY, kRfNode);
  };
  demod.quality = 25;
  EXPECT_EQ(strength(), 18000);
  EXPECT_EQ(quality(), 0u);

  ASSERT_EQ(Tune(*tuner, 514'000'000), STATUS_SUCCESS);
  EXPECT_EQ(context().SecondReceiverActive, 1u);
  EXPECT_EQ(Locked(*tuner), 1u);
  struct Step {
    std::uint32_t figure, quality;
  };
  for (const Step& step : {Step{25, 100}, Step{21, 90}, Step{20, 80}, Step{16, 80}, Step{15, 20},
                           Step{1, 20}, Step{0, 0}}) {
    SCOPED_TRACE(step.figure);
    demod.quality = step.figure;
    EXPECT_EQ(strength(), (18 - static_cast<std::int32_t>(step.figure)) * 1000);
    EXPECT_EQ(quality(), step.quality);
  }
  tuner->Close();
}

}  // namespace
}  // namespace tvb::testing
