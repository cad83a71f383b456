// The start sequence on virtual boards: the profile it applies and the requests it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "controls/crossbar_input.h"
#include "driver/board_identity.h"
#include "platform/ks/well_known_guids.h"
#include "sim/board_file.h"
#include "streaming/medium_sets.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

// True when `excerpt` appears in `lines` as one unbroken run.
bool ContainsRun(const Lines& lines, const Lines& excerpt) {
  return std::search(lines.begin(), lines.end(), excerpt.begin(), excerpt.end()) != lines.end();
}

Lines Requests(const Board& board) {
  return board.bridge->trace().LinesExcept({"get-descriptor", "select-config"});
}

class StartSequenceTest : public DriverTest {};

TEST_F(StartSequenceTest, PowersTheBridgeInTwoStepsAfterChoosingTheStrapRecord) {
  const Board& board = PlugStarted();
  const Lines power = {
      "host.r 0x000 -> 0x00000085",  // strap record 3: power type 0
      "host.w 0x074 = 0x00000000",
      "sleep 5ms",
      "host.w 0x074 = 0x00000100",
      "sleep 5ms",
      // Then the analog tuner mode, before any decoder exists: the power register alone.
      "host.r 0x074 -> 0x00000100",
      "host.w 0x074 = 0x00000108",
      "sleep 5ms",
      "host.w 0x074 = 0x00000148",
      "sleep 5ms",
      "host.w 0x074 = 0x00000168",
      "sleep 5ms",
      "host.w 0x074 = 0x00000169",
      "sleep 5ms",
      "host.w 0x074 = 0x0000016D",
      "sleep 5ms",
      "sleep 5ms",
      "host.r 0x074 -> 0x0000016D",
      // The hardware construction follows.
      "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 03]",
  };
  EXPECT_TRUE(ContainsRun(Requests(board), power)) << board.bridge->trace().Text();
}

TEST_F(StartSequenceTest, BuildsTheRegisterBlocksOnPortZero) {
  const Board& board = PlugStarted();
  // Front-end registers travel low byte first in the sub-address, core registers too.
  const Lines blocks = {
      // The core's accessor halts the audio processor.
      "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 03]",
      // The front end's PLL with 0x23C: divider and enable, start, one lock check, reset pulse.
      "i2c.w port=0 addr=0x30 sub=[01 00] [3C]",
      "i2c.w port=0 addr=0x30 sub=[00 00] [42]",
      "i2c.w port=0 addr=0x30 sub=[05 00] [0F]",
      "i2c.w port=0 addr=0x30 sub=[08 00] [18]",
      "i2c.r port=0 addr=0x30 sub=[08 00] len=1 -> [18]",
      "i2c.w port=0 addr=0x30 sub=[02 00] [40]",
      "sleep 5ms",
      "i2c.w port=0 addr=0x30 sub=[02 00] [00]",
      "i2c.w port=0 addr=0x30 sub=[0A 00] [52]",
      // Its three channels: powered, set up, settled, then their levels.
      "i2c.w port=0 addr=0x30 sub=[23 00] [00]",
      "i2c.w port=0 addr=0x30 sub=[43 00] [00]",
      "i2c.w port=0 addr=0x30 sub=[63 00] [00]",
      "i2c.w port=0 addr=0x30 sub=[0B 00] [02]",
      "i2c.w port=0 addr=0x30 sub=[27 00] [17]",
      "i2c.w port=0 addr=0x30 sub=[47 00] [17]",
      "i2c.w port=0 addr=0x30 sub=[67 00] [17]",
      "i2c.w port=0 addr=0x30 sub=[22 00] [10]",
      "i2c.w port=0 addr=0x30 sub=[42 00] [10]",
      "i2c.w port=0 addr=0x30 sub=[62 00] [10]",
      "sleep 5ms",
      "i2c.w port=0 addr=0x30 sub=[27 00] [07]",
      "i2c.w port=0 addr=0x30 sub=[47 00] [07]",
      "i2c.w port=0 addr=0x30 sub=[67 00] [07]",
      "i2c.w port=0 addr=0x30 sub=[29 00] [F0]",
      "i2c.w port=0 addr=0x30 sub=[49 00] [F0]",
      "i2c.w port=0 addr=0x30 sub=[69 00] [F0]",
      "i2c.r port=0 addr=0x30 sub=[2A 00] len=1 -> [00]",
      "i2c.w port=0 addr=0x30 sub=[2A 00] [00]",
      "i2c.r port=0 addr=0x30 sub=[4A 00] len=1 -> [00]",
      "i2c.w port=0 addr=0x30 sub=[4A 00] [00]",
      "i2c.r port=0 addr=0x30 sub=[6A 00] len=1 -> [00]",
      "i2c.w port=0 addr=0x30 sub=[6A 00] [00]",
      "i2c.w port=0 addr=0x30 sub=[26 00] [03]",
      "i2c.w port=0 addr=0x30 sub=[46 00] [03]",
      "i2c.w port=0 addr=0x30 sub=[66 00] [03]",
      // I2S: bit 7 of register 14, register 15 cleared.
      "i2c.r port=0 addr=0x4C sub=[0E] len=1 -> [00]",
      "i2c.w port=0 addr=0x4C sub=[0E] [80]",
      "i2c.w port=0 addr=0x4C sub=[0F] [00]",
      // The video decoder's picture defaults: brightness, contrast, sharpness step 2,
      // saturation twice, hue; then the full output size, unscaled.
      "i2c.w port=0 addr=0x44 sub=[14 04] [00]",
      "i2c.w port=0 addr=0x44 sub=[15 04] [80]",
      "i2c.r port=0 addr=0x44 sub=[16 04] len=1 -> [00]",
      "i2c.w port=0 addr=0x44 sub=[16 04] [05]",
      "i2c.w port=0 addr=0x44 sub=[20 04] [80]",
      "i2c.w port=0 addr=0x44 sub=[21 04] [80]",
      "i2c.w port=0 addr=0x44 sub=[22 04] [00]",
      "i2c.w port=0 addr=0x44 sub=[18 04] [00 00 00 00]",
      "i2c.w port=0 addr=0x44 sub=[1C 04] [00 00 00 00]",
      // A profile that does not set "Enable_SW_Encoder" has the hardware encoder: the reset
      // pulse on its pin 9.
      "gpio.w dir=0x00000200 val=0x00000000",
      "gpio.w dir=0x00000200 val=0x00000200",
      "sleep 200ms",
      "gpio.w dir=0x00000200 val=0x00000000",
      "sleep 200ms",
      "gpio.w dir=0x00000200 val=0x00000200",
      "sleep 5ms",
      // The control pins: the complement of the default mask changes nothing.
      "i2c.r port=0 addr=0x44 sub=[20 01] len=4 -> [00 00 00 00]",
      "i2c.w port=0 addr=0x44 sub=[20 01] [00 00 00 00]",
  };
  EXPECT_TRUE(ContainsRun(Requests(board), blocks)) << board.bridge->trace().Text();
  const DeviceContext& context = Context(board);
  EXPECT_EQ(context.Analog.AnalogFrontEnd->PllValue(), AnalogFrontEnd::kInitialPll);
  EXPECT_EQ(context.Analog.AnalogFrontEnd->InputType(), AnalogFrontEnd::kInitialInputType);
  EXPECT_EQ(context.Analog.AnalogFrontEnd->Mode(), AnalogFrontEnd::kInitialMode);
  EXPECT_EQ(board.bridge->blocks().front_end().Divider(), AnalogFrontEnd::kInitialPll);
  EXPECT_TRUE(board.bridge->blocks().front_end().Locked());
}

// Writes to the demodulator's main bank that no chip answers: the control channel tries each
// stalled request four times.
Lines UnansweredDemodWrites(std::initializer_list<const char*> messages) {
  Lines lines;
  for (const char* message : messages) {
    const std::string line = std::string("i2c.w port=1 addr=0x19 ") + message +
                             " nak -> STATUS_UNSUCCESSFUL (0xC0000001)";
    lines.insert(lines.end(), 4, line);
  }
  return lines;
}

TEST_F(StartSequenceTest, EndsByParkingTheFrontEndsAndStartingTheDecoder) {
  const Board& board = PlugStarted();
  Lines quiesce = {
      // The tuner-programming bit on (the tuning applied before left it off); with the tuner's
      // I2C path open the type-1 demodulator is soft-reset and put in standby (no chip answers
      // on this board); then the bit goes off.
      "host.r 0x074 -> 0x0000016C",
      "host.w 0x074 = 0x0000016D"};
  const Lines stop_demodulator =
      UnansweredDemodWrites({"sub=[F7] [00 00]", "sub=[F7] [00 01]", "sub=[F4] [00 01]"});
  quiesce.insert(quiesce.end(), stop_demodulator.begin(), stop_demodulator.end());
  quiesce.insert(quiesce.end(), {
                                    "host.r 0x074 -> 0x0000016D",
                                    "host.w 0x074 = 0x0000016C",
                                    // Here the tuner's standby (below).
                                    // The video decoder's enable, bit 0 of core byte 0x000.
                                    "i2c.r port=0 addr=0x44 sub=[00 00] len=1 -> [00]",
                                    "i2c.w port=0 addr=0x44 sub=[00 00] [01]",
                                    // Bits 3 and 1 cleared.
                                    "host.r 0x074 -> 0x0000016C",
                                    "host.w 0x074 = 0x00000164",
                                    "host.r 0x074 -> 0x00000164",
                                    "host.w 0x074 = 0x00000164",
                                });
  const Lines requests = Requests(board);
  const auto bit_on = std::find(requests.rbegin(), requests.rend(), "host.w 0x074 = 0x0000016D");
  ASSERT_NE(bit_on, requests.rend());
  const Lines tail(std::prev(bit_on.base(), 2), requests.end());
  // The tuner's standby writes (the default board has no chip at the tuner address to take
  // them) stand between the bit's clearing and the decoder's enable.
  const auto is_tuner = [](const std::string& line) {
    return line.starts_with("i2c.w port=2 addr=0x60");
  };
  Lines own;
  std::copy_if(tail.begin(), tail.end(), std::back_inserter(own),
               [&](const std::string& line) { return !is_tuner(line); });
  EXPECT_EQ(own, quiesce);
  const auto first_tuner = std::find_if(tail.begin(), tail.end(), is_tuner);
  EXPECT_EQ(first_tuner - tail.begin(), 4 + std::ssize(stop_demodulator));
  const auto after_tuner = std::find_if_not(first_tuner, tail.end(), is_tuner);
  EXPECT_GT(after_tuner - first_tuner, 0);
  EXPECT_EQ(std::find_if(after_tuner, tail.end(), is_tuner), tail.end());
  EXPECT_TRUE(Context(board).Started);
  EXPECT_EQ(Context(board).StreamMode, 0u);
  EXPECT_TRUE(board.bridge->blocks().video_decoder().Running());
  EXPECT_FALSE(Context(board).Analog.VideoDecoder->StatusCheckEnabled());
}

TEST_F(StartSequenceTest, ReadsTheSerialNumberOnlyFromLaterRevisions) {
  const Board& later = PlugStarted();
  EXPECT_EQ(later.bridge->trace().LinesStartingWith("get-descriptor string").size(), 2u);
  const Board& revision0 = PlugStarted(Revision0Board());
  EXPECT_TRUE(revision0.bridge->trace().LinesStartingWith("get-descriptor string").empty());
}

TEST_F(StartSequenceTest, Revision0BridgeIsNotPoweredByTheDriver) {
  const Board& board = PlugStarted(Revision0Board());
  const Lines requests = Requests(board);
  // Before the first I2C transfer nothing but the strap read.
  const auto first_i2c =
      std::find_if(requests.begin(), requests.end(),
                   [](const std::string& line) { return line.starts_with("i2c."); });
  EXPECT_EQ(Lines(requests.begin(), first_i2c), Lines{"host.r 0x000 -> 0x00000085"});
  EXPECT_EQ(Context(board).Usb.CurrentInterfaceSet, UsbSide::kNoInterfaceSet);
}

TEST_F(StartSequenceTest, StrapPowerTypeOneSkipsThePowerSteps) {
  sim::BoardDescription description = sim::DefaultBoard();
  description.strap = 0x45;  // record 6: transport stream only, power type 1
  const Board& board = PlugStarted(description);
  EXPECT_EQ(Context(board).Board.StrapPowerType, 1);
  EXPECT_EQ(Context(board).Usb.StrapHolder->RecordNumber(), 6);
  const Lines requests = Requests(board);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "host.w 0x074 = 0x00000100"), 0);
  const auto strap = std::find(requests.begin(), requests.end(), "host.r 0x000 -> 0x00000045");
  ASSERT_NE(strap, requests.end());
  // The switch to the analog tuner mode still comes.
  EXPECT_EQ(strap[1], "host.r 0x074 -> 0x00000000");
  EXPECT_EQ(strap[2], "host.w 0x074 = 0x00000008");
}

TEST_F(StartSequenceTest, StrapValueWithoutRecordFailsAndLeavesNothing) {
  sim::BoardDescription description = sim::DefaultBoard();
  description.strap = 0x41;
  Board& board = AddBoard(description);
  EXPECT_EQ(Plug(board), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(system_.FindDevice(board.id), nullptr);
  EXPECT_EQ(Pool::Outstanding(), 0u);
}

TEST_F(StartSequenceTest, FirstInterfaceWithoutPipesIsNotReady) {
  sim::BoardDescription description = sim::DefaultBoard();
  description.configurations[0].interfaces[0].settings = {sim::AlternateSettingLayout{0, {}}};
  Board& board = AddBoard(description);
  EXPECT_EQ(Plug(board), STATUS_DEVICE_NOT_READY);
  EXPECT_EQ(Pool::Outstanding(), 0u);
}

TEST_F(StartSequenceTest, DefaultsWithoutDriverData) {
  const Board& board = PlugStarted();
  const DeviceContext& context = Context(board);
  EXPECT_EQ(context.Board.BoardType, 13);
  EXPECT_EQ(context.Board.NoOfTuners, 1u);
  EXPECT_EQ(context.Board.I2cSpeed, 1);
  EXPECT_EQ(context.Usb.ControlChannel->I2cSpeed(), 1);
  EXPECT_EQ(context.Board.TunerI2CMaster, 2);
  EXPECT_EQ(context.Board.DemodI2CMaster, 3);
  EXPECT_EQ(context.Board.VbiDataRangePin, 4u);
  EXPECT_EQ(context.Board.VideoDataRangePin, 2u);
  EXPECT_EQ(context.Board.AudioVolume, 36u);
  EXPECT_EQ(context.Board.SoftwareEncoder, 0);
  EXPECT_EQ(context.Board.TunerType, 0u);
  EXPECT_EQ(context.I2c.GpioPins->SnapshotPin(), GpioPins::kNoPin);
  EXPECT_EQ(context.I2c.GpioPins->IfSelectPin(), GpioPins::kNoPin);
  EXPECT_EQ(context.Usb.StrapHolder->record().ts1_source, 16u);
  EXPECT_EQ(context.TunerResetPins, nullptr);
  EXPECT_EQ(context.Usb.CurrentInterfaceSet, 0u);
  EXPECT_EQ(context.Board.StrapSpeed, 1);
  EXPECT_EQ(context.Analog.VideoDecoder->Standard(), VideoDecoder::kStandardNtscM);
}

TEST_F(StartSequenceTest, ProfileValuesReachTheContext) {
  Board& board = AddBoard();
  SetProfileValue(board, "Enable_SW_Encoder", 5);
  SetProfileValue(board, "Audio_Volume", 20);
  SetProfileValue(board, "NoOfTuners", 0);
  SetProfileValue(board, "DisableAudioOutPin", 1);
  SetProfileValue(board, "EnableHANCAudioOut", 1);
  SetProfileValue(board, "QUIKSNAPGPIOPin", 7);
  SetProfileValue(board, "QUIKSNAPHotKeyCode", 0x41);
  SetProfileValue(board, "TS1_Source", 255);
  SetProfileValue(board, "TunerType", 26);
  SetProfileValue(board, "VideoStandard", 0x40000);  // SECAM-L
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  const DeviceContext& context = Context(board);
  EXPECT_EQ(context.Board.SoftwareEncoder, 1);
  EXPECT_EQ(context.Board.AudioVolume, 20u);
  EXPECT_EQ(context.Board.NoOfTuners, 0u);
  EXPECT_EQ(context.Board.VbiDataRangePin, 3u);
  EXPECT_EQ(context.Board.EnableHANCAudioOut, 1u);
  EXPECT_EQ(context.I2c.GpioPins->SnapshotPin(), 7);
  EXPECT_EQ(context.Board.QuikSnapHotKeyCode, 0x41u);
  EXPECT_EQ(context.Usb.StrapHolder->record().ts1_source, 255u);
  EXPECT_EQ(context.Board.TunerType, 26u);
  EXPECT_EQ(context.Analog.VideoDecoder->Standard(), 0x40000u);
}

TEST_F(StartSequenceTest, ValueLongerThanFourBytesIsIgnored) {
  Board& board = AddBoard();
  SetProfileData(board, "BoardType", RegType::kBinary, {3, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_EQ(Context(board).Board.BoardType, 13);
}

TEST_F(StartSequenceTest, FrontEndWithoutAudioPinsWinsOverDisabledAudioOut) {
  sim::BoardDescription description = sim::DefaultBoard();
  description.identity.product_id = 0x2DB0;  // analog front end 4
  Board& board = AddBoard(description);
  SetProfileValue(board, "DisableAudioOutPin", 1);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_EQ(Context(board).Board.VbiDataRangePin, 2u);
  EXPECT_EQ(Context(board).Board.VideoDataRangePin, 1u);
}

struct SpeedCase {
  const char* name;
  bool revision0;
  std::uint32_t profile_speed;
  std::uint8_t applied;
};

const SpeedCase kSpeedCases[] = {
    {"Revision0Speed3BecomesZero", true, 3, 0},
    {"Revision0Speed2", true, 2, 2},
    {"LaterRevisionSpeed3", false, 3, 3},
    {"OnlyTheLowByteCounts", false, 0x102, 2},
};

class I2cSpeedTest : public DriverTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(I2cSpeedTest, GoesToTheChannelAndTheContext) {
  const SpeedCase& test = GetParam();
  Board& board = AddBoard(test.revision0 ? Revision0Board() : sim::DefaultBoard());
  SetProfileValue(board, "I2CSpeed", test.profile_speed);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_EQ(Context(board).Board.I2cSpeed, test.applied);
  EXPECT_EQ(Context(board).Usb.ControlChannel->I2cSpeed(), test.applied);
}

INSTANTIATE_TEST_SUITE_P(Speeds, I2cSpeedTest, ::testing::ValuesIn(kSpeedCases), CaseName());

struct PortCase {
  const char* name;
  const char* value_name;  // nullptr: no profile value
  std::uint32_t value;
  std::uint32_t tuner_port;
  std::uint32_t demod_port;
};

const PortCase kPortCases[] = {
    {"Defaults", nullptr, 0, 2, 1},
    {"TunerMaster3", "TunerI2CMaster", 3, 1, 1},
    {"TunerMaster1", "TunerI2CMaster", 1, 2, 1},
    {"TunerMaster2", "TunerI2CMaster", 2, 2, 1},
    {"DemodMaster2", "DemodI2CMaster", 2, 2, 2},
    {"DemodMaster1", "DemodI2CMaster", 1, 2, 1},
    {"DemodMaster3", "DemodI2CMaster", 3, 2, 1},
};

class I2cPortChoiceTest : public DriverTest, public ::testing::WithParamInterface<PortCase> {
 protected:
  // The port a write through the device goes out on, from the request it makes.
  static std::string PortOf(const Board& board, I2cDevice& device) {
    board.bridge->trace().Clear();
    const std::uint8_t message[] = {0x00, 0x01};
    device.Write(0x62, sizeof message, message);
    const Lines i2c = board.bridge->trace().LinesStartingWith("i2c.w");
    return i2c.empty() ? "none" : i2c.front().substr(0, std::string("i2c.w port=N").size());
  }
};

TEST_P(I2cPortChoiceTest, ChipsSitWhereTheProfileSays) {
  const PortCase& test = GetParam();
  Board& board = AddBoard();
  if (test.value_name != nullptr) SetProfileValue(board, test.value_name, test.value);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  DeviceContext& context = Context(board);
  const auto chunk = [](std::uint32_t port) { return port == 1 ? 16u : 4u; };
  EXPECT_EQ(PortOf(board, *context.I2c.TunerI2cDevice),
            "i2c.w port=" + std::to_string(test.tuner_port));
  EXPECT_EQ(context.I2c.TunerI2cDevice->chunk_size(), chunk(test.tuner_port));
  EXPECT_EQ(PortOf(board, *context.I2c.DemodI2cDevice),
            "i2c.w port=" + std::to_string(test.demod_port));
  EXPECT_EQ(context.I2c.DemodI2cDevice->chunk_size(), chunk(test.demod_port));
}

INSTANTIATE_TEST_SUITE_P(Masters, I2cPortChoiceTest, ::testing::ValuesIn(kPortCases), CaseName());

TEST_F(StartSequenceTest, InitialGpioLevelsDriveMaskedPinsLowUpToTheBusPins) {
  Board& board = AddBoard();
  SetProfileValue(board, "XC_GPIO_I2C_SCL", 4);
  SetProfileValue(board, "XC_GPIO_I2C_SDA", 5);
  // Pins 1 and 3 start low; pin 6 lies beyond the bus pins and is left alone.
  SetProfileValue(board, "gpio_pin_status_mask", ~std::uint32_t{0x4A});
  // The hardware encoder would drive pins of its own.
  SetProfileValue(board, "Enable_SW_Encoder", 1);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  const Lines expected = {
      // Each pin is an input first: direction, then level.
      "gpio.w dir=0x00000002 val=0x00000000",
      "gpio.w dir=0x00000002 val=0x00000000",
      "gpio.w dir=0x0000000A val=0x00000000",
      "gpio.w dir=0x0000000A val=0x00000000",
  };
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("gpio."), expected);
  EXPECT_EQ(Context(board).Board.GpioPinStatusMask, ~std::uint32_t{0x4A});
}

TEST_F(StartSequenceTest, InitialGpioLevelsStopAtPinZeroWithoutBusPins) {
  Board& board = AddBoard();
  SetProfileValue(board, "gpio_pin_status_mask", 0);
  SetProfileValue(board, "Enable_SW_Encoder", 1);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_TRUE(board.bridge->trace().LinesStartingWith("gpio.").empty());
}

TEST_F(StartSequenceTest, TunerResetBoardsMakeTheirSwitchPinsOutputs) {
  Board& board = AddBoard();
  // Without a tuner counted, no tuner drives pins of its own.
  SetProfileValue(board, "NoOfTuners", 0);
  SetProfileValue(board, "BoardType", 6);
  SetProfileValue(board, "if_select_gpio_bit", 7);
  SetProfileValue(board, "tuner_i2c_enable_gpio_bit", 8);
  SetProfileValue(board, "tuner_reset_gpio_bit", 5);
  SetProfileValue(board, "tuner_sif_fm_gpio_bit", 6);
  // Pin 8 is the hold line of a hardware encoder: this board has none.
  SetProfileValue(board, "Enable_SW_Encoder", 1);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  const Lines expected = {
      "gpio.w dir=0x00000080 val=0x00000000",  // IF select
      "gpio.w dir=0x00000180 val=0x00000000",  // tuner I2C enable
      "gpio.w dir=0x000001A0 val=0x00000000",  // tuner reset
      "gpio.w dir=0x000001E0 val=0x00000000",  // FM sound IF
  };
  EXPECT_EQ(board.bridge->trace().LinesStartingWith("gpio."), expected);
  const DeviceContext& context = Context(board);
  ASSERT_NE(context.TunerResetPins, nullptr);
  EXPECT_EQ(context.TunerResetPins->ResetPin(), 5);
  EXPECT_EQ(context.TunerResetPins->FmSoundIfPin(), 6);
  EXPECT_EQ(&context.TunerResetPins->pins(), context.I2c.GpioPins.get());
}

TEST_F(StartSequenceTest, ControlPinMaskComplementIsOredIntoTheCore) {
  Board& board = AddBoard();
  SetProfileValue(board, "ctrl_pin_status_mask", 0xFFFFFF0F);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  const Lines expected = {"i2c.r port=0 addr=0x44 sub=[20 01] len=4 -> [00 00 00 00]",
                          "i2c.w port=0 addr=0x44 sub=[20 01] [F0 00 00 00]"};
  EXPECT_TRUE(ContainsRun(Requests(board), expected)) << board.bridge->trace().Text();
}

// A board whose front end stops answering at one register. The PLL's divider, enable and run
// writes go unchecked; the lock check, the reset pulse and the channel set-up fail the start.
struct FrontEndFaultCase {
  const char* name;
  std::uint16_t front_end_register;
  NTSTATUS status;
};

const FrontEndFaultCase kFrontEndFaultCases[] = {
    {"DividerWriteIsNotChecked", 0x01, STATUS_SUCCESS},
    {"RunWriteIsNotChecked", 0x0A, STATUS_SUCCESS},
    {"LockCheckFails", 0x08, STATUS_UNSUCCESSFUL},
    {"ResetPulseFails", 0x02, STATUS_UNSUCCESSFUL},
    {"ChannelSetUpFails", 0x0B, STATUS_UNSUCCESSFUL},
};

class FrontEndFaultTest : public DriverTest,
                          public ::testing::WithParamInterface<FrontEndFaultCase> {};

TEST_P(FrontEndFaultTest, FailuresOfThePllAndChannelSetUpFailTheStart) {
  const FrontEndFaultCase& test = GetParam();
  Board& board = AddBoard();
  constexpr std::uint8_t kPort0Write = 0;
  const std::uint16_t address = test.front_end_register;
  board.bridge->faults().Stall(
      [=](const sim::RequestInfo& info) {
        return info.kind == sim::RequestKind::kVendor && info.request == kPort0Write &&
               (info.value >> 9) == AfeRegisters::kI2cAddress && info.index == address;
      },
      sim::FaultPlan::kForever);
  const NTSTATUS status = Plug(board);
  EXPECT_EQ(status, test.status) << NtStatusName(status);
  if (NT_SUCCESS(test.status)) {
    EXPECT_NE(Context(board).Analog.VideoDecoder, nullptr);
    return;
  }
  EXPECT_EQ(system_.FindDevice(board.id), nullptr);
  EXPECT_EQ(Pool::Outstanding(), 0u);
  // Nothing after the front end: neither the I2S block nor the video decoder.
  EXPECT_TRUE(board.bridge->trace().LinesStartingWith("i2c.r port=0 addr=0x4C").empty());
}

INSTANTIATE_TEST_SUITE_P(Registers, FrontEndFaultTest, ::testing::ValuesIn(kFrontEndFaultCases),
                         CaseName());

// What the video decoder is told of the board, seen in what it does: the input it starts on,
// and how it routes the tuner input.
struct DecoderBoardCase {
  const char* name;
  std::function<sim::BoardDescription()> description;
  const char* value_name;  // nullptr: no profile value
  std::uint32_t value;
  std::uint32_t input_type;
  std::uint32_t channels;
  std::uint32_t dif_standard;        // after selecting the tuner input
  std::uint32_t pin_control_low;     // bits 2..0 of 0x120 after selecting the tuner input
  std::uint32_t control_tuner_bits;  // bits 30..24 of 0x404 after selecting the tuner input
};

const DecoderBoardCase kDecoderBoardCases[] = {
    // The tuner's IF through the IF demodulator; later bridge revisions set the pin control.
    {"Default", sim::DefaultBoard, nullptr, 0, VideoDecoder::kInputTuner, 1,
     VideoDecoder::kStandardNtscM, 7, 0},
    // Analog front end 4 has no tuner: the decoder starts on composite video.
    {"CaptureOnlyFrontEnd",
     [] {
       sim::BoardDescription description = sim::DefaultBoard();
       description.identity.product_id = 0x2DB0;
       return description;
     },
     nullptr, 0, VideoDecoder::kInputComposite, 2, VideoDecoder::kStandardNtscM, 7, 0},
    {"Revision0", Revision0Board, nullptr, 0, VideoDecoder::kInputTuner, 1,
     VideoDecoder::kStandardNtscM, 0, 0},
    // Board type 6 has a tuner with baseband video: the IF demodulator is switched off.
    {"BasebandTunerBoard", sim::DefaultBoard, "BoardType", 6, VideoDecoder::kInputTuner, 1,
     DifDemodulator::kNoStandard, 0, 0},
    {"TunerType40", sim::DefaultBoard, "TunerType", 40, VideoDecoder::kInputTuner, 1,
     VideoDecoder::kStandardNtscM, 7, 1},
};

class DecoderBoardTest : public DriverTest,
                         public ::testing::WithParamInterface<DecoderBoardCase> {};

TEST_P(DecoderBoardTest, DecoderWorksForTheBoard) {
  const DecoderBoardCase& test = GetParam();
  Board& board = AddBoard(test.description());
  if (test.value_name != nullptr) SetProfileValue(board, test.value_name, test.value);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  DeviceContext& context = Context(board);
  ASSERT_NE(context.Analog.VideoDecoder, nullptr);
  EXPECT_EQ(context.Analog.VideoDecoder->InputType(), test.input_type);
  EXPECT_EQ(context.Analog.VideoDecoder->Channels(), test.channels);

  context.Analog.VideoDecoder->SelectInput(VideoDecoder::kInputTuner, 1);
  const sim::RegisterFile& core = board.bridge->blocks().av_core();
  EXPECT_EQ(context.Analog.DifDemodulator->Standard(), test.dif_standard);
  EXPECT_EQ(core.Peek(0x120) & 7, test.pin_control_low);
  EXPECT_EQ((core.Peek(0x404) >> 24) & 0x7F, test.control_tuner_bits);
}

INSTANTIATE_TEST_SUITE_P(Boards, DecoderBoardTest, ::testing::ValuesIn(kDecoderBoardCases),
                         CaseName());

// The shipped boards start their video decoder on the standard of their profile, and its tuner
// input runs through the IF demodulator set up for it.
struct ShippedBoardCase {
  const char* name;
  const char* board;
  std::uint32_t standard;
  std::uint32_t format_type;
  std::uint32_t dif_control;  // core register 0x33C
};

const ShippedBoardCase kShippedBoardCases[] = {
    {"AtscHybridNtscM", "atsc-hybrid", VideoDecoder::kStandardNtscM, VideoDecoder::kFormat525Line,
     0x0A003F10},
    {"DvbHybridPalBG", "dvb-hybrid", 0x10, VideoDecoder::kFormatPal, 0x0A013F11},
};

class ShippedBoardStandardTest : public DriverTest,
                                 public ::testing::WithParamInterface<ShippedBoardCase> {};

TEST_P(ShippedBoardStandardTest, DecoderStartsOnTheProfilesStandard) {
  const ShippedBoardCase& test = GetParam();
  std::string error;
  const std::optional<sim::BoardFile> file = sim::BoardFile::Find(test.board, &error);
  ASSERT_TRUE(file) << error;
  Board& board = AddBoard(file->board);
  ASSERT_EQ(file->ImportProfile(Registry::System(), board.driver_key, &error), STATUS_SUCCESS)
      << error;
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  DeviceContext& context = Context(board);
  VideoDecoder& decoder = *context.Analog.VideoDecoder;
  EXPECT_EQ(decoder.Standard(), test.standard);
  EXPECT_EQ(VideoDecoder::FormatTypeForStandard(decoder.Standard()), test.format_type);

  decoder.SelectInput(VideoDecoder::kInputTuner, 1);
  EXPECT_EQ(context.Analog.DifDemodulator->Standard(), test.standard);
  EXPECT_EQ(board.bridge->blocks().av_core().Peek(0x33C), test.dif_control);
}

INSTANTIATE_TEST_SUITE_P(Boards, ShippedBoardStandardTest, ::testing::ValuesIn(kShippedBoardCases),
                         CaseName());

}  // namespace
}  // namespace tvb::testing

namespace tvb::testing {
namespace {

struct TunerFilterCase {
  const char* name;
  std::optional<std::uint32_t> tuners;  // "NoOfTuners"; absent counts as one
  bool tuner_filters;
};

class TunerFilterTest : public DriverTest, public ::testing::WithParamInterface<TunerFilterCase> {};

// The TV tuner and TV audio filters, and the tuning control behind them, exist only with a
// tuner counted; the TV tuner publishes its video and audio outputs by medium.
TEST_P(TunerFilterTest, FollowTheNumberOfTuners) {
  const TunerFilterCase& c = GetParam();
  Board& board = AddBoard();
  if (c.tuners) SetProfileValue(board, "NoOfTuners", *c.tuners);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_EQ(Context(board).AnalogTuning != nullptr, c.tuner_filters);
  const std::vector<ks::DeviceInterfaceInfo> tuner =
      client_.EnumerateInterfaces(ks::KSCATEGORY_TVTUNER);
  const std::vector<ks::DeviceInterfaceInfo> audio =
      client_.EnumerateInterfaces(ks::KSCATEGORY_TVAUDIO);
  ASSERT_EQ(tuner.size(), c.tuner_filters ? 1u : 0u);
  ASSERT_EQ(audio.size(), c.tuner_filters ? 1u : 0u);
  if (!c.tuner_filters) return;
  const std::vector<ks::RegisteredPin> tuner_pins = {
      {ks::DataFlow::kOut, {ks::Medium{kTunerVideoMediumSet, 1, 0}}, ks::GUID_NULL},
      {ks::DataFlow::kOut, {ks::Medium{kTunerAudioMediumSet, 1, 0}}, ks::GUID_NULL},
  };
  EXPECT_EQ(tuner[0].filter_data, tuner_pins);
  const std::vector<ks::RegisteredPin> audio_pins = {
      {ks::DataFlow::kIn, {ks::Medium{kTunerAudioMediumSet, 1, 0}}, ks::GUID_NULL},
      {ks::DataFlow::kOut, {ks::Medium{kTvAudioMediumSet, 1, 0}}, ks::GUID_NULL},
  };
  EXPECT_EQ(audio[0].filter_data, audio_pins);
}

INSTANTIATE_TEST_SUITE_P(Counts, TunerFilterTest,
                         ::testing::Values(TunerFilterCase{"Absent", std::nullopt, true},
                                           TunerFilterCase{"One", 1, true},
                                           TunerFilterCase{"None", 0, false}),
                         CaseName());

}  // namespace
}  // namespace tvb::testing
