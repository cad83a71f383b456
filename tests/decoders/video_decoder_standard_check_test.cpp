// The video decoder following the incoming signal: the once-a-second standard check with its
// lock count and the 525-line flag, the lock indication and the settling of the tuner input,
// against the virtual decoder's signals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bridge/sleep_ms.h"
#include "platform/kernel/system_thread.h"
#include "tests/decoders/video_decoder_fixture.h"

namespace tvb {
namespace {

using sim::AnalogConnector;
using sim::AnalogStandard;
using testing::Lines;

// Consecutive locked polls needed before the check changes the format type.
constexpr std::uint32_t kPolls = 6;

class VideoDecoderStandardCheckTest : public testing::VideoDecoderRig {
 protected:
  // A decoder on the composite input that follows the signal there.
  VideoDecoder& MakeFollowingDecoder(std::uint32_t standard = VideoDecoder::kStandardNtscM) {
    VideoDecoder& decoder = MakeDecoder(BoardOf(0), standard);
    // Composite is input 2. The tuning state is required, since without it CheckVideoStandard does
    // nothing.
    decoder.SelectInput(VideoDecoder::kInputComposite, 2);
    decoder.SetTuningState(&tuning_);
    return decoder;
  }
  void Poll(VideoDecoder& decoder, std::uint32_t times) {
    // Each poll must return 0, whether it changes the format, finds nothing or fails to read.
    for (std::uint32_t i = 0; i < times; ++i) EXPECT_EQ(decoder.CheckVideoStandard(), 0);
  }
  // A format change starts with the pulse on 0x138.
  bool FormatWasSet() {
    for (const std::string& line : DecoderWrites()) {
      // rfind at position 0 tests that the trace line starts with the prefix.
      if (line.rfind("core.w 0x138", 0) == 0) return true;
    }
    return false;
  }
  // Scripts the status register instead of the virtual decoder's signals.
  void ScriptStatus() {
    // Every read of 0x40C answers scripted_status_, so the lock bits and the detected code are set
    // directly.
    core().SetReadHook(0x40C, [this](std::uint32_t) { return scripted_status_; });
  }

  testing::FakeTuningState tuning_;
  // The five lock bits are 0x750000 (bits 16, 18, 20, 21 and 22), and the detected code sits at
  // bit 8 and up.
  std::uint32_t scripted_status_ = 0;
};

TEST_F(VideoDecoderStandardCheckTest, NothingWithoutTheTuningControlOrOutsideTvMode) {
  // Neither a decoder without tuning state nor one in mode 2 touches any register.
  VideoDecoder& decoder = MakeDecoder();
  bridge_.trace().Clear();
  EXPECT_EQ(decoder.CheckVideoStandard(), 0);
  decoder.SetTuningState(&tuning_);
  tuning_.mode = 2;  // FM radio
  EXPECT_EQ(decoder.CheckVideoStandard(), 0);
  EXPECT_TRUE(bridge_.trace().Lines().empty()) << bridge_.trace().Text();
}

TEST_F(VideoDecoderStandardCheckTest, APollReadsTheStatusAndLetsTheDecoderDetect) {
  VideoDecoder& decoder = MakeFollowingDecoder();
  // The poll rewrites 0x21 as 0x20, clearing the low bit so forced code 1 becomes 0, the code
  // under which the decoder detects.
  core().Poke(0x400, 0x00000021);
  core().Poke(0x804, 0x00000123);
  bridge_.trace().Clear();
  decoder.CheckVideoStandard();
  EXPECT_EQ(Operations(), (Lines{
                              "core.r 0x40C -> 0x00000000",
                              "core.r 0x804 -> 0x00000123",
                              "core.r 0x400 -> 0x00000021",
                              "core.w 0x400 = 0x00000020",
                          }));
}

TEST_F(VideoDecoderStandardCheckTest, SwitchesFormatOnTheSixthLockedPoll) {
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kPalBg);
  VideoDecoder& decoder = MakeFollowingDecoder();
  bridge_.trace().Clear();
  // Five locked polls leave the 525-line setting, with no 0x138 pulse.
  Poll(decoder, kPolls - 1);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormat525Line);
  EXPECT_FALSE(FormatWasSet());

  // The sixth locked poll switches to PAL, and the model, now told the format, reports 625 lines.
  Poll(decoder, 1);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatPal);
  EXPECT_FALSE(decoder.Detected525LineInput());
  EXPECT_EQ(model().Format().lines, 625);

  // Every further locked poll evaluates, and finds nothing to change.
  bridge_.trace().Clear();
  Poll(decoder, 3);
  EXPECT_FALSE(FormatWasSet());
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatPal);
}

TEST_F(VideoDecoderStandardCheckTest, FollowsA525LineSignalAndItsLoss) {
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kNtscM);
  // A decoder made with standard 0x10 and then forced to PAL, against an NTSC M signal.
  VideoDecoder& decoder = MakeFollowingDecoder(0x10);
  decoder.SetFormatType(VideoDecoder::kFormatPal);
  // The first poll sees the decoder forced to PAL: no vertical lock.
  Poll(decoder, 1);
  EXPECT_FALSE(decoder.Detected525LineInput());
  // The unlocked first poll does not count, so the switch comes on the seventh poll, the sixth
  // locked one.
  Poll(decoder, kPolls - 1);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatPal);
  Poll(decoder, 1);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormat525Line);
  EXPECT_TRUE(decoder.Detected525LineInput());
  EXPECT_EQ(model().Format().lines, 525);

  // Without a signal the flag says what the decoder is set for.
  inputs().SetSignal(AnalogConnector::kComposite, std::nullopt);
  // With the signal gone, the 525-line flag follows the set format: true while 525-line, false
  // once SECAM is set.
  Poll(decoder, 1);
  EXPECT_TRUE(decoder.Detected525LineInput());
  decoder.SetFormatType(VideoDecoder::kFormatSecam);
  Poll(decoder, 1);
  EXPECT_FALSE(decoder.Detected525LineInput());
}

TEST_F(VideoDecoderStandardCheckTest, LosingLockStartsTheCountAgain) {
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kSecamL);
  VideoDecoder& decoder = MakeFollowingDecoder();
  // Five locked polls and one unlocked poll reset the count. Five more locked polls then stay
  // 525-line, and only the sixth switches.
  Poll(decoder, kPolls - 1);
  inputs().SetSignal(AnalogConnector::kComposite, std::nullopt);
  Poll(decoder, 1);
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kSecamL);
  Poll(decoder, kPolls - 1);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormat525Line);
  Poll(decoder, 1);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatSecam);
}

TEST_F(VideoDecoderStandardCheckTest, FranceKeepsItsFormat) {
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kSecamL);
  // With country 33 set, the check never changes the format.
  tuning_.country = 33;
  VideoDecoder& decoder = MakeFollowingDecoder();
  bridge_.trace().Clear();
  // Two polls past the six still give no 0x138 pulse. The flag is false because the SECAM L signal
  // has 625 lines.
  Poll(decoder, kPolls + 2);
  EXPECT_FALSE(FormatWasSet());
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormat525Line);
  EXPECT_FALSE(decoder.Detected525LineInput());
}

TEST_F(VideoDecoderStandardCheckTest, PalMStaysForcedBecauseItLooksLikeNtsc) {
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kPalM);
  // Standard 0x200 set to 525-line writes code 5 into 0x400. The polls leave that code in place
  // instead of clearing it to 0, so the format and the 525-line flag both hold.
  VideoDecoder& decoder = MakeFollowingDecoder(0x200);
  decoder.SetFormatType(VideoDecoder::kFormat525Line);
  ASSERT_EQ(CoreField(0x400, 0, 3), 0x5u);
  Poll(decoder, kPolls);
  EXPECT_EQ(CoreField(0x400, 0, 3), 0x5u);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormat525Line);
  EXPECT_TRUE(decoder.Detected525LineInput());
}

TEST_F(VideoDecoderStandardCheckTest, TheTunerInputIsFollowedToo) {
  inputs().SetSignal(AnalogConnector::kTuner, AnalogStandard::kPalI);
  VideoDecoder& decoder = MakeFollowingDecoder();
  decoder.SelectInput(VideoDecoder::kInputTuner, 3);
  Poll(decoder, kPolls);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatPal);
  EXPECT_EQ(model().SelectedInput(), AnalogConnector::kTuner);
}

// Each detected format code after six locked polls, from a 625-line PAL decoder whose
// 525-line flag is clear.
TEST_F(VideoDecoderStandardCheckTest, WhatEachDetectedFormatCodeMeans) {
  struct Case {
    std::uint32_t code;
    std::uint32_t format_type;
    bool line_525;
  };
  // Only code 1 (to type 1) and code 12 (to type 2) change the type. The 525-line flag is set for
  // codes 1-3, 5-8 and 13.
  const Case cases[] = {
      {0, 0, false},  {1, 1, true},  {2, 0, true},   {3, 0, true},   {4, 0, false},  {5, 0, true},
      {6, 0, true},   {7, 0, true},  {8, 0, true},   {9, 0, false},  {10, 0, false}, {11, 0, false},
      {12, 2, false}, {13, 0, true}, {14, 0, false}, {15, 0, false},
  };
  ScriptStatus();
  for (const Case& c : cases) {
    // Each row makes a new decoder, so its lock count starts from zero.
    VideoDecoder& decoder = MakeFollowingDecoder(0x10);
    decoder.SetFormatType(VideoDecoder::kFormatPal);
    scripted_status_ = 0;
    // One unlocked poll first, so the six below are the ones counted.
    Poll(decoder, 1);
    // For example, code 12 gives 0x750C00: all five lock bits with the code in bits 8-11.
    scripted_status_ = 0x750000 | c.code << 8;
    Poll(decoder, kPolls);
    EXPECT_EQ(decoder.FormatType(), c.format_type) << c.code;
    EXPECT_EQ(decoder.Detected525LineInput(), c.line_525) << c.code;
  }
}

TEST_F(VideoDecoderStandardCheckTest, AllFiveLockBitsAreNeeded) {
  ScriptStatus();
  for (const std::uint32_t missing : {16u, 18u, 20u, 21u, 22u}) {
    VideoDecoder& decoder = MakeFollowingDecoder(0x10);
    decoder.SetFormatType(VideoDecoder::kFormatPal);
    // For example, missing bit 16 gives 0x740100. Code 1 with all five bits would switch this PAL
    // decoder to 525-line within the seven polls.
    scripted_status_ = (0x750000 & ~(1u << missing)) | 0x100;
    Poll(decoder, kPolls + 1);
    EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatPal) << missing;
  }
}

// Codes the decoder cannot vouch for repeat the type detected last.
TEST_F(VideoDecoderStandardCheckTest, AnUnreliableCodeRepeatsTheLastDetection) {
  ScriptStatus();
  VideoDecoder& decoder = MakeFollowingDecoder();
  // Code 0xC detects SECAM after six locked polls.
  scripted_status_ = 0x750000 | 0xC00;
  Poll(decoder, kPolls);
  ASSERT_EQ(decoder.FormatType(), VideoDecoder::kFormatSecam);
  decoder.SetFormatType(VideoDecoder::kFormat525Line);
  // The count is already past six, so one poll evaluates. Code 0xE then repeats SECAM over the
  // 525-line setting.
  scripted_status_ = 0x750000 | 0xE00;
  Poll(decoder, 1);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatSecam);
}

// Each device counts its own locked polls: a second board without a signal does not hold
// this one back.
TEST_F(VideoDecoderStandardCheckTest, DevicesKeepTheirOwnLockCount) {
  ScriptStatus();
  VideoDecoder& decoder = MakeFollowingDecoder();
  // A second decoder on the same registers and board, sharing the tuning state. Only its polls see
  // status 0.
  VideoDecoder other(*registers_, *dif_, *afe_, BoardOf(0));
  other.SetTuningState(&tuning_);
  for (std::uint32_t poll = 0; poll < kPolls; ++poll) {
    scripted_status_ = 0x750000 | 0x400;
    Poll(decoder, 1);
    scripted_status_ = 0;
    Poll(other, 1);
  }
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatPal);
  EXPECT_EQ(other.FormatType(), VideoDecoder::kFormat525Line);
  EXPECT_TRUE(other.Detected525LineInput());
}

TEST_F(VideoDecoderStandardCheckTest, AStatusThatCannotBeReadChangesNothing) {
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kPalBg);
  VideoDecoder& decoder = MakeFollowingDecoder();
  Poll(decoder, kPolls - 1);
  // The failure covers every retry of one read, so the whole status read fails.
  bridge_.faults().NakI2c(0, BridgeRegisters::kI2cAddress, 4);  // every attempt of one read
  bridge_.trace().Clear();
  Poll(decoder, 1);
  EXPECT_TRUE(DecoderWrites().empty()) << bridge_.trace().Text();
  // The failed poll neither counted nor reset: the next locked one is the sixth.
  Poll(decoder, 1);
  // The unread poll left the five counted polls intact, so this sixth locked poll switches to PAL.
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatPal);
}

TEST_F(VideoDecoderStandardCheckTest, IsLockedNeedsSyncAndLineLock) {
  VideoDecoder& decoder = MakeFollowingDecoder();
  EXPECT_FALSE(decoder.IsLocked());
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kNtscM);
  EXPECT_TRUE(decoder.IsLocked());
  // Forced to a 625-line format, the decoder keeps only its horizontal lock.
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kPalBg);
  // Poking code 1 forces a 525-line format against the 625-line PAL B/G. Only sync and horizontal
  // lock remain, so IsLocked is false.
  core().Poke(0x400, 0x1);
  EXPECT_FALSE(decoder.IsLocked());
  // The colour lock is not part of it.
  core().Poke(0x400, 0xC);
  EXPECT_TRUE(decoder.IsLocked());
  // A status read that fails counts as not locked.
  bridge_.faults().NakI2c(0, BridgeRegisters::kI2cAddress);
  EXPECT_FALSE(decoder.IsLocked());
}

TEST_F(VideoDecoderStandardCheckTest, SettleInputOnlyOnTheTunerInput) {
  VideoDecoder& decoder = MakeFollowingDecoder();
  bridge_.trace().Clear();
  // On composite, settling reads and writes nothing.
  decoder.SettleInput();
  EXPECT_TRUE(bridge_.trace().Lines().empty()) << bridge_.trace().Text();

  decoder.SelectInput(VideoDecoder::kInputTuner, 3);
  // The window's low half is already 0x0802, so settling reads it and stops.
  core().Poke(0x498, 0xABCD0802);
  bridge_.trace().Clear();
  decoder.SettleInput();
  EXPECT_EQ(Operations(), (Lines{"core.r 0x498 -> 0xABCD0802"}));
}

TEST_F(VideoDecoderStandardCheckTest, SettleInputRestoresTheWindowOnceLocked) {
  inputs().SetSignal(AnalogConnector::kTuner, AnalogStandard::kNtscM);
  VideoDecoder& decoder = MakeFollowingDecoder();
  decoder.SelectInput(VideoDecoder::kInputTuner, 3);
  // Settling replaces the low half with 0x0802, waits 25 ms, and once the status shows lock,
  // writes the original word back.
  core().Poke(0x498, 0x12345678);
  bridge_.trace().Clear();
  decoder.SettleInput();
  EXPECT_EQ(Operations(), (Lines{
                              "core.r 0x498 -> 0x12345678",
                              "core.w 0x498 = 0x12340802",
                              "sleep 25ms",
                              "core.r 0x40C -> 0x00750100",
                              "core.w 0x498 = 0x12345678",
                          }));
}

// Without a signal, the status is read three times 5 ms apart. Settling then gives up and leaves
// the window at 0x0802.
TEST_F(VideoDecoderStandardCheckTest, SettleInputGivesUpAfterThreeLooks) {
  VideoDecoder& decoder = MakeFollowingDecoder();
  decoder.SelectInput(VideoDecoder::kInputTuner, 3);
  core().Poke(0x498, 0x12345678);
  bridge_.trace().Clear();
  decoder.SettleInput();
  EXPECT_EQ(Operations(), (Lines{
                              "core.r 0x498 -> 0x12345678",
                              "core.w 0x498 = 0x12340802",
                              "sleep 25ms",
                              "core.r 0x40C -> 0x00000000",
                              "sleep 5ms",
                              "core.r 0x40C -> 0x00000000",
                              "sleep 5ms",
                              "core.r 0x40C -> 0x00000000",
                              "sleep 5ms",
                          }));
  EXPECT_EQ(core().Peek(0x498), 0x12340802u);
}

// The signal monitor polls on its own thread while a property handler changes the picture;
// the register lock keeps the sequences apart and in the documented lock order.
TEST_F(VideoDecoderStandardCheckTest, MonitorThreadAndPropertyPathShareTheDecoder) {
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kPalBg);
  VideoDecoder& decoder = MakeFollowingDecoder();
  // Eight polls 1 s apart overlap eleven brightness writes 500 ms apart. Both paths must finish
  // with their own results intact.
  SystemThread monitor([&decoder] {
    for (std::uint32_t poll = 0; poll < kPolls + 2; ++poll) {
      decoder.CheckVideoStandard();
      SleepMs(1000);
    }
  });
  for (std::uint32_t value = 0; value <= 10000; value += 1000) {
    EXPECT_TRUE(decoder.SetBrightness(value));
    SleepMs(500);
  }
  // The thread is joined before its results are checked.
  ASSERT_EQ(monitor.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormatPal);
  EXPECT_EQ(decoder.Brightness(), 10000u);
}

}  // namespace
}  // namespace tvb
