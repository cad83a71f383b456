// Power queries and transitions through the plug-and-play manager on virtual boards: the
// power-down and power-up sequences, the revision-0 power-up worker, the stream starts' wait
// for a finished power-up, and the small register and pin helpers.
#include "driver/power_transitions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/demod_reset.h"
#include "driver/power_register.h"
#include "driver/stream_mode.h"
#include "platform/kernel/system_thread.h"
#include "sim/board_file.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

using ks::DevicePowerState;

// This is the host register whose traffic appears in traces as "host.r 0x074" and "host.w 0x074".
constexpr std::uint16_t kPowerRegister = 0x74;
// WaitPowerUp's limit of ten seconds in virtual clock ticks. The timeout tests check that at least
// this much time passed.
constexpr std::int64_t kPowerUpWaitTicks = 10 * kTicksPerSecond;

// Helpers shared by the power tests. Each one asserts or expects success, so a failed step is
// reported where it happens.
class PowerTest : public DriverTest {
 protected:
  // Imports a shipped board profile and plugs the board, which must start.
  Board& PlugShipped(const char* name) {
    Board& board = AddShipped(name);
    EXPECT_EQ(Plug(board), STATUS_SUCCESS);
    return board;
  }

  // Asks whether the device may go from D0 to `to`. The answer depends on the target state and on
  // RunningStreams.
  NTSTATUS QueryDevice(const Board& board, DevicePowerState to) {
    ks::PowerQuery query;
    query.type = ks::PowerQuery::Type::kDevice;
    query.device_to = to;
    query.device_from = DevicePowerState::kD0;
    return system_.QueryPower(board.id, query);
  }

  void SetPower(const Board& board, DevicePowerState to) {
    ASSERT_EQ(system_.SetPower(board.id, to), STATUS_SUCCESS);
  }

  // What a stream control would see: a switch to `mode` and its release.
  void UseMode(DeviceContext& context, std::uint32_t mode) {
    // The mode is set and released under PowerMutex. Afterwards StreamMode is released, but
    // SavedStreamMode keeps `mode` for a later power-up.
    std::lock_guard guard(context.PowerMutex);
    SetStreamMode(context, mode);
    ForgetStreamMode(context);
  }
};

// D1 causes no bridge traffic at all. The state stays D0 and the transport stays initialized.
TEST_F(PowerTest, D1ChangesNothing) {
  const Board& board = PlugStarted();
  board.bridge->trace().Clear();
  SetPower(board, DevicePowerState::kD1);
  EXPECT_TRUE(board.bridge->trace().Lines().empty()) << board.bridge->trace().Text();
  EXPECT_EQ(Context(board).PowerState, DevicePowerState::kD0);
  EXPECT_TRUE(Context(board).Usb.UsbTransport->Initialized());
}

// running_streams is written to RunningStreams before the query. By the case names, 0x01 means
// video streams and 0x10 means transport streams.
struct QueryCase {
  const char* name;
  DevicePowerState to;
  std::uint32_t running_streams;
  NTSTATUS status;
};

// Any running stream refuses D0, D2 and D3. D1 and an unspecified state are not supported,
// whatever streams. An idle device may go to D3.
const QueryCase kQueryCases[] = {
    {"D3WhileVideoStreams", DevicePowerState::kD3, 0x01, STATUS_INVALID_DEVICE_STATE},
    {"D2WhileTransportStreams", DevicePowerState::kD2, 0x10, STATUS_INVALID_DEVICE_STATE},
    {"D0WhileStreaming", DevicePowerState::kD0, 0x01, STATUS_INVALID_DEVICE_STATE},
    {"D3Idle", DevicePowerState::kD3, 0, STATUS_SUCCESS},
    {"D1", DevicePowerState::kD1, 0, STATUS_NOT_SUPPORTED},
    {"D1WhileStreaming", DevicePowerState::kD1, 0x01, STATUS_NOT_SUPPORTED},
    {"Unspecified", DevicePowerState::kUnspecified, 0, STATUS_NOT_SUPPORTED},
};

class PowerQueryTest : public PowerTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(PowerQueryTest, AnswersByTargetStateAndRunningStreams) {
  const QueryCase& test = GetParam();
  const Board& board = PlugStarted();
  {
    // RunningStreams is written under PowerMutex, the same lock the other tests take around power
    // state.
    std::lock_guard guard(Context(board).PowerMutex);
    Context(board).Streams.RunningStreams = test.running_streams;
  }
  EXPECT_EQ(QueryDevice(board, test.to), test.status);
}

INSTANTIATE_TEST_SUITE_P(Queries, PowerQueryTest, ::testing::ValuesIn(kQueryCases), CaseName());

// A system power query succeeds even while video streams run, which would refuse the device query
// to D3.
TEST_F(PowerTest, SystemQueryAlwaysSucceeds) {
  const Board& board = PlugStarted();
  Context(board).Streams.RunningStreams = 0x01;
  ks::PowerQuery query;
  query.type = ks::PowerQuery::Type::kSystem;
  query.system_to = ks::SystemPowerState::kSleeping3;
  EXPECT_EQ(system_.QueryPower(board.id, query), STATUS_SUCCESS);
}

TEST_F(PowerTest, PowerDownSwitchesTheBlocksOffAndForgetsTheDescriptors) {
  const Board& board = PlugStarted();
  DeviceContext& context = Context(board);
  context.DigitalTunerActive = 1;
  // Every bit is set before the power-down. The single write of 0x80 then shows all that the
  // power-down leaves in the register.
  board.bridge->host_registers().Poke(kPowerRegister, 0x1FF);
  board.bridge->trace().Clear();
  SetPower(board, DevicePowerState::kD3);
  const Lines expected = {"host.r 0x074 -> 0x000001FF", "host.w 0x074 = 0x00000080"};
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("host."), expected);
  EXPECT_EQ(context.PowerState, DevicePowerState::kD3);
  EXPECT_EQ(context.DigitalTunerActive, 0u);
  EXPECT_FALSE(context.Usb.UsbTransport->Initialized());
  // The cleared event makes stream starts wait in WaitPowerUp until a power-up sets it again.
  EXPECT_FALSE(context.PowerUpEvent.IsSet());
  // The decoder is left enabled.
  EXPECT_TRUE(board.bridge->blocks().video_decoder().Running());
}

// On a revision-0 bridge, D2 causes no host-register traffic, but PowerState still follows the
// transition.
TEST_F(PowerTest, PowerDownOfARevision0BridgeLeavesThePowerRegister) {
  const Board& board = PlugStarted(Revision0Board());
  board.bridge->trace().Clear();
  SetPower(board, DevicePowerState::kD2);
  EXPECT_TRUE(board.bridge->trace().LinesStartingWith("host.").empty());
  EXPECT_EQ(Context(board).PowerState, DevicePowerState::kD2);
}

// Power-up replays the saved transport mode, restores it by way of the baseband mode, and then
// settles the register. Bit 0 is cleared, then bit 3, then bit 1: 0x15F, 0x15E, 0x156, 0x154.
TEST_F(PowerTest, PowerUpRestoresTheSavedModeBeforeAnythingStreams) {
  const Board& board = PlugStarted();
  DeviceContext& context = Context(board);
  UseMode(context, kStreamModeTransport);
  ASSERT_EQ(context.SavedStreamMode, kStreamModeTransport);
  SetPower(board, DevicePowerState::kD3);
  // The power-up starts from a register of 0, so the replayed mode builds every bit itself.
  ASSERT_EQ(board.bridge->host_registers().Peek(kPowerRegister), 0u);
  board.bridge->trace().Clear();

  SetPower(board, DevicePowerState::kD0);
  const Lines expected = {
      // The saved transport-stream mode.
      "host.r 0x074 -> 0x00000000",
      "host.w 0x074 = 0x00000008",
      "host.w 0x074 = 0x00000048",
      "host.w 0x074 = 0x00000059",
      "host.w 0x074 = 0x0000005D",
      "host.w 0x074 = 0x0000005F",
      "host.w 0x074 = 0x0000015F",
      "host.r 0x074 -> 0x0000015F",
      // Restored by way of the baseband mode.
      "host.r 0x074 -> 0x0000015F",
      "host.w 0x074 = 0x00000008",
      "host.w 0x074 = 0x00000048",
      "host.w 0x074 = 0x00000078",
      "host.r 0x074 -> 0x00000078",
      "host.r 0x074 -> 0x00000078",
      "host.w 0x074 = 0x00000059",
      "host.w 0x074 = 0x0000005D",
      "host.w 0x074 = 0x0000005F",
      "host.w 0x074 = 0x0000015F",
      "host.r 0x074 -> 0x0000015F",
      // The tuner-programming bit on and off, then bits 3 and 1 gated.
      "host.r 0x074 -> 0x0000015F",
      "host.r 0x074 -> 0x0000015F",
      "host.w 0x074 = 0x0000015E",
      "host.r 0x074 -> 0x0000015E",
      "host.w 0x074 = 0x00000156",
      "host.r 0x074 -> 0x00000156",
      "host.w 0x074 = 0x00000154",
  };
  // Only host-register lines are compared. Other traffic, such as GPIO and I2C, is left out of
  // this expectation.
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("host."), expected)
      << board.bridge->trace().Text();
  EXPECT_TRUE(context.Usb.UsbTransport->Initialized());
  EXPECT_TRUE(board.bridge->blocks().audio_processor().ProgramVersion());
  EXPECT_EQ(context.PowerState, DevicePowerState::kD0);
  // The power-up leaves StreamMode released while SavedStreamMode still holds the transport mode.
  EXPECT_EQ(context.StreamMode, kStreamModeNone);
  EXPECT_EQ(context.SavedStreamMode, kStreamModeTransport);
  EXPECT_EQ(context.TuneStateStale, 1);
  EXPECT_EQ(context.Streams.AudioStarted, 0u);
  EXPECT_TRUE(board.bridge->blocks().video_decoder().Running());
  // On this board, no worker is running after the power-up, and WaitPowerUp succeeds straight
  // away.
  EXPECT_FALSE(context.PowerUpWorker.Running());
  EXPECT_EQ(WaitPowerUp(context), STATUS_SUCCESS);
}

// The power-up writes the GPIO direction three times as 0x182, all low. That covers pins 7 and 8
// (0x180), the IF select and tuner I2C enable, and pin 1 (0x2). It then makes one I2C write to the
// 0x44 device.
TEST_F(PowerTest, PowerUpSetsTheBoardPinsAndControlPinsAgain) {
  Board& board = AddBoard();
  // Without a tuner counted, no tuner drives pins of its own.
  SetProfileValue(board, "NoOfTuners", 0);
  SetProfileValue(board, "BoardType", 6);
  SetProfileValue(board, "if_select_gpio_bit", 7);
  SetProfileValue(board, "tuner_i2c_enable_gpio_bit", 8);
  // Pin 8 is the hold line of a hardware encoder: this board has none.
  SetProfileValue(board, "Enable_SW_Encoder", 1);
  SetProfileValue(board, "ctrl_pin_status_mask", 0xFFFFFF0F);
  SetProfileValue(board, "XC_GPIO_I2C_SCL", 4);
  SetProfileValue(board, "XC_GPIO_I2C_SDA", 5);
  // Only bit 1 is clear in this mask, which makes pin 1 the pin driven low again.
  SetProfileValue(board, "gpio_pin_status_mask", ~std::uint32_t{0x2});
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  // The device goes to D3 first, so the D0 that follows is a real power-up.
  SetPower(board, DevicePowerState::kD3);
  board.bridge->trace().Clear();
  SetPower(board, DevicePowerState::kD0);
  const Lines gpio = {
      // IF select and tuner I2C enable made outputs again, then pin 1 driven low again.
      "gpio.w dir=0x00000182 val=0x00000000",
      "gpio.w dir=0x00000182 val=0x00000000",
      "gpio.w dir=0x00000182 val=0x00000000",
  };
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("gpio."), gpio);
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("i2c.w port=0 addr=0x44 sub=[20 01]"),
            Lines{"i2c.w port=0 addr=0x44 sub=[20 01] [F0 00 00 00]"});
}

// The start leaves a revision-0 board's audio program unloaded. The power-up writes only bit 0 on
// and off (0x64, 0x65, 0x64). The worker then sets bit 0, adds bit 3 (0x6D) and ends with bit 0
// cleared (0x6C).
TEST_F(PowerTest, Revision0PowerUpIsFinishedByTheWorker) {
  Board& board = PlugShipped("rev0-hybrid");
  DeviceContext& context = Context(board);
  const sim::AudioProcessorModel& audio = board.bridge->blocks().audio_processor();
  EXPECT_FALSE(audio.ProgramVersion());
  SetPower(board, DevicePowerState::kD3);
  board.bridge->trace().Clear();
  SetPower(board, DevicePowerState::kD0);
  // WaitPowerUp returns only once the worker has set PowerUpEvent, so the checks below see the
  // worker's results.
  EXPECT_EQ(WaitPowerUp(context), STATUS_SUCCESS);
  // The worker started the audio output.
  EXPECT_TRUE(audio.ProgramVersion());
  EXPECT_FALSE(context.PowerUpWorker.Running());
  EXPECT_TRUE(context.PowerUpEvent.IsSet());
  EXPECT_EQ(context.PowerState, DevicePowerState::kD0);
  EXPECT_EQ(context.TuneStateStale, 1);
  // Revision-0 bridges power their blocks themselves: the power-up programs no mode, only the
  // tuner-programming bit and the parking (the enables the start's TV mode left stand). The
  // worker then applies the tuning again, whose TV mode programs the tuner's stream mode inside
  // the tuner-programming bit.
  const Lines expected = {
      "host.r 0x074 -> 0x00000064",
      "host.w 0x074 = 0x00000065",
      "host.r 0x074 -> 0x00000065",
      "host.w 0x074 = 0x00000064",
      "host.r 0x074 -> 0x00000064",
      "host.w 0x074 = 0x00000064",
      "host.r 0x074 -> 0x00000064",
      "host.w 0x074 = 0x00000064",
      // The worker.
      "host.r 0x074 -> 0x00000064",
      "host.w 0x074 = 0x00000065",
      "host.r 0x074 -> 0x00000065",
      "host.w 0x074 = 0x0000006D",
      "host.w 0x074 = 0x0000006D",
      "host.w 0x074 = 0x0000006D",
      "host.r 0x074 -> 0x0000006D",
      "host.r 0x074 -> 0x0000006D",
      "host.w 0x074 = 0x0000006C",
  };
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("host."), expected);
}

struct AudioOutputCase {
  const char* name;
  bool revision0;
  std::uint32_t saved_mode;
  std::uint32_t disable_audio_out_pin;
  bool loaded;
};

// Revision-0 boards load the audio program through the worker with no saved mode. Other boards
// load it only when a mode was saved. DisableAudioOutPin 1 prevents it either way.
const AudioOutputCase kAudioOutputCases[] = {
    {"Revision0Worker", true, kStreamModeNone, 0, true},
    {"Revision0WorkerDisabled", true, kStreamModeNone, 1, false},
    {"TransportStream", false, kStreamModeTransport, 0, true},
    {"AnalogTuner", false, kStreamModeAnalogTuner, 0, true},
    {"Baseband", false, kStreamModeBaseband, 0, true},
    {"BasebandDisabled", false, kStreamModeBaseband, 1, false},
    {"NoMode", false, kStreamModeNone, 0, false},
};

class PowerUpAudioTest : public PowerTest, public ::testing::WithParamInterface<AudioOutputCase> {};

TEST_P(PowerUpAudioTest, StartsTheAudioOutputAgainUnlessItsPinIsDisabled) {
  const AudioOutputCase& test = GetParam();
  Board& board = AddBoard(test.revision0 ? Revision0Board() : sim::DefaultBoard());
  SetProfileValue(board, "DisableAudioOutPin", test.disable_audio_out_pin);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  DeviceContext& context = Context(board);
  // kStreamModeNone saves no mode, which is why the NoMode case leaves the audio program unloaded.
  UseMode(context, test.saved_mode);
  SetPower(board, DevicePowerState::kD3);
  SetPower(board, DevicePowerState::kD0);
  EXPECT_EQ(WaitPowerUp(context), STATUS_SUCCESS);
  // ProgramVersion holds a value only once the audio program has been loaded.
  EXPECT_EQ(board.bridge->blocks().audio_processor().ProgramVersion().has_value(), test.loaded);
}

INSTANTIATE_TEST_SUITE_P(Modes, PowerUpAudioTest, ::testing::ValuesIn(kAudioOutputCases),
                         CaseName());

// The worker started by the D0 is still pending when D3 arrives. The power-down waits for it, and
// the worker must not mark the device D0 after the D3.
TEST_F(PowerTest, PowerDownRightAfterAPowerUpWaitsForTheWorker) {
  Board& board = PlugShipped("rev0-hybrid");
  DeviceContext& context = Context(board);
  SetPower(board, DevicePowerState::kD3);
  SetPower(board, DevicePowerState::kD0);
  SetPower(board, DevicePowerState::kD3);
  // The worker finished before the power-down and did not mark the device powered after it.
  EXPECT_FALSE(context.PowerUpWorker.Running());
  EXPECT_EQ(context.PowerState, DevicePowerState::kD3);
  EXPECT_FALSE(context.PowerUpEvent.IsSet());
}

// StopDevice waits for the worker, so the worker's audio start reaches the bridge before the
// objects go. PowerState stays D0.
TEST_F(PowerTest, StopRightAfterAPowerUpLetsTheWorkerFinishFirst) {
  Board& board = PlugShipped("rev0-hybrid");
  SetPower(board, DevicePowerState::kD3);
  SetPower(board, DevicePowerState::kD0);
  ASSERT_EQ(system_.StopDevice(board.id), STATUS_SUCCESS);
  EXPECT_FALSE(Context(board).PowerUpWorker.Running());
  // The worker's audio output start went through before the objects were freed.
  EXPECT_TRUE(board.bridge->blocks().audio_processor().ProgramVersion());
  EXPECT_EQ(Context(board).PowerState, DevicePowerState::kD0);
}

// With no power-up coming, WaitPowerUp returns STATUS_UNSUCCESSFUL after at least ten seconds of
// virtual time.
TEST_F(PowerTest, WaitPowerUpGivesUpAfterTenSecondsPoweredDown) {
  const Board& board = PlugStarted();
  DeviceContext& context = Context(board);
  SetPower(board, DevicePowerState::kD3);
  const std::int64_t before = Clock::Now();
  EXPECT_EQ(WaitPowerUp(context), STATUS_UNSUCCESSFUL);
  EXPECT_GE(Clock::Now() - before, kPowerUpWaitTicks);
}

TEST_F(PowerTest, StreamStartWaitingWhilePoweredDownGoesOnAtThePowerUp) {
  const Board& board = PlugStarted();
  DeviceContext& context = Context(board);
  SetPower(board, DevicePowerState::kD3);
  NTSTATUS waited = STATUS_PENDING;
  std::int64_t woke = 0;
  {
    // The lambda writes waited and woke by reference. WaitForEnd below joins it before they are
    // read.
    SystemThread waiter([&] {
      waited = WaitPowerUp(context);
      woke = Clock::Now();
    });
    // Time moves only once the waiter blocks: it waits by now.
    Clock::Delay(Timeout::RelativeMs(1000));
    // Taken just before D0. A wake-up less than ten seconds later shows the event ended the wait,
    // not the timeout.
    const std::int64_t powered = Clock::Now();
    SetPower(board, DevicePowerState::kD0);
    waiter.WaitForEnd();
    EXPECT_LT(woke - powered, kPowerUpWaitTicks);
  }
  EXPECT_EQ(waited, STATUS_SUCCESS);
}

// A worker blocked on PowerMutex never sets the event, so WaitPowerUp times out. Once the lock is
// released, the worker finishes and sets the event.
TEST_F(PowerTest, WaitPowerUpGivesUpOnAWorkerThatDoesNotFinish) {
  Board& board = PlugShipped("rev0-hybrid");
  DeviceContext& context = Context(board);
  {
    // The worker waits for PowerMutex, as it does behind a power-up that does not end.
    std::lock_guard guard(context.PowerMutex);
    // The worker is started directly while PowerMutex is held, so it cannot get past its wait for
    // the lock.
    context.PowerUpWorker.Start(context);
    const std::int64_t before = Clock::Now();
    EXPECT_EQ(WaitPowerUp(context), STATUS_UNSUCCESSFUL);
    EXPECT_GE(Clock::Now() - before, kPowerUpWaitTicks);
  }
  // This runs after the guard has released PowerMutex, which lets the blocked worker go on to its
  // end.
  EXPECT_EQ(context.PowerUpWorker.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_TRUE(context.PowerUpEvent.IsSet());
}

// A removal flagged while the worker waits for the mutex makes it end without traffic and without
// marking D0. It still sets PowerUpEvent, so WaitPowerUp callers are released.
TEST_F(PowerTest, SurpriseRemovalDuringTheWorkersWaitStillSignalsTheEvent) {
  Board& board = PlugShipped("rev0-hybrid");
  DeviceContext& context = Context(board);
  SetPower(board, DevicePowerState::kD3);
  board.bridge->trace().Clear();
  {
    std::lock_guard guard(context.PowerMutex);
    context.PowerUpWorker.Start(context);
    // What the surprise removal does under the same mutex.
    context.Usb.SurpriseRemoved = true;
  }
  EXPECT_EQ(context.PowerUpWorker.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_TRUE(context.PowerUpEvent.IsSet());
  // The removed device is left as it was: not marked powered, nothing sent.
  EXPECT_EQ(context.PowerState, DevicePowerState::kD3);
  EXPECT_TRUE(board.bridge->trace().Lines().empty()) << board.bridge->trace().Text();
}

// A worker started on an already removed device still ends and sets the event.
TEST_F(PowerTest, WorkerOfARemovedDeviceEndsAtOnce) {
  Board& board = PlugShipped("rev0-hybrid");
  DeviceContext& context = Context(board);
  context.Usb.SurpriseRemoved = true;
  {
    std::lock_guard guard(context.PowerMutex);
    context.PowerUpWorker.Start(context);
  }
  EXPECT_EQ(context.PowerUpWorker.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_TRUE(context.PowerUpEvent.IsSet());
}

// On a stopped device, D3 and D0 only update PowerState, and D0 sets the event. Nothing reaches
// the bridge.
TEST_F(PowerTest, PowerTransitionsOfAStoppedDeviceOnlyFollowTheState) {
  const Board& board = PlugStarted();
  ASSERT_EQ(system_.StopDevice(board.id), STATUS_SUCCESS);
  board.bridge->trace().Clear();
  SetPower(board, DevicePowerState::kD3);
  EXPECT_EQ(Context(board).PowerState, DevicePowerState::kD3);
  SetPower(board, DevicePowerState::kD0);
  EXPECT_EQ(Context(board).PowerState, DevicePowerState::kD0);
  EXPECT_TRUE(Context(board).PowerUpEvent.IsSet());
  EXPECT_TRUE(board.bridge->trace().Lines().empty());
}

// Each call reads the register, and writes only when bit 0 differs. 0x100 becomes 0x101 once; the
// second true only reads; false writes 0x100 back; the second false only reads.
TEST_F(PowerTest, TunerProgrammingBitIsWrittenOnlyWhenItChanges) {
  const Board& board = PlugStarted();
  board.bridge->host_registers().Poke(kPowerRegister, 0x100);
  board.bridge->trace().Clear();
  PowerRegister power(*Context(board).Usb.ControlChannel);
  EXPECT_EQ(power.SetTunerProgrammingBit(true), STATUS_SUCCESS);
  EXPECT_EQ(power.SetTunerProgrammingBit(true), STATUS_SUCCESS);
  EXPECT_EQ(power.SetTunerProgrammingBit(false), STATUS_SUCCESS);
  EXPECT_EQ(power.SetTunerProgrammingBit(false), STATUS_SUCCESS);
  const Lines expected = {"host.r 0x074 -> 0x00000100", "host.w 0x074 = 0x00000101",
                          "host.r 0x074 -> 0x00000101", "host.r 0x074 -> 0x00000101",
                          "host.w 0x074 = 0x00000100",  "host.r 0x074 -> 0x00000100"};
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("host."), expected);
}

// For pin 5 (0x20), the pulse drives the pin low, then high, low and high again, with a 50 ms
// sleep after each of the last three levels.
TEST_F(PowerTest, DemodResetPulseHoldsEachLevelFiftyMilliseconds) {
  const Board& board = PlugStarted();
  board.bridge->trace().Clear();
  DemodResetPulse(Context(board).I2c.GpioPins.get(), 5);
  // Pins 8 and 9 are the hardware encoder's hold and reset lines, high since the start.
  const Lines expected = {
      "gpio.w dir=0x00000320 val=0x00000300",
      "gpio.w dir=0x00000320 val=0x00000320",
      "sleep 50ms",
      "gpio.w dir=0x00000320 val=0x00000300",
      "sleep 50ms",
      "gpio.w dir=0x00000320 val=0x00000320",
      "sleep 50ms",
  };
  EXPECT_EQ(board.bridge->trace().Lines(), expected);
}

// The hold makes pin 5 an output and drives it low twice, with no sleep.
TEST_F(PowerTest, DemodResetHoldDrivesTheLineLow) {
  const Board& board = PlugStarted();
  board.bridge->trace().Clear();
  DemodResetHold(Context(board).I2c.GpioPins.get(), 5);
  const Lines expected = {"gpio.w dir=0x00000320 val=0x00000300",
                          "gpio.w dir=0x00000320 val=0x00000300"};
  EXPECT_EQ(board.bridge->trace().Lines(), expected);
}

// A null GpioPins makes both helpers return without any traffic.
TEST_F(PowerTest, DemodResetWithoutGpioPinsDoesNothing) {
  const Board& board = PlugStarted();
  board.bridge->trace().Clear();
  DemodResetPulse(nullptr, 5);
  DemodResetHold(nullptr, 5);
  EXPECT_TRUE(board.bridge->trace().Lines().empty());
}

}  // namespace
}  // namespace tvb::testing
