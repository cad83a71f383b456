// The settings as the encoder's firmware receives them: every command of the settings in its
// order with its argument encoding, the aspect code by stream type and size, the filter
// record's layout, and sequences that end at the first command the firmware leaves
// unanswered.
#include "encoder/encoder_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/mpeg_transport_coder.h"
#include "tests/encoder/command_list.h"
#include "tests/encoder/encoder_rig.h"
#include "tests/support/case_name.h"

namespace tvb {
namespace {

using testing::Cmd;
using testing::Command;
using testing::Commands;

// Each test starts from a rig whose simulated chip runs the built firmware and whose host has
// found the mailbox, so commands sent in the test body are answered and logged by chip_.
class EncoderCommandsTest : public testing::EncoderRig {
 protected:
  void SetUp() override {
    EncoderRig::SetUp();
    LoadBuiltFirmware();
    host_->DiscoverMailbox();
  }
  // Runs the whole settings sequence under the host mutex and returns its status; it takes the
  // lock itself, so CodingSettingsTest calls it before taking its own guard.
  NTSTATUS Apply(const EncoderSettings& settings) {
    std::lock_guard guard(host_->mutex());
    return EncoderCommands(*host_).ApplySettings(settings);
  }
};

// change edits a default-constructed EncoderSettings; expected_changes names only the positions
// that differ from testing::DefaultSettings(), so every other command and the list's length must
// match the defaults exactly.
struct SettingsCase {
  const char* name;
  std::function<void(EncoderSettings&)> change;
  // Replaces the defaults' commands at these positions.
  std::vector<std::pair<std::size_t, Command>> expected_changes;
};

class SettingsCommandsTest : public EncoderCommandsTest,
                             public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsCommandsTest, EveryCommandInItsOrderWithItsEncoding) {
  const SettingsCase& c = GetParam();
  EncoderSettings settings;
  c.change(settings);
  Commands expected = testing::DefaultSettings();
  // Each index must lie inside the defaults' list; the assignment replaces a command in place, so
  // a case can neither add nor drop commands.
  for (const auto& [index, command] : c.expected_changes) expected[index] = command;
  EXPECT_EQ(Apply(settings), STATUS_SUCCESS);
  EXPECT_EQ(chip_.Commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsCommandsTest,
    ::testing::Values(
        SettingsCase{"Defaults", [](EncoderSettings&) {}, {}},
        // Variable rate: the last bit-rate argument marks it; the peak in 400 bit/s units,
        // rounded down.
        SettingsCase{"VariableRateWithPeak",
                     [](EncoderSettings& s) {
                       // Peak 6000399 / 400 is 15000 remainder 399, so 0x95's third argument is
                       // 15000; the average goes unchanged, and RateControl 0 makes the last
                       // argument 1.
                       s.RateControl = 0;
                       s.AverageBitRate = 4000000;
                       s.PeakBitRate = 6000399;
                     },
                     {{2, Cmd(0x95, {0, 4000000, 15000, 0, 1})}}},
        SettingsCase{"GopAndFlagsAsOneOrZero",
                     [](EncoderSettings& s) {
                       // ClosedGop 7 and FlagB1 0x80 both arrive as 1 in commands 0xC5 and 0xB1,
                       // while GopSize and GopAnchorDistance share command 0x97 at position 0.
                       s.GopSize = 12;
                       s.GopAnchorDistance = 1;
                       s.ClosedGop = 7;
                       s.FlagB1 = 0x80;
                     },
                     {{0, Cmd(0x97, {12, 1})}, {1, Cmd(0xC5, {1})}, {3, Cmd(0xB1, {1})}}},
        SettingsCase{"AudioAndRate",
                     [](EncoderSettings& s) {
                       // AudioProperties passes through whole as 0xBD's argument; size index 4 is
                       // sent height first, {576, 720}, and the rate code goes alone in 0x8F.
                       s.AudioProperties = 0x40A2;
                       s.FrameRateCode = 1;
                       s.FrameSizeIndex = 4;
                     },
                     {{4, Cmd(0xBD, {0x40A2})}, {7, Cmd(0x91, {576, 720})}, {8, Cmd(0x8F, {1})}}},
        // The aspect code follows the size only for the small-picture stream types.
        SettingsCase{"StreamType14At352x240",
                     [](EncoderSettings& s) { s.FrameSizeIndex = 8; },
                     {{6, Cmd(0x99, {2})}, {7, Cmd(0x91, {240, 352})}}},
        SettingsCase{"StreamType2At352x240",
                     [](EncoderSettings& s) {
                       // Type 2 at index 8 sends aspect 12, where the default type at the same
                       // size sends 2 and type 11 at index 9 sends 8; the type itself appears at
                       // position 5 in 0xB9.
                       s.StreamType = 2;
                       s.FrameSizeIndex = 8;
                     },
                     {{5, Cmd(0xB9, {2})}, {6, Cmd(0x99, {12})}, {7, Cmd(0x91, {240, 352})}}},
        SettingsCase{"StreamType11At352x288",
                     [](EncoderSettings& s) {
                       s.StreamType = 11;
                       s.FrameSizeIndex = 9;
                     },
                     {{5, Cmd(0xB9, {11})}, {6, Cmd(0x99, {8})}, {7, Cmd(0x91, {288, 352})}}},
        SettingsCase{"StreamType2AtFullSizeKeepsTheStandardCode",
                     [](EncoderSettings& s) { s.StreamType = 2; },
                     {{5, Cmd(0xB9, {2})}}},
        // An index outside the table codes 720 x 480.
        SettingsCase{"UnknownSizeIndex", [](EncoderSettings& s) { s.FrameSizeIndex = 40; }, {}},
        // Flag A clear sets 2, flag B set clears 1; the levels and parameters in their
        // argument places.
        SettingsCase{"Filters",
                     [](EncoderSettings& s) {
                       // FlagA 0 and FlagB 1 give mode bits 2 as 0x9B's first argument, with Mode
                       // second; levels go A to D in 0x9F and parameters A then B in 0x9D.
                       s.Filters.Mode = 3;
                       s.Filters.FlagA = 0;
                       s.Filters.FlagB = 1;
                       s.Filters.ParameterA = 5;
                       s.Filters.ParameterB = 6;
                       s.Filters.LevelA = 10;
                       s.Filters.LevelB = 11;
                       s.Filters.LevelC = 12;
                       s.Filters.LevelD = 13;
                     },
                     {{10, Cmd(0x9B, {2, 3})},
                      {11, Cmd(0x9F, {10, 11, 12, 13})},
                      {12, Cmd(0x9D, {5, 6})}}}),
    testing::CaseName());

// ignored is the code of the command the chip leaves unanswered, fails whether ApplySettings must
// then report STATUS_UNSUCCESSFUL, and answered how many commands reach the chip's log.
struct UnansweredCase {
  const char* name;
  std::uint32_t ignored;
  bool fails;
  std::size_t answered;  // commands the firmware took
};

class UnansweredCommandTest : public EncoderCommandsTest,
                              public ::testing::WithParamInterface<UnansweredCase> {};

// A command the firmware leaves unanswered ends the sequence, except the aspect code, whose
// answer does not matter.
TEST_P(UnansweredCommandTest, EndsTheSequenceThere) {
  const UnansweredCase& c = GetParam();
  // The expected log is the defaults without the ignored code, cut to answered: ignoring 0x95 at
  // position 2 leaves only the two commands before it, while ignoring 0x99 keeps all 12 others and
  // still succeeds; the ignored command is not in the log.
  chip_.SetIgnoredCommand(c.ignored);
  const NTSTATUS status = Apply(EncoderSettings{});
  EXPECT_EQ(status, c.fails ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS);
  Commands expected = testing::DefaultSettings();
  expected.erase(std::remove_if(expected.begin(), expected.end(),
                                [&](const Command& command) { return command.code == c.ignored; }),
                 expected.end());
  expected.resize(c.answered);
  EXPECT_EQ(chip_.Commands(), expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, UnansweredCommandTest,
                         ::testing::Values(UnansweredCase{"Gop", 0x97, true, 0},
                                           UnansweredCase{"BitRate", 0x95, true, 2},
                                           UnansweredCase{"Aspect", 0x99, false, 12},
                                           UnansweredCase{"FrameSize", 0x91, true, 7},
                                           UnansweredCase{"FilterType", 0xA1, true, 9},
                                           UnansweredCase{"FilterLevels", 0x9F, true, 11}),
                         testing::CaseName());

// coded is the sim::EncodingSettings the virtual encoder must report from capturing() between the
// start and stop commands.
struct CodingCase {
  const char* name;
  std::function<void(EncoderSettings&)> change;
  sim::EncodingSettings coded;
};

class CodingSettingsTest : public EncoderCommandsTest,
                           public ::testing::WithParamInterface<CodingCase> {};

// The virtual encoder codes with what the commands told it, from its start command to its stop.
TEST_P(CodingSettingsTest, TheStartCodesWithTheCommandedSettings) {
  EncoderSettings settings;
  GetParam().change(settings);
  ASSERT_EQ(Apply(settings), STATUS_SUCCESS);
  // ApplySettings alone starts no coding; capturing() holds nothing until the start command.
  EXPECT_FALSE(chip_.capturing());
  // Apply has already released the host mutex, so this guard covers only the direct Send calls.
  std::lock_guard guard(host_->mutex());
  EncoderCommands commands(*host_);
  ASSERT_EQ(commands.Send(EncoderCommands::kStartCapture, {0}), STATUS_SUCCESS);
  // The settings reported at start must equal coded field by field; after the stop command
  // capturing() is empty again.
  EXPECT_EQ(chip_.capturing(), GetParam().coded);
  ASSERT_EQ(commands.Send(EncoderCommands::kStopCapture, {1, 0, 0}), STATUS_SUCCESS);
  EXPECT_FALSE(chip_.capturing());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CodingSettingsTest,
    ::testing::Values(CodingCase{"Defaults", [](EncoderSettings&) {}, sim::EncodingSettings{}},
                      CodingCase{"VariableSmall625",
                                 [](EncoderSettings& s) {
                                   // Variable rate at 3 and 4 Mbit/s, a 12-frame closed GOP, size
                                   // index 9 and rate code 1 come out as 352 x 288 with 625 lines,
                                   // constant_rate false and the same two rates.
                                   s.RateControl = 0;
                                   s.AverageBitRate = 3000000;
                                   s.PeakBitRate = 4000000;
                                   s.GopSize = 12;
                                   s.GopAnchorDistance = 1;
                                   s.ClosedGop = 1;
                                   s.FrameSizeIndex = 9;
                                   s.FrameRateCode = 1;
                                   // Bit rate index 10 (192 kbit/s), mono.
                                   s.AudioProperties = 0x3A9;
                                 },
                                 sim::EncodingSettings{.width = 352,
                                                       .height = 288,
                                                       .lines625 = true,
                                                       .constant_rate = false,
                                                       .bit_rate = 3000000,
                                                       .peak_bit_rate = 4000000,
                                                       .gop_size = 12,
                                                       .anchor_distance = 1,
                                                       .closed_gop = true,
                                                       .audio_bit_rate = 192000,
                                                       .audio_channels = 1}}),
    testing::CaseName());

// The record applications read and write: little-endian at its offsets, the spare word kept.
TEST(EncoderFiltersTest, RecordLayoutRoundTrips) {
  // Layout by offset: 0-3 Mode, 4 FlagA, 5 FlagB, 6-7 ParameterB, 8-9 ParameterA, 10-11 LevelB,
  // 12-13 LevelA, 14-15 LevelD, 16-17 LevelC, 18-19 spare; each B field comes before its A. Bytes
  // 8-9, 0x02 0x01, thus read as ParameterA 0x102.
  const std::array<std::uint8_t, 20> bytes = {0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x08,
                                              0x00, 0x02, 0x01, 0xFF, 0x00, 0x03, 0x00,
                                              0xFE, 0x00, 0x04, 0x00, 0xAA, 0xBB};
  const EncoderFilters filters = EncoderFilters::FromBytes(bytes);
  EXPECT_EQ(filters.Mode, 0x12345678u);
  EXPECT_EQ(filters.FlagA, 0);
  EXPECT_EQ(filters.FlagB, 1);
  EXPECT_EQ(filters.ParameterB, 8);
  EXPECT_EQ(filters.ParameterA, 0x102);
  EXPECT_EQ(filters.LevelB, 0xFF);
  EXPECT_EQ(filters.LevelA, 3);
  EXPECT_EQ(filters.LevelD, 0xFE);
  EXPECT_EQ(filters.LevelC, 4);
  // The same flags as the Filters settings case, FlagA 0 and FlagB 1, so the same mode bits, 2.
  EXPECT_EQ(filters.ModeBits(), 2u);
  std::array<std::uint8_t, 20> back{};
  // ToBytes writes the spare bytes 0xAA 0xBB back too, so the round trip matches all 20 bytes.
  filters.ToBytes(back);
  EXPECT_EQ(back, bytes);

  std::array<std::uint8_t, 20> defaults{};
  // A default record has FlagA 1, ParameterB 8, and LevelB and LevelD 0xFF, with every other byte
  // 0.
  EncoderFilters{}.ToBytes(defaults);
  EXPECT_EQ(defaults, (std::array<std::uint8_t, 20>{0,    0, 0, 0, 1,    0, 8, 0, 0, 0,
                                                    0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}));
}

// The cases show PeakFor giving 3/2 of averages up to 6,000,000 and 11/10 above, rounded down:
// 6000001 x 11 / 10 = 6600001.1 gives 6600001. The top case checks the result stays 0xFFFFFFFF
// instead of wrapping past 32 bits.
TEST(EncoderSettingsTest, PeakRuleAndFrameSizes) {
  struct Case {
    std::uint32_t average;
    std::uint32_t peak;
  };
  for (const Case c : {Case{1000000, 1500000}, Case{6000000, 9000000}, Case{6000001, 6600001},
                       Case{8000000, 8800000}, Case{15000000, 16500000},
                       // No wrap for an average no property lets in.
                       Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
    EXPECT_EQ(EncoderSettings::PeakFor(c.average), c.peak) << c.average;
  }
  // Index 7 and 352 x 576 map to each other in both directions.
  EXPECT_EQ(EncoderSettings::IndexFromFrameSize(352, 576), 7u);
  EXPECT_EQ(EncoderSettings::FrameSizeFromIndex(7), (FrameSize{352, 576}));
}

}  // namespace
}  // namespace tvb
