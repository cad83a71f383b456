// The video decoder's input selection, format types for the video standards, the
// re-initialization after power-up, and its control bits, on the virtual bridge.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tests/decoders/video_decoder_fixture.h"

namespace tvb {
namespace {

using sim::AnalogConnector;
using sim::AnalogStandard;
using sim::ColourSystem;
using testing::Lines;

// Fixture that adds a way to reset the input-routing registers to zero, so that each table row in
// the input tests reads as a change from a known baseline.
class VideoDecoderInputTest : public testing::VideoDecoderRig {
 protected:
  // The registers an input selection programs, cleared as after a reset of the bridge.
  void ClearRouting() {
    // These are the six core registers whose results the input cases check. Zeroing them is what
    // makes the "from 0" notes in InputCase hold, except 0x120, which the test then sets to 0x10.
    constexpr std::uint16_t kRouting[] = {0x104, 0x120, 0x134, 0x400, 0x404, 0x488};
    for (const std::uint16_t address : kRouting) core().Poke(address, 0);
  }
};

// Maps a standard bitmask to a decoder format type. NTSC-M, PAL-M and 0x2 give 1 (525 lines), PAL
// variants 0, SECAM variants 2, PAL-N 4 and PAL-Nc 5. A zero mask falls back to 0. Mixed masks
// show precedence: 0x201 stays 1, but 0x410 gives 0 even though 0x400 alone gives 4.
TEST(FormatTypeForStandardTest, LineCountAndColourFamily) {
  struct Case {
    std::uint32_t standard;
    std::uint32_t format_type;
  };
  const Case cases[] = {
      {0x1, 1},   {0x2, 1},      {0x200, 1},  {0x10, 0},    {0x20, 0},
      {0x40, 0},  {0x100, 0},    {0x1000, 2}, {0x40000, 2}, {0x80000, 2},
      {0x400, 4}, {0x100000, 5}, {0x0, 0},    {0x201, 1},   {0x410, 0},
  };
  // Streaming the standard in hex makes a failing row name its bitmask.
  for (const Case& c : cases) {
    EXPECT_EQ(VideoDecoder::FormatTypeForStandard(c.standard), c.format_type)
        << std::hex << c.standard;
  }
}

// Clearing the trace after construction leaves only what SelectInput sends. Channel word 2 becomes
// front-end source 0x10 in register 0x28 after the 5 ms PLL wait. Later, 0x474 and 0x470 receive
// the 525-line timing for the default NTSC-M standard: 0x18 is 24 and 0x79 is 121.
TEST_F(VideoDecoderInputTest, CompositeInputSequence) {
  VideoDecoder& decoder = MakeDecoder();
  bridge_.trace().Clear();
  decoder.SelectInput(VideoDecoder::kInputComposite, 2);
  EXPECT_EQ(DecoderWrites(true), (Lines{
                                     "sleep 5ms",  // the front end restarts its PLL
                                     "afe.w 0x028 = 0x10",
                                     "core.w 0x104 = 0x01000010",
                                     "core.w 0x404 = 0x00000080",
                                     "core.w 0x404 = 0x00000082",
                                     "core.w 0x488 = 0x58000000",
                                     "core.w 0x400 = 0x00000020",
                                     "core.w 0x400 = 0x00000020",
                                     "core.w 0x404 = 0x0000008A",
                                     "core.w 0x404 = 0x0008008A",
                                     "sleep 100ms",
                                     "core.w 0x490 = 0xCD3F0280",
                                     "core.w 0x474 = 0x00000018",
                                     "core.w 0x474 = 0x001E6018",
                                     "core.w 0x474 = 0x1E1E6018",
                                     "core.w 0x470 = 0x00000079",
                                 }));
  // A composite input leaves the IF demodulator without a standard, unlike the tuner input below.
  EXPECT_EQ(dif_->Standard(), DifDemodulator::kNoStandard);
  EXPECT_EQ(afe_->InputType(), VideoDecoder::kInputComposite);
  EXPECT_EQ(decoder.InputType(), VideoDecoder::kInputComposite);
  // The decoder keeps the channel word exactly as passed.
  EXPECT_EQ(decoder.Channels(), 2u);
  EXPECT_EQ(model().SelectedInput(), AnalogConnector::kComposite);
}

// The decoder is made with NTSC-M by default, so the tuner input lets the IF demodulator program
// its NTSC-M path first. Channel 3 selects front-end source 0x20. Register 0x488 is written with
// bit 28 set, then, after 15 ms, with it clear.
TEST_F(VideoDecoderInputTest, TunerInputSequence) {
  VideoDecoder& decoder = MakeDecoder();
  bridge_.trace().Clear();
  decoder.SelectInput(VideoDecoder::kInputTuner, 3);
  EXPECT_EQ(DecoderWrites(true), (Lines{
                                     "sleep 5ms",
                                     "afe.w 0x028 = 0x20",
                                     // The IF demodulator's NTSC-M set-up of the input path.
                                     "core.w 0x104 = 0x40000000",
                                     "core.w 0x104 = 0x40800000",
                                     "core.w 0x104 = 0x40858000",
                                     "core.w 0x104 = 0x40858200",
                                     "core.w 0x124 = 0x00000003",
                                     // The decoder's.
                                     "core.w 0x488 = 0x50200000",
                                     "sleep 15ms",
                                     "core.w 0x488 = 0x40200000",
                                     "core.w 0x120 = 0x00000007",
                                     "core.w 0x404 = 0x00000002",
                                     "core.w 0x400 = 0x00000020",
                                     "core.w 0x400 = 0x00000020",
                                     "core.w 0x104 = 0x40858380",
                                     "core.w 0x404 = 0x0000000A",
                                     "core.w 0x404 = 0x0008000A",
                                     "sleep 100ms",
                                     "core.w 0x490 = 0xCD3F0280",
                                     "core.w 0x474 = 0x00000018",
                                     "core.w 0x474 = 0x001E6018",
                                     "core.w 0x474 = 0x1E1E6018",
                                     "core.w 0x470 = 0x00000079",
                                 }));
  EXPECT_EQ(dif_->Standard(), 0x1u);
  // Bit 31 of 0x33C must be clear after a tuner selection.
  EXPECT_EQ(core().Peek(0x33C) >> 31, 0u);  // the IF demodulator runs
  EXPECT_EQ(model().SelectedInput(), AnalogConnector::kTuner);
}

// One board and input type with the register values SelectInput should leave. Each baseline noted
// beside a field is what the test pokes before the call.
struct InputCase {
  const char* name;
  std::uint16_t board_type;
  std::uint32_t tuner_type;
  std::uint16_t revision;
  std::uint32_t input_type;
  std::uint32_t routing;        // 0x104 from 0
  std::uint32_t input_mode;     // bits 10..9 of 0x400
  std::uint32_t control;        // 0x404 from 0
  std::uint32_t pin_control;    // 0x120 from 0x10
  std::uint32_t input_control;  // 0x134 from 0
  std::uint32_t dif_standard;
  std::uint32_t afe_mode;  // from 0
};

// Each row gets a fresh decoder and the same baseline. The IF tuner rows show the board
// dependence: revision 0x100 sets bits 0..2 of 0x120 (0x10 becomes 0x17), revision 0 leaves 0x10,
// and tuner type 40 also clears bit 4 (0x07) and sets bit 24 of 0x404.
TEST_F(VideoDecoderInputTest, WhatEachInputTypeProgrammes) {
  // Only the IF tuner rows expect a demodulator standard; every other input expects this one.
  constexpr std::uint32_t kOff = DifDemodulator::kNoStandard;
  const InputCase cases[] = {
      {"S-Video", 0, 0, 0x100, 0, 0x01001010, 1, 0x00000008, 0x10, 0, kOff, 1},
      {"composite", 0, 0, 0x100, 2, 0x01000010, 0, 0x0008008A, 0x10, 0, kOff, 0},
      {"composite 6", 0, 0, 0x100, 6, 0x01000010, 0, 0x0008008A, 0x10, 0, kOff, 0},
      {"component", 0, 0, 0x100, 7, 0x03800000, 3, 0x00000008, 0x10, 0xD, kOff, 0},
      {"baseband tuner", 3, 0, 0x100, 1, 0x01000010, 0, 0x0008000A, 0x10, 0, kOff, 0},
      {"baseband tuner", 6, 0, 0x100, 5, 0x01000010, 0, 0x0008000A, 0x10, 0, kOff, 0},
      {"baseband tuner", 7, 0, 0x100, 9, 0x01000010, 0, 0x0008000A, 0x10, 0, kOff, 0},
      {"IF tuner", 0, 0, 0x100, 1, 0x40858380, 0, 0x0008000A, 0x17, 0, 0x1, 0},
      {"IF tuner rev 0", 0, 0, 0x000, 1, 0x40858380, 0, 0x0008000A, 0x10, 0, 0x1, 0},
      {"IF tuner 40", 0, 40, 0x100, 1, 0x40858380, 0, 0x0108000A, 0x07, 0, 0x1, 0},
  };
  for (const InputCase& c : cases) {
    // MakeDecoder resets and re-creates the decoder, so no state from the previous row carries
    // over.
    VideoDecoder& decoder = MakeDecoder(BoardOf(c.board_type, c.tuner_type, 0, c.revision));
    // Front-end mode 0 as the baseline shows that only the S-Video row switches it to 1.
    afe_->SetMode(0);
    ClearRouting();
    core().Poke(0x120, 0x10);  // bit 4 shows where "TunerType" 40 clears it
    // Channel word 0 sends no front-end source writes, as the channel-source test shows, so only
    // routing is exercised here.
    decoder.SelectInput(c.input_type, 0);
    EXPECT_EQ(core().Peek(0x104), c.routing) << c.name;
    EXPECT_EQ(CoreField(0x400, 9, 10), c.input_mode) << c.name;
    EXPECT_EQ(core().Peek(0x404), c.control) << c.name;
    EXPECT_EQ(core().Peek(0x120), c.pin_control) << c.name;
    EXPECT_EQ(core().Peek(0x134), c.input_control) << c.name;
    EXPECT_EQ(dif_->Standard(), c.dif_standard) << c.name;
    EXPECT_EQ(afe_->Mode(), c.afe_mode) << c.name;
  }
}

// Each of the three low bytes of the channel word selects a source for one front-end register.
// Byte N goes to 0x28 + 0x20*N with the value (channel - 1) << 4. A zero byte writes nothing. For
// example, 0x030201 gives 0x28 = 0x00, 0x48 = 0x10 and 0x68 = 0x20.
TEST_F(VideoDecoderInputTest, ChannelSourcesOfTheFrontEnd) {
  struct Case {
    std::uint32_t channels;
    Lines writes;
  };
  // The last row shows byte 3 is ignored: 0x09000001 writes only register 0x28, from byte 0 = 1.
  const Case cases[] = {
      {0, {}},
      {2, {"afe.w 0x028 = 0x10"}},
      {0x101, {"afe.w 0x028 = 0x00", "afe.w 0x048 = 0x00"}},
      {0x030201, {"afe.w 0x028 = 0x00", "afe.w 0x048 = 0x10", "afe.w 0x068 = 0x20"}},
      {0x030000, {"afe.w 0x068 = 0x20"}},
      // Byte 3 names no channel.
      {0x09000001, {"afe.w 0x028 = 0x00"}},
  };
  // A single decoder serves every row, so a row must not rely on front-end writes left by the row
  // before; the trace is cleared for that reason.
  VideoDecoder& decoder = MakeDecoder();
  for (const Case& c : cases) {
    bridge_.trace().Clear();
    decoder.SelectInput(VideoDecoder::kInputComposite, c.channels);
    Lines writes;
    // DecoderWrites keeps only the front end's 0x028, 0x048 and 0x068 writes among afe lines, so
    // this filter yields just the source selects.
    for (const std::string& line : DecoderWrites()) {
      if (line.rfind("afe.", 0) == 0) writes.push_back(line);
    }
    EXPECT_EQ(writes, c.writes) << std::hex << c.channels;
  }
}

// Each connector carries a different standard before the decoder is built, so the model's reported
// signal shows which connector SelectInput actually switched to. The last row returns to composite
// to show a switch back is followed too.
TEST_F(VideoDecoderInputTest, TheVirtualDecoderSeesTheSignalOfTheSelectedConnector) {
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kPalBg);
  inputs().SetSignal(AnalogConnector::kSVideo, AnalogStandard::kNtscM);
  inputs().SetSignal(AnalogConnector::kTuner, AnalogStandard::kSecamL);
  VideoDecoder& decoder = MakeDecoder();
  struct Case {
    std::uint32_t input_type;
    std::uint32_t channels;
    AnalogConnector connector;
    AnalogStandard signal;
  };
  const Case cases[] = {
      {VideoDecoder::kInputComposite, 2, AnalogConnector::kComposite, AnalogStandard::kPalBg},
      {VideoDecoder::kInputSVideo, 0x101, AnalogConnector::kSVideo, AnalogStandard::kNtscM},
      {VideoDecoder::kInputTuner, 3, AnalogConnector::kTuner, AnalogStandard::kSecamL},
      {VideoDecoder::kInputComposite, 2, AnalogConnector::kComposite, AnalogStandard::kPalBg},
  };
  for (const Case& c : cases) {
    decoder.SelectInput(c.input_type, c.channels);
    EXPECT_EQ(model().SelectedInput(), c.connector) << c.input_type;
    EXPECT_EQ(model().InputSignal(), c.signal) << c.input_type;
  }
}

// After a composite input is selected, SetFormatType to SECAM pulses the resets, sets the picture
// bytes and the common registers, then re-runs the stored input (channel 2 again gives 0x28 =
// 0x10). Only after that does it write the SECAM-specific values. The re-run input now carries
// 625-line timing: 0x24 is 36 and 0x85 is 133, the values of the PAL-B row below.
TEST_F(VideoDecoderInputTest, SecamFormatSequence) {
  VideoDecoder& decoder = MakeDecoder();
  decoder.SelectInput(VideoDecoder::kInputComposite, 2);
  bridge_.trace().Clear();
  decoder.SetFormatType(VideoDecoder::kFormatSecam);
  EXPECT_EQ(DecoderWrites(true), (Lines{
                                     // Reset pulses and the picture bytes.
                                     "core.w 0x138 = 0x00000001",
                                     "core.w 0x138 = 0x00000000",
                                     "core.w 0x4A4 = 0x00008000",
                                     "core.w 0x4A4 = 0x00000000",
                                     "core.wb 0x414 = 0x00",
                                     "core.wb 0x420 = 0x80",
                                     "core.wb 0x421 = 0x80",
                                     "core.wb 0x415 = 0x80",
                                     // Common set-up.
                                     "core.w 0x498 = 0x00000802",
                                     "core.w 0x400 = 0x00000020",
                                     "core.w 0x400 = 0x00000020",
                                     "core.w 0x494 = 0x00001000",
                                     "core.w 0x420 = 0x00008080",
                                     "core.w 0x404 = 0x0008008A",
                                     "core.w 0x404 = 0x0008008A",
                                     // The input again, with the new format's timing.
                                     "sleep 5ms",
                                     "afe.w 0x028 = 0x10",
                                     "core.w 0x104 = 0x01000010",
                                     "core.w 0x404 = 0x0008008A",
                                     "core.w 0x404 = 0x0008008A",
                                     "core.w 0x488 = 0x58000000",
                                     "core.w 0x400 = 0x00000020",
                                     "core.w 0x400 = 0x00000020",
                                     "core.w 0x404 = 0x0008008A",
                                     "core.w 0x404 = 0x0008008A",
                                     "sleep 100ms",
                                     "core.w 0x490 = 0xCD3F0280",
                                     "core.w 0x474 = 0x1E1E6024",
                                     "core.w 0x470 = 0x00000085",
                                     "core.w 0x404 = 0x0008008A",
                                     // SECAM.
                                     "core.w 0x400 = 0x00000000",
                                     "core.w 0x400 = 0x0000000C",
                                     "core.w 0x400 = 0x0001180C",
                                     "core.w 0x488 = 0xE8200013",
                                     "core.w 0x400 = 0x0001182C",
                                     "core.w 0x478 = 0x00000000",
                                     "core.w 0x42C = 0x00000000",
                                     "sleep 100ms",
                                     "core.w 0x490 = 0xCD3F0280",
                                     "core.w 0x474 = 0x1E1E6024",
                                     "core.w 0x470 = 0x00000085",
                                 }));
  // The decoder remembers the format type it was last given.
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatSecam);
}

// The registers are poked to non-default values before each row, so every expected value shows
// what SetFormatType wrote. Examples: the comb-filter masks clear one, two or three top bits of
// 0x478, and 625-line formats leave just 36 in the cleared 0x474, while 525-line ones also fill
// its upper bytes.
TEST_F(VideoDecoderInputTest, FormatTypesForceTheDecodersFormat) {
  struct Case {
    const char* name;
    std::uint32_t standard;
    std::uint32_t format_type;
    std::uint32_t code;
    std::uint32_t comb_filter;  // 0x478 from all ones
    std::uint32_t chroma;       // 0x42C
    std::uint32_t vertical;     // 0x474 from 0
    std::uint32_t horizontal;   // bits 9..0 of 0x470
    std::uint16_t lines;        // as the virtual decoder runs
    ColourSystem colour;
  };
  const Case cases[] = {
      {"NTSC-M", 0x1, 1, 0x1, 0x7FFFFFFF, 0x66000000, 0x1E1E6018, 121, 525, ColourSystem::kNtsc},
      {"PAL-M", 0x200, 1, 0x5, 0x1FFFFFFF, 0x66000000, 0x1E1E6018, 121, 525, ColourSystem::kPalM},
      {"PAL-B", 0x10, 0, 0x4, 0x3FFFFFFF, 0, 36, 133, 625, ColourSystem::kPal},
      {"SECAM-L", 0x40000, 2, 0xC, 0x7FFFFFFF, 0, 36, 133, 625, ColourSystem::kSecam},
      {"PAL-N", 0x400, 4, 0x7, 0x3FFFFFFF, 0, 36, 133, 625, ColourSystem::kPalN},
      {"PAL-Nc", 0x100000, 5, 0x7, 0x3FFFFFFF, 0, 36, 133, 625, ColourSystem::kPalN},
  };
  // Selecting an input first matters because SetFormatType re-runs the stored input, as the SECAM
  // sequence shows.
  VideoDecoder& decoder = MakeDecoder();
  decoder.SelectInput(VideoDecoder::kInputComposite, 2);
  for (const Case& c : cases) {
    core().Poke(0x478, 0xFFFFFFFF);
    core().Poke(0x42C, 0x12345678);
    core().Poke(0x474, 0);
    core().Poke(0x470, 0);
    // The stored standard separates rows that share a format type. NTSC-M and PAL-M are both type
    // 1 but get codes 1 and 5.
    decoder.StoreStandard(c.standard);
    decoder.SetFormatType(c.format_type);
    EXPECT_EQ(decoder.FormatType(), c.format_type) << c.name;
    EXPECT_EQ(CoreField(0x400, 0, 3), c.code) << c.name;
    EXPECT_EQ(core().Peek(0x478), c.comb_filter) << c.name;
    EXPECT_EQ(core().Peek(0x42C), c.chroma) << c.name;
    EXPECT_EQ(core().Peek(0x474), c.vertical) << c.name;
    EXPECT_EQ(CoreField(0x470, 0, 9), c.horizontal) << c.name;
    // The virtual decoder follows the format from the register writes alone, so it confirms the
    // line count and colour system the code nibble selects.
    EXPECT_EQ(model().Format().lines, c.lines) << c.name;
    EXPECT_EQ(model().Format().colour, c.colour) << c.name;
  }
}

// The alternating bit patterns would expose any write to the two line-timing registers, so their
// survival shows format type 3 programs the code but not the timing.
TEST_F(VideoDecoderInputTest, FormatType3LeavesTheLineTimingAlone) {
  VideoDecoder& decoder = MakeDecoder();
  decoder.SelectInput(VideoDecoder::kInputComposite, 2);
  core().Poke(0x474, 0xAAAAAAAA);
  core().Poke(0x470, 0x55555555);
  decoder.SetFormatType(3);
  EXPECT_EQ(CoreField(0x400, 0, 3), 0x4u);  // the PAL registers
  EXPECT_EQ(core().Peek(0x474), 0xAAAAAAAAu);
  EXPECT_EQ(core().Peek(0x470), 0x55555555u);
}

// 0x47C starts as all ones. A 525-line format on board type 11 clears bits 25..28 (0xFFFFFFFF
// becomes 0xE1FFFFFF), while board type 12 leaves the register untouched.
TEST_F(VideoDecoderInputTest, EncoderBoardsSetTheOutputTimingOn525Lines) {
  for (const std::uint16_t board_type : {std::uint16_t{11}, std::uint16_t{12}}) {
    VideoDecoder& decoder = MakeDecoder(BoardOf(board_type));
    core().Poke(0x47C, 0xFFFFFFFF);
    decoder.SetFormatType(VideoDecoder::kFormat525Line);
    EXPECT_EQ(core().Peek(0x47C), board_type == 11 ? 0xE1FFFFFFu : 0xFFFFFFFFu) << board_type;
  }
}

// Every setting goes through the public setters first. The core registers up to 0x4A4 and the two
// front-end sources used by channel word 0x101 (0x28 and 0x48) are then zeroed. Reinitialize must
// restore all of it from the values the decoder stored.
TEST_F(VideoDecoderInputTest, ReinitializeProgramsEverythingFromTheStoredValues) {
  VideoDecoder& decoder = MakeDecoder();
  decoder.StoreStandard(0x10);
  decoder.SetFormatType(VideoDecoder::kFormatPal);
  decoder.SelectInput(VideoDecoder::kInputSVideo, 0x101);
  ASSERT_EQ(decoder.SetOutputSize(360, 288), STATUS_SUCCESS);
  ASSERT_TRUE(decoder.SetBrightness(10000));
  ASSERT_TRUE(decoder.SetContrast(0));
  ASSERT_TRUE(decoder.SetHue(0));
  ASSERT_TRUE(decoder.SetSaturation(7500));
  ASSERT_TRUE(decoder.SetSharpness(100));

  // The bridge lost its state.
  for (std::uint16_t address = 0x000; address <= 0x4A4; address += 4) core().Poke(address, 0);
  afe().Poke(0x28, 0);
  afe().Poke(0x48, 0);
  decoder.Reinitialize();

  // Reinitialize turns the status check on, and a successful StartDecoder turns it back off, as
  // the end of the test checks.
  EXPECT_TRUE(decoder.StatusCheckEnabled());
  // Code 4 comes from the stored standard 0x10, and input mode 1 from the S-Video selection.
  EXPECT_EQ(CoreField(0x400, 0, 3), 0x4u);
  EXPECT_EQ(CoreField(0x400, 9, 10), 1u);
  EXPECT_EQ(core().Peek(0x418), 0x100000u);
  EXPECT_EQ(core().Peek(0x41C), 0x1E00u);
  // Brightness 0x7F, contrast 0x00, sharpness 7 and bits 21..20 = 1; saturation both bytes
  // and bits 25..24 = 1; hue -128.
  EXPECT_EQ(core().Peek(0x414), 0x0017007Fu);
  EXPECT_EQ(core().Peek(0x420), 0x0180BFBFu);
  EXPECT_EQ(CoreField(0x478, 20, 23), 2u);
  EXPECT_EQ(model().SelectedInput(), AnalogConnector::kSVideo);
  // The output size survives only if Reinitialize re-applies what SetOutputSize stored.
  EXPECT_EQ(model().ConfiguredOutputSize(), (sim::VideoDecoderModel::OutputSize{360, 288}));

  EXPECT_EQ(decoder.StartDecoder(), STATUS_SUCCESS);
  EXPECT_FALSE(decoder.StatusCheckEnabled());
}

// Bit 5 of byte 0x000 is set in advance so the trace shows both calls do a byte read-modify-write.
// Start sets bit 0 (0x20 becomes 0x21), stop clears it, and bit 5 is kept throughout.
TEST_F(VideoDecoderInputTest, StartAndStopTheDecoder) {
  VideoDecoder& decoder = MakeDecoder();
  core().Poke(0x000, 0x00000020);
  bridge_.trace().Clear();
  EXPECT_EQ(decoder.StartDecoder(), STATUS_SUCCESS);
  EXPECT_TRUE(model().Running());
  EXPECT_EQ(decoder.StopDecoder(), STATUS_SUCCESS);
  EXPECT_FALSE(model().Running());
  EXPECT_EQ(Operations(), (Lines{"core.rb 0x000 -> 0x20", "core.wb 0x000 = 0x21",
                                 "core.rb 0x000 -> 0x21", "core.wb 0x000 = 0x20"}));
  // With the bridge's I2C address refusing every transfer, StartDecoder reports failure instead of
  // success.
  bridge_.faults().NakI2c(0, BridgeRegisters::kI2cAddress);
  EXPECT_EQ(decoder.StartDecoder(), STATUS_UNSUCCESSFUL);
}

// Each row starts with a fresh decoder on the given tuner type, pokes one register and checks it
// after the action. For example, ClearControlBit7 on 0x400 turns 0x6001 into 0x21.
// SetDetectionBits maps its first argument to bit 14 and its second to bit 13, always setting bit
// 5. EnableIfPath sets bits 30 and 28 of 0x488, but on tuner type 40 it sets bit 30 and clears bit
// 28.
TEST_F(VideoDecoderInputTest, ControlBits) {
  struct Case {
    const char* name;
    std::uint32_t tuner_type;
    // A captureless lambda converts to this plain function pointer, which lets the table hold the
    // actions.
    void (*action)(VideoDecoder&);
    std::uint16_t address;
    std::uint32_t before;
    std::uint32_t after;
  };
  const Case cases[] = {
      {"set bit 7", 0, [](VideoDecoder& d) { d.SetControlBit7(); }, 0x404, 0x00000001, 0x00000081},
      {"clear bit 7", 0, [](VideoDecoder& d) { d.ClearControlBit7(); }, 0x404, 0xFFFFFFFF,
       0xFFFFFF7F},
      {"clear bit 7 mode", 0, [](VideoDecoder& d) { d.ClearControlBit7(); }, 0x400, 0x00006001,
       0x00000021},
      {"audio bit on", 0, [](VideoDecoder& d) { d.SetAudioControlBit(true); }, 0x404, 0x12345601,
       0x12345681},
      {"audio bit off", 0, [](VideoDecoder& d) { d.SetAudioControlBit(false); }, 0x404, 0x123456FF,
       0x1234567F},
      {"detection 1 1", 0, [](VideoDecoder& d) { d.SetDetectionBits(true, true); }, 0x400, 0,
       0x00006020},
      {"detection 0 1", 0, [](VideoDecoder& d) { d.SetDetectionBits(false, true); }, 0x400,
       0x00004000, 0x00002020},
      {"detection 1 0", 0, [](VideoDecoder& d) { d.SetDetectionBits(true, false); }, 0x400,
       0x00002000, 0x00004020},
      {"IF path", 0, [](VideoDecoder& d) { d.EnableIfPath(); }, 0x488, 0x00000001, 0x50000001},
      {"IF path 40", 40, [](VideoDecoder& d) { d.EnableIfPath(); }, 0x488, 0x10000001, 0x40000001},
      {"pin control", 0, [](VideoDecoder& d) { d.RefreshPinControl(); }, 0x120, 0x00C0FFEE,
       0x00C0FFEE},
  };
  for (const Case& c : cases) {
    VideoDecoder& decoder = MakeDecoder(BoardOf(0, c.tuner_type));
    core().Poke(c.address, c.before);
    bridge_.trace().Clear();
    c.action(decoder);
    EXPECT_EQ(core().Peek(c.address), c.after) << c.name;
    // The register can end unchanged, as in the pin-control row, yet the decoder must still have
    // written it.
    EXPECT_FALSE(DecoderWrites().empty()) << c.name;
  }
}

// Bit 14 is set on every row. Bit 13 stays clear only when tuner type 40 meets format type 2, the
// SECAM type from FormatTypeForStandard.
TEST_F(VideoDecoderInputTest, TunerType40IgnoresTheSecondDetectionBitOnSecam) {
  struct Case {
    std::uint32_t tuner_type;
    std::uint32_t format_type;
    std::uint32_t bit13;
  };
  const Case cases[] = {{40, 2, 0}, {40, 1, 1}, {0, 2, 1}};
  for (const Case& c : cases) {
    VideoDecoder& decoder = MakeDecoder(BoardOf(0, c.tuner_type));
    // The format is set before the detection bits because SetDetectionBits consults the current
    // format for tuner type 40.
    decoder.SetFormatType(c.format_type);
    decoder.SetDetectionBits(true, true);
    EXPECT_EQ(CoreField(0x400, 14, 14), 1u);
    EXPECT_EQ(CoreField(0x400, 13, 13), c.bit13) << c.tuner_type << " " << c.format_type;
  }
}

// EnableOutputPorts writes two single bytes. The VBI geometry getters and Reserved25 return fixed
// values here without any register set up by the test.
TEST_F(VideoDecoderInputTest, OutputPortsAndFixedValues) {
  VideoDecoder& decoder = MakeDecoder();
  bridge_.trace().Clear();
  decoder.EnableOutputPorts();
  EXPECT_EQ(DecoderWrites(), (Lines{"core.wb 0x007 = 0xFF", "core.wb 0x008 = 0x0F"}));
  EXPECT_EQ(decoder.GetVbiGeometryA(), 0x91559155u);
  EXPECT_EQ(decoder.GetVbiGeometryB(), 0x206080C0u);
  EXPECT_EQ(decoder.Reserved25(), 0u);
}

// With the bridge refusing I2C, the read half of the pin-control refresh fails, and nothing is
// written back. This contrasts with the ControlBits row, where the same value is read and written.
TEST_F(VideoDecoderInputTest, APinControlThatCannotBeReadIsNotWrittenBack) {
  VideoDecoder& decoder = MakeDecoder();
  core().Poke(0x120, 0x00C0FFEE);
  bridge_.faults().NakI2c(0, BridgeRegisters::kI2cAddress);
  bridge_.trace().Clear();
  decoder.RefreshPinControl();
  EXPECT_TRUE(DecoderWrites().empty());
}

}  // namespace
}  // namespace tvb
