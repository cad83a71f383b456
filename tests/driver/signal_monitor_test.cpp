// The signal monitor: one thread that checks the input's format at once and then every second
// of virtual time, started by the video stream (and by the encoder's stream on the encoder
// board), stopped by the video stream's stop, a power-down and the teardown.
#include "driver/signal_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "decoders/analog_tuning_state.h"
#include "platform/kernel/clock.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

using ks::DevicePowerState;

// The standard check runs only while the tuner is in TV mode.
class TvMode final : public AnalogTuningState {
 public:
  std::uint32_t Mode() const override { return kModeTv; }
  std::uint32_t Country() const override { return 1; }
};

// Outlives the devices, whose monitor threads read it until the removal.
const TvMode kTvMode;

class SignalMonitorTest : public DriverTest {
 protected:
  DeviceContext& Start(sim::BoardDescription description = sim::DefaultBoard(),
                       std::uint16_t board_type = 0) {
    board_ = &AddBoard(std::move(description));
    if (board_type != 0) SetProfileValue(*board_, "BoardType", board_type);
    EXPECT_EQ(Plug(*board_), STATUS_SUCCESS);
    DeviceContext& context = Context(*board_);
    context.Analog.VideoDecoder->SetTuningState(&kTvMode);
    board_->bridge->trace().Clear();
    return context;
  }
  // Each check reads the decoder's status register (0x40C) first.
  std::size_t Checks() const {
    const Lines lines = board_->bridge->trace().Lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
      return line.rfind("i2c.r port=0 addr=0x44 sub=[0C 04]", 0) == 0;
    }));
  }
  static void WaitMs(std::int64_t ms) { Clock::Delay(Timeout::RelativeMs(ms)); }
  static void Started(DeviceContext& context, PinKind kind) {
    std::lock_guard guard(context.PowerMutex);
    context.StreamHooks.StreamStarted(kind);
  }
  static void Stopped(DeviceContext& context, PinKind kind) {
    std::lock_guard guard(context.PowerMutex);
    context.StreamHooks.StreamStopped(kind);
  }

  Board* board_ = nullptr;
};

TEST_F(SignalMonitorTest, ChecksAtOnceThenEverySecondUntilStopped) {
  DeviceContext& context = Start();
  SignalMonitor& monitor = *context.SignalMonitor;
  EXPECT_FALSE(monitor.Running());
  ASSERT_EQ(monitor.StartMonitor(), STATUS_SUCCESS);
  WaitMs(500);
  EXPECT_EQ(Checks(), 1u) << board_->bridge->trace().Text();
  WaitMs(1000);
  EXPECT_EQ(Checks(), 2u);
  // A second start fails and makes no second thread: still one check a second.
  EXPECT_EQ(monitor.StartMonitor(), STATUS_UNSUCCESSFUL);
  WaitMs(2000);
  EXPECT_EQ(Checks(), 4u);

  monitor.StopMonitor();
  EXPECT_FALSE(monitor.Running());
  WaitMs(3000);
  EXPECT_EQ(Checks(), 4u);
  // The stop left no signalled event behind: a new thread checks and keeps checking.
  ASSERT_EQ(monitor.StartMonitor(), STATUS_SUCCESS);
  WaitMs(1500);
  EXPECT_EQ(Checks(), 6u);
}

TEST_F(SignalMonitorTest, AFailedThreadCreationLeavesTheMonitorStopped) {
  DeviceContext& context = Start();
  Pool::FailNth(Pool::Attempts() + 1);
  EXPECT_EQ(context.SignalMonitor->StartMonitor(), STATUS_INSUFFICIENT_RESOURCES);
  Pool::ResetFaults();
  EXPECT_FALSE(context.SignalMonitor->Running());
  WaitMs(1500);
  EXPECT_EQ(Checks(), 0u);
}

TEST_F(SignalMonitorTest, RunsWithVideoAndWithTheEncoderStreamOnTheEncoderBoard) {
  DeviceContext& context = Start(sim::DefaultBoard(), kEncoderBoardType);
  context.Board.SoftwareEncoder = 0;
  Started(context, PinKind::kVideo);
  ASSERT_TRUE(context.SignalMonitor->Running());
  // The encoder's stream finds it running and leaves it; its stop leaves it too.
  Started(context, PinKind::kTs1);
  Stopped(context, PinKind::kTs1);
  WaitMs(1500);
  EXPECT_EQ(Checks(), 2u);
  EXPECT_TRUE(context.SignalMonitor->Running());
  Stopped(context, PinKind::kVideo);
  EXPECT_FALSE(context.SignalMonitor->Running());
  Started(context, PinKind::kTs1);
  EXPECT_TRUE(context.SignalMonitor->Running());
}

struct OtherStreamCase {
  const char* name;
  std::uint16_t board_type;
  std::uint8_t software_encoder;
  PinKind kind;
};

const OtherStreamCase kOtherStreamCases[] = {
    {"Ts1WithoutTheEncoder", kEncoderBoardType, 1, PinKind::kTs1},
    {"Ts1OnAnotherBoard", 6, 0, PinKind::kTs1},
    {"Audio", kEncoderBoardType, 0, PinKind::kAudio},
    {"Vbi", 0, 1, PinKind::kVbi},
    {"Ts2", kEncoderBoardType, 0, PinKind::kTs2},
};

class OtherStreamTest : public SignalMonitorTest,
                        public ::testing::WithParamInterface<OtherStreamCase> {};

TEST_P(OtherStreamTest, DoesNotStartTheMonitor) {
  const OtherStreamCase& c = GetParam();
  DeviceContext& context = Start(sim::DefaultBoard(), c.board_type);
  context.Board.SoftwareEncoder = c.software_encoder;
  Started(context, c.kind);
  EXPECT_FALSE(context.SignalMonitor->Running());
}

INSTANTIATE_TEST_SUITE_P(Streams, OtherStreamTest, ::testing::ValuesIn(kOtherStreamCases),
                         CaseName());

TEST_F(SignalMonitorTest, PowerDownStopsItAndPowerUpLeavesItStopped) {
  DeviceContext& context = Start();
  Started(context, PinKind::kVideo);
  ASSERT_TRUE(context.SignalMonitor->Running());
  ASSERT_EQ(system_.SetPower(board_->id, DevicePowerState::kD3), STATUS_SUCCESS);
  EXPECT_FALSE(context.SignalMonitor->Running());
  ASSERT_EQ(system_.SetPower(board_->id, DevicePowerState::kD0), STATUS_SUCCESS);
  EXPECT_FALSE(context.SignalMonitor->Running());
  board_->bridge->trace().Clear();
  WaitMs(2500);
  EXPECT_EQ(Checks(), 0u);
}

TEST_F(SignalMonitorTest, RemovalWithTheMonitorRunningEndsItsThread) {
  DeviceContext& context = Start();
  Started(context, PinKind::kVideo);
  ASSERT_TRUE(context.SignalMonitor->Running());
  system_.Unplug(board_->id);
  EXPECT_EQ(Pool::Outstanding(), 0u);
}

}  // namespace
}  // namespace tvb::testing
