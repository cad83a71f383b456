// The tuning paths that run inside PowerMutex on the shipped ATSC hybrid board, under the
// lock-order checker of test builds: a video claim on the tuner input tunes again, a switch to
// the tuner input re-applies the tuning, a power-up re-applies it, and a channel change with the
// crossbar's audio off routes the tuner's sound. None may take PowerMutex again or take it
// inside DeviceMutex (the test main fails a test that leaves a violation). Then the same paths
// from several threads at once, for the thread-sanitizer build.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "controls/crossbar.h"
#include "controls/switch_input.h"
#include "driver/power_transitions.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system_thread.h"
#include "platform/ks/le_bytes.h"
#include "tests/integration/shipped_tuner_board.h"
#include "tests/streaming/fake_stream_pin.h"
#include "tuners/tuner_mode.h"
#include "tuners/tv_tuner_properties.h"

namespace tvb::testing {
namespace {

constexpr std::uint32_t kUnitedStates = 1;
constexpr std::int32_t kTunerInput = 1;
constexpr std::int32_t kCompositeInput = 2;

class TuningLocksTest : public ShippedTunerBoardTest {
 public:
  // The paths of the cases run outside the fixture.
  using ShippedTunerBoardTest::chip;
  using ShippedTunerBoardTest::context;

  AnalogTuningControl& control() { return *context().AnalogTuning; }

  // The FREQUENCY set an application sends.
  NTSTATUS TuneThroughProperty(std::uint32_t frequency) {
    std::vector<std::uint8_t> request(kTunerFrequencySize, 0);
    ks::StoreLe32(request, kFrequencyOffset, frequency);
    ks::StoreLe32(request, kFrequencyFlagsOffset, 1);
    ks::StoreLe32(request, kFrequencyCountryOffset, kUnitedStates);
    return SetTunerFrequency(control(), request);
  }

  void PowerCycle() {
    ks::Device& device = *context().KsDevice;
    DeviceSetPower(device, ks::DevicePowerState::kD3, ks::DevicePowerState::kD0);
    DeviceSetPower(device, ks::DevicePowerState::kD0, ks::DevicePowerState::kD3);
  }

  std::uint32_t Station(std::size_t index) const { return air().analog.at(index).frequency; }
};

struct PathCase {
  const char* name;
  std::function<void(TuningLocksTest&)> path;
  // The channel the tuner is on afterwards.
  bool tuned_after;
};

class TuningPathTest : public TuningLocksTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(TuningPathTest, RunsWithoutTakingALockItHolds) {
  const PathCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugShipped("atsc-hybrid"));
  ASSERT_NE(context().AnalogTuning, nullptr);
  ASSERT_EQ(TuneThroughProperty(Station(0)), STATUS_SUCCESS);
  ASSERT_TRUE(chip().State().tuned);
  c.path(*this);
  EXPECT_EQ(control().Frequency(), Station(0));
  EXPECT_EQ(chip().State().tuned, c.tuned_after);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TuningPathTest,
    ::testing::Values(PathCase{"VideoClaimOnTheTunerInput",
                               [](TuningLocksTest& t) {
                                 SwitchInput(t.context().Streams, kTunerInput, 1, 0, 0, 0);
                                 FakeStreamPin video(PinKind::kVideo);
                                 EXPECT_TRUE(t.context().Streams.AcquireStream(video));
                                 EXPECT_TRUE(t.context().Streams.ReleaseStream(video));
                               },
                               true},
                      PathCase{"SwitchFromCompositeToTheTuner",
                               [](TuningLocksTest& t) {
                                 SwitchInput(t.context().Streams, kCompositeInput, 2, 0, 0, 0);
                                 EXPECT_FALSE(t.chip().State().powered);
                                 SwitchInput(t.context().Streams, kTunerInput, 1, 0, 0, 0);
                               },
                               true},
                      PathCase{"PowerDownAndUp", [](TuningLocksTest& t) { t.PowerCycle(); }, false},
                      PathCase{"ChannelChangeWithTheAudioOff",
                               [](TuningLocksTest& t) {
                                 ASSERT_EQ(t.context().Crossbar->Route(Crossbar::kNoInput,
                                                                       Crossbar::kAudioOutput),
                                           STATUS_SUCCESS);
                                 EXPECT_EQ(t.TuneThroughProperty(t.Station(0)), STATUS_SUCCESS);
                                 EXPECT_EQ(t.context().Crossbar->current_audio_input(), 3u);
                               },
                               true}),
    CaseName{});

// Property requests, input switches with video claims, and power cycles from three threads; all
// end (a lock cycle would stop virtual time) and leave no violation.
TEST_F(TuningLocksTest, PropertyRequestsRaceStreamStartsAndPowerCycles) {
  ASSERT_NO_FATAL_FAILURE(PlugShipped("atsc-hybrid"));
  constexpr int kRounds = 6;
  SystemThread properties([&] {
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_TRUE(NT_SUCCESS(TuneThroughProperty(Station(round % 2))));
      std::vector<std::uint8_t> status(kTunerStatusSize, 0);
      EXPECT_EQ(GetTunerStatus(control(), status), STATUS_SUCCESS);
      Clock::Delay(Timeout::RelativeMs(40));
    }
  });
  SystemThread streams([&] {
    FakeStreamPin video(PinKind::kVideo);
    for (int round = 0; round < kRounds; ++round) {
      SwitchInput(context().Streams, round % 2 == 0 ? kTunerInput : kCompositeInput, 1, 0, 0, 0);
      if (context().Streams.AcquireStream(video)) {
        context().Streams.StartStream(video);
        Clock::Delay(Timeout::RelativeMs(30));
        context().Streams.StopStream(video);
        context().Streams.ReleaseStream(video);
      }
    }
  });
  SystemThread power([&] {
    for (int round = 0; round < kRounds / 2; ++round) {
      PowerCycle();
      Clock::Delay(Timeout::RelativeMs(70));
    }
  });
  EXPECT_EQ(properties.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_EQ(streams.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_EQ(power.WaitForEnd(), STATUS_SUCCESS);
}

}  // namespace
}  // namespace tvb::testing
