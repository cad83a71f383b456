// The device's own calls into its demodulators: the objects the start makes per board, the
// stop of the start's quiescing, of both power transitions and of a transport stream's
// release, and the filter-state notice when the digital configuration replaces interface
// set 2. Recording demodulators stand in for the chips' classes where the calls matter, the
// type-1 class on its virtual chip where the traffic does.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "demod/demod_driver.h"
#include "demod/word_register_demodulator.h"
#include "driver/demodulators.h"
#include "streaming/stream_control.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

using Calls = std::vector<std::string>;

// Notes each call with its receiver's name; answers as the interface's defaults do.
class RecordingDemod final : public DemodDriver {
 public:
  RecordingDemod(const DemodParts& parts, std::string name, Calls& calls)
      : DemodDriver(parts), name_(std::move(name)), calls_(calls) {}

  std::uint32_t FilterStateChanged() override { return Note("filter-state"); }
  std::uint32_t IsLocked() override { return Note("is-locked") * 0; }
  std::uint32_t GetSignalQuality() override { return Note("quality") * 0; }
  std::uint32_t GetSignalStrength() override { return Note("strength") * 0; }
  std::uint32_t Acquire(std::uint32_t, std::uint32_t) override { return Note("acquire"); }
  std::uint32_t Stop() override { return Note("stop"); }
  std::uint32_t SetModulation(std::uint32_t, std::uint32_t) override { return Note("modulation"); }

 private:
  std::uint32_t Note(const char* call) {
    calls_.push_back(name_ + " " + call);
    return 1;
  }

  std::string name_;
  Calls& calls_;
};

class DemodulatorLifecycleTest : public DriverTest {
 protected:
  // The started default board with recording demodulators in both receivers.
  DeviceContext& StartRecording() {
    board_ = &PlugStarted();
    DeviceContext& context = Context(*board_);
    const DemodParts parts{.I2c = context.I2c.DemodI2cDevice.get(),
                           .Gpio = context.I2c.GpioPins.get(),
                           .Board = context.Board,
                           .Wiring = context.Wiring,
                           .DemodAltRoute = context.I2c.DemodAltRoute};
    context.Demodulators.Primary =
        Pool::Make<RecordingDemod>(kDriverPoolTag, parts, "primary", calls_);
    context.Demodulators.Second =
        Pool::Make<RecordingDemod>(kDriverPoolTag, parts, "second", calls_);
    return context;
  }

  Board* board_ = nullptr;
  Calls calls_;
};

TEST_F(DemodulatorLifecycleTest, StartMakesTheTypeOneClassForTheAtscBoard) {
  const Board& board = PlugStarted();
  const DeviceContext& context = Context(board);
  EXPECT_NE(dynamic_cast<WordRegisterDemodulator*>(context.Demodulators.Primary.get()), nullptr);
  EXPECT_EQ(context.Demodulators.Second, nullptr);
}

TEST_F(DemodulatorLifecycleTest, PowerTransitionsStopBothReceivers) {
  DeviceContext& context = StartRecording();
  ASSERT_EQ(system_.SetPower(board_->id, ks::DevicePowerState::kD3), STATUS_SUCCESS);
  EXPECT_EQ(calls_, (Calls{"primary stop", "second stop"}));
  calls_.clear();
  ASSERT_EQ(system_.SetPower(board_->id, ks::DevicePowerState::kD0), STATUS_SUCCESS);
  EXPECT_EQ(calls_, (Calls{"primary stop", "second stop"}));
  EXPECT_EQ(context.PowerState, ks::DevicePowerState::kD0);
}

// Releasing a transport stream stops its receiver's demodulator; audio stops none.
TEST_F(DemodulatorLifecycleTest, ReleasingATransportStreamStopsItsReceiver) {
  struct Case {
    PinKind kind;
    Calls calls;
  };
  const Case kCases[] = {
      {PinKind::kTs1, {"primary stop"}}, {PinKind::kTs2, {"second stop"}}, {PinKind::kAudio, {}}};
  DeviceContext& context = StartRecording();
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    calls_.clear();
    std::lock_guard guard(context.PowerMutex);
    context.StreamHooks.ParkFrontEnds(c.kind);
    EXPECT_EQ(calls_, c.calls);
  }
}

// Only the digital input replacing interface set 2 tells the primary demodulator.
TEST_F(DemodulatorLifecycleTest, DigitalConfigurationAfterSetTwoTellsThePrimary) {
  struct Case {
    std::int32_t input_type;
    std::uint32_t previous_set;
    Calls calls;
  };
  const Case kCases[] = {
      {11, 2, {"primary filter-state"}}, {11, 1, {}}, {11, 0, {}}, {1, 2, {}}, {0, 2, {}}};
  DeviceContext& context = StartRecording();
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.input_type << " after " << c.previous_set);
    calls_.clear();
    std::lock_guard guard(context.PowerMutex);
    context.StreamHooks.ConfigurationSelected(c.input_type, c.previous_set);
    EXPECT_EQ(calls_, c.calls);
  }
}

// A board with only the second receiver has no primary object: nothing is called on it.
TEST_F(DemodulatorLifecycleTest, AbsentReceiversAreLeftOut) {
  DeviceContext& context = StartRecording();
  context.Demodulators.Primary.reset();
  std::lock_guard guard(context.PowerMutex);
  context.StreamHooks.ConfigurationSelected(11, 2);
  StopDemodulators(context);
  EXPECT_EQ(calls_, (Calls{"second stop"}));
}

// The power-up worker's demodulator step. Where the strap record streams analog and digital
// at once (the default board's), the primary demodulator is told and the analog tuning is due
// whatever runs; elsewhere the demodulator of the running transport stream is told, TS1 before
// TS2, and the analog tuning is due only while no transport stream runs.
TEST_F(DemodulatorLifecycleTest, PowerUpWorkerTellsTheRunningStreamsReceiver) {
  struct Case {
    bool analog_and_digital;
    std::uint32_t running;
    Calls calls;
    bool analog_due;
  };
  const Case kCases[] = {
      {true, 0, {"primary filter-state"}, true},
      {true, kRunningTs2, {"primary filter-state"}, true},
      {false, kRunningTs1, {"primary filter-state"}, false},
      {false, kRunningTs2, {"second filter-state"}, false},
      {false, kRunningTs1 | kRunningTs2, {"primary filter-state"}, false},
      {false, kRunningVideo, {}, true},
      {false, 0, {}, true},
  };
  DeviceContext& context = StartRecording();
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.analog_and_digital << " " << c.running);
    // Strap 0x06 of a revision-0 bridge selects a record with transport streams only.
    if (!c.analog_and_digital) {
      ASSERT_EQ(context.Usb.StrapHolder->ChooseFromStrap(0x06, RevisionWord(0)), STATUS_SUCCESS);
    }
    ASSERT_EQ(context.Streams.StreamsAnalogAndDigital(), c.analog_and_digital);
    calls_.clear();
    context.Streams.RunningStreams = c.running;
    context.DigitalFilterOpened = 0;
    EXPECT_EQ(ResumeDemodulators(context), c.analog_due);
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(context.DigitalFilterOpened, c.calls.empty() ? 0 : 1);
  }
  context.Streams.RunningStreams = 0;
}

}  // namespace
}  // namespace tvb::testing
