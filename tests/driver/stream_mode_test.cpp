// The stream-mode switch on a started virtual board: the power register's block enables with
// their settle times, the front end and I2S steps that follow, and a failing register read.
#include "driver/stream_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

constexpr std::uint16_t kPowerRegister = 0x74;
constexpr std::uint8_t kHostRegisterRead = 13;

// The power-register traffic of a switch: from its read up to the front end's first transfer.
Lines PowerRegisterRun(const Lines& lines) {
  const auto read = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("host.r 0x074");
  });
  const auto end = std::find_if(read, lines.end(),
                                [](const std::string& line) { return line.starts_with("i2c."); });
  return Lines(read, end);
}

class StreamModeTest : public DriverTest {
 protected:
  // A started board with the power register at `value` and a clean trace.
  DeviceContext& Prepare(const Board& board, std::uint32_t value) {
    board.bridge->host_registers().Poke(kPowerRegister, value);
    board.bridge->trace().Clear();
    return Context(board);
  }

  // The switch runs under the stream control's lock.
  static NTSTATUS Switch(DeviceContext& context, std::uint32_t mode) {
    std::lock_guard guard(context.PowerMutex);
    return SetStreamMode(context, mode);
  }
};

struct ModeCase {
  const char* name;
  std::uint32_t before;
  std::uint32_t mode;
  Lines power;  // host-register reads, writes and sleeps
  std::uint32_t after;
  bool restarts_front_end;  // PLL and channels again, then the video decoder
  Lines i2s;
};

const Lines kI2sOn = {"i2c.r port=0 addr=0x4C sub=[0F] len=1 -> [00]",
                      "i2c.w port=0 addr=0x4C sub=[0F] [FE]"};
const Lines kI2sOff = {"i2c.w port=0 addr=0x4C sub=[0F] [00]"};

const ModeCase kModeCases[] = {
    {"AnalogTunerFromZero",
     0,
     kStreamModeAnalogTuner,
     {"host.r 0x074 -> 0x00000000", "host.w 0x074 = 0x00000008", "sleep 5ms",
      "host.w 0x074 = 0x00000048", "sleep 5ms", "host.w 0x074 = 0x00000068", "sleep 5ms",
      "host.w 0x074 = 0x00000069", "sleep 5ms", "host.w 0x074 = 0x0000006D", "sleep 5ms",
      "sleep 5ms"},
     0x6D,
     true,
     kI2sOn},
    // Bit 8 comes on last, once the other blocks have settled.
    {"TransportStreamFromZero",
     0,
     kStreamModeTransport,
     {"host.r 0x074 -> 0x00000000", "host.w 0x074 = 0x00000008", "sleep 5ms",
      "host.w 0x074 = 0x00000048", "sleep 5ms", "host.w 0x074 = 0x00000059", "sleep 5ms",
      "host.w 0x074 = 0x0000005D", "sleep 5ms", "host.w 0x074 = 0x0000005F", "sleep 5ms",
      "sleep 5ms", "host.w 0x074 = 0x0000015F", "sleep 5ms"},
     0x15F,
     false,
     kI2sOn},
    // Baseband clears the other enables and bit 8 first.
    {"BasebandFrom17F",
     0x17F,
     kStreamModeBaseband,
     {"host.r 0x074 -> 0x0000017F", "host.w 0x074 = 0x00000008", "sleep 5ms",
      "host.w 0x074 = 0x00000048", "sleep 5ms", "host.w 0x074 = 0x00000078", "sleep 5ms",
      "sleep 5ms"},
     0x78,
     true,
     kI2sOff},
    // Blocks already on are left alone; the IF and tuner-programming steps write regardless.
    {"AnalogTunerAgain",
     0x16D,
     kStreamModeAnalogTuner,
     {"host.r 0x074 -> 0x0000016D", "host.w 0x074 = 0x0000016D", "sleep 5ms",
      "host.w 0x074 = 0x0000016D", "sleep 5ms", "sleep 5ms"},
     0x16D,
     true,
     kI2sOn},
    {"TransportStreamFromAnalogTuner",
     0x16D,
     kStreamModeTransport,
     {"host.r 0x074 -> 0x0000016D", "host.w 0x074 = 0x0000015D", "sleep 5ms",
      "host.w 0x074 = 0x0000015F", "sleep 5ms", "sleep 5ms", "host.w 0x074 = 0x0000015F",
      "sleep 5ms"},
     0x15F,
     false,
     kI2sOn},
    // No mode: nothing programmed, only the settle time.
    {"None",
     0x16D,
     kStreamModeNone,
     {"host.r 0x074 -> 0x0000016D", "sleep 5ms"},
     0x16D,
     false,
     kI2sOn},
};

class StreamModeCaseTest : public StreamModeTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StreamModeCaseTest, ProgramsTheBlockEnablesThenTheFrontEnd) {
  const ModeCase& test = GetParam();
  const Board& board = PlugStarted();
  DeviceContext& context = Prepare(board, test.before);
  EXPECT_EQ(Switch(context, test.mode), STATUS_SUCCESS);
  EXPECT_EQ(context.StreamMode, test.mode);
  EXPECT_EQ(board.bridge->host_registers().Peek(kPowerRegister), test.after);

  const Lines lines = board.bridge->trace().Lines();
  EXPECT_EQ(PowerRegisterRun(lines), test.power) << board.bridge->trace().Text();
  // The switch ends by reading the register once more.
  char last[64];
  std::snprintf(last, sizeof last, "host.r 0x074 -> 0x%08X", test.after);
  EXPECT_EQ(lines.back(), last);
  // The decoder is stopped before the register is read.
  EXPECT_FALSE(board.bridge->blocks().video_decoder().Running());

  const Lines divider =
      board.bridge->trace().LinesStartingWith("i2c.w port=0 addr=0x30 sub=[01 00]");
  EXPECT_EQ(divider.empty(), !test.restarts_front_end);
  Lines i2s;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(i2s),
               [](const std::string& line) { return line.find("addr=0x4C") != std::string::npos; });
  EXPECT_EQ(i2s, test.i2s);
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamModeCaseTest, ::testing::ValuesIn(kModeCases), CaseName());

TEST_F(StreamModeTest, FailedReadReturnsItsStatusWithTheModeRecorded) {
  const Board& board = PlugStarted();
  DeviceContext& context = Prepare(board, 0);
  board.bridge->faults().Fail(sim::match::Vendor(kHostRegisterRead), STATUS_UNSUCCESSFUL, 0,
                              sim::FaultPlan::kForever);
  EXPECT_FALSE(NT_SUCCESS(Switch(context, kStreamModeAnalogTuner)));
  EXPECT_EQ(context.StreamMode, kStreamModeAnalogTuner);
  EXPECT_TRUE(board.bridge->trace().LinesStartingWith("host.w").empty());

  // The next switch to the same mode programs the register after all.
  board.bridge->faults().Clear();
  EXPECT_EQ(Switch(context, kStreamModeAnalogTuner), STATUS_SUCCESS);
  EXPECT_EQ(board.bridge->host_registers().Peek(kPowerRegister), 0x6Du);
}

TEST_F(StreamModeTest, WithoutControlChannelFailsAfterRecordingTheMode) {
  DeviceContext context;
  EXPECT_EQ(SetStreamMode(context, kStreamModeBaseband), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(context.StreamMode, kStreamModeBaseband);
}

TEST_F(StreamModeTest, StartLeavesTheAnalogTunerModeSavedForThePowerUp) {
  const Board& board = PlugStarted();
  EXPECT_EQ(Context(board).StreamMode, kStreamModeNone);
  EXPECT_EQ(Context(board).SavedStreamMode, kStreamModeAnalogTuner);
}

TEST_F(StreamModeTest, ParkingStartsTheDecoderAndGatesBitsThreeAndOne) {
  const Board& board = PlugStarted();
  DeviceContext& context = Prepare(board, 0x15F);
  {
    std::lock_guard guard(context.PowerMutex);
    ParkDecoder(context);
  }
  const Lines expected = {"host.r 0x074 -> 0x0000015F", "host.w 0x074 = 0x00000157",
                          "host.r 0x074 -> 0x00000157", "host.w 0x074 = 0x00000155"};
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("host."), expected);
  EXPECT_TRUE(board.bridge->blocks().video_decoder().Running());
}

}  // namespace
}  // namespace tvb::testing
