// The virtual A/V core's video decoder on its own: which connector it takes, the status it
// reports for the signal there, and the output set-up the streaming models read.
#include "sim/video_decoder_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "sim/virtual_bridge.h"

namespace tvb::sim {
namespace {

constexpr std::uint32_t kNoLock = 0;
constexpr std::uint32_t kSyncOnly =
    VideoDecoderModel::kSyncPresent | VideoDecoderModel::kHorizontalLock;
constexpr std::uint32_t kLinesLocked =
    kSyncOnly | VideoDecoderModel::kVerticalLock | VideoDecoderModel::kFieldLock;
constexpr std::uint32_t kFullLock = kLinesLocked | VideoDecoderModel::kColourLock;

class VideoDecoderModelTest : public ::testing::Test {
 protected:
  RegisterFile& core() { return bridge_.blocks().av_core(); }
  AnalogInputs& inputs() { return bridge_.blocks().analog_inputs(); }
  VideoDecoderModel& model() { return bridge_.blocks().video_decoder(); }

  // Front-end channel 1 takes source `source` (1-based).
  void SelectSource(std::uint32_t source) {
    // Source numbers are 1-based and land in bits 4 and up: source 1 writes 0, source 2 writes
    // 0x10 and source 3 writes 0x20.
    bridge_.blocks().afe().Poke(VideoDecoderModel::kChannel1Source, (source - 1) << 4);
  }
  // The IF demodulator off (baseband) or running (the tuner).
  void SelectIfPath(bool on) { core().Poke(VideoDecoderModel::kIfControl, on ? 0 : 0x80000000); }
  // Writes the forced format code into kMode. Code 0 leaves the model detecting, and every other
  // code forces that format.
  void ForceFormat(std::uint32_t code) { core().Poke(VideoDecoderModel::kMode, code); }

  VirtualBridge bridge_;
};

// With the IF demodulator off, source 1 is S-Video, 2 is composite and 3 reaches no connector.
// Turning the demodulator on selects the tuner whatever source is set.
TEST_F(VideoDecoderModelTest, BasebandSourcesAreWiredToTheConnectors) {
  SelectIfPath(false);
  SelectSource(1);
  EXPECT_EQ(model().SelectedInput(), AnalogConnector::kSVideo);
  SelectSource(2);
  EXPECT_EQ(model().SelectedInput(), AnalogConnector::kComposite);
  SelectSource(3);
  EXPECT_EQ(model().SelectedInput(), std::nullopt);
  SelectIfPath(true);
  EXPECT_EQ(model().SelectedInput(), AnalogConnector::kTuner);
}

// Source 2 selects composite, so a signal on S-Video alone gives no lock. Only the composite
// signal lifts the status to full lock.
TEST_F(VideoDecoderModelTest, OnlyTheSelectedConnectorsSignalCounts) {
  SelectIfPath(false);
  SelectSource(2);
  inputs().SetSignal(AnalogConnector::kSVideo, AnalogStandard::kNtscM);
  EXPECT_EQ(model().Status(), kNoLock);
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kNtscM);
  EXPECT_EQ(model().InputSignal(), AnalogStandard::kNtscM);
  // NTSC M is detected as code 1, which the status carries as 0x100 beside the lock bits.
  EXPECT_EQ(model().Status(), kFullLock | 0x100);
  inputs().SetSignal(AnalogConnector::kComposite, std::nullopt);
  EXPECT_EQ(model().Status(), kNoLock);
}

// Source 2 stays selected throughout, yet the tuner's PAL B/G (code 4, 0x400) locks while the IF
// path runs and is gone once it stops.
TEST_F(VideoDecoderModelTest, TheTunersVideoComesWhileTheIfDemodulatorRuns) {
  inputs().SetSignal(AnalogConnector::kTuner, AnalogStandard::kPalBg);
  SelectSource(2);
  SelectIfPath(true);
  EXPECT_EQ(model().Status(), kFullLock | 0x400);
  SelectIfPath(false);
  EXPECT_EQ(model().Status(), kNoLock);
}

// Detecting (code 0) locks to anything; a forced format locks the lines only when the line
// count matches, and the colour only when the colour system does too. The detected code is
// reported whatever the forced one.
TEST_F(VideoDecoderModelTest, StatusByForcedFormatAndSignal) {
  struct Case {
    AnalogStandard signal;
    std::uint32_t forced;
    std::uint32_t status;
  };
  // For example, NTSC M forced to 0x4 keeps only sync and horizontal lock, because 0x4 is a
  // 625-line format (576 lines in the scaler table). Forced to 0x5, which PAL M is detected as, it
  // keeps the 525 lines but not the colour.
  const Case cases[] = {
      {AnalogStandard::kNtscM, 0x0, kFullLock | 0x100},
      {AnalogStandard::kNtscM, 0x1, kFullLock | 0x100},
      {AnalogStandard::kNtscM, 0x4, kSyncOnly | 0x100},
      {AnalogStandard::kNtscM, 0x5, kLinesLocked | 0x100},
      {AnalogStandard::kNtscJ, 0x0, kFullLock | 0x200},
      {AnalogStandard::kPalBg, 0x0, kFullLock | 0x400},
      {AnalogStandard::kPalI, 0x4, kFullLock | 0x400},
      {AnalogStandard::kPalBg, 0x1, kSyncOnly | 0x400},
      {AnalogStandard::kPalBg, 0xC, kLinesLocked | 0x400},
      {AnalogStandard::kPalM, 0x5, kFullLock | 0x500},
      {AnalogStandard::kPalNc, 0x0, kFullLock | 0x600},
      {AnalogStandard::kPalN, 0x7, kFullLock | 0x700},
      {AnalogStandard::kSecamL, 0x0, kFullLock | 0xC00},
      {AnalogStandard::kSecamDk, 0xC, kFullLock | 0xC00},
      {AnalogStandard::kSecamL, 0x9, kSyncOnly | 0xC00},  // no format has code 9
  };
  SelectIfPath(false);
  SelectSource(2);
  // Each row sets both the signal and the forced code, so nothing carries over from the row
  // before.
  for (const Case& c : cases) {
    inputs().SetSignal(AnalogConnector::kComposite, c.signal);
    ForceFormat(c.forced);
    EXPECT_EQ(model().Status(), c.status)
        << NameOf(c.signal) << " forced " << c.forced << std::hex << " got " << model().Status();
  }
}

TEST_F(VideoDecoderModelTest, FormatIsTheForcedOneOrTheDetectedSignals) {
  SelectIfPath(false);
  SelectSource(2);
  EXPECT_EQ(model().Format().lines, 525);  // free-running without a signal
  inputs().SetSignal(AnalogConnector::kComposite, AnalogStandard::kSecamL);
  EXPECT_EQ(model().Format().lines, 625);
  EXPECT_EQ(model().Format().colour, ColourSystem::kSecam);
  // The forced code wins over the detected SECAM L signal, for lines and colour alike.
  ForceFormat(0x1);
  EXPECT_EQ(model().Format().lines, 525);
  EXPECT_EQ(model().Format().colour, ColourSystem::kNtsc);
}

// The scalers shrink the forced format's full size. In the rows, 0x100000 halves 720 to 360, and
// 0x1E00 halves 480 to 240 or 576 to 288.
TEST_F(VideoDecoderModelTest, OutputSizeFromTheScalers) {
  struct Case {
    std::uint32_t forced;
    std::uint32_t horizontal;
    std::uint32_t vertical;
    VideoDecoderModel::OutputSize size;
  };
  const Case cases[] = {
      {0x1, 0, 0, {720, 480}},
      {0x1, 0x100000, 0x1E00, {360, 240}},
      {0x4, 0, 0, {720, 576}},
      {0x4, 0x100000, 0x1E00, {360, 288}},
      {0x4, 0x10BA2E, 0x1E00, {352, 288}},
      {0x4, 0x31745D, 0x1A00, {176, 144}},
      {0x1, 0x380000, 0, {160, 480}},
      {0x1, 0x20000, 0, {640, 480}},
      {0x1, 0, 0x0100, {720, 480}},  // a growing scale cannot add lines
  };
  // The format and both scalers are rewritten on every row, so each size depends only on its own
  // row.
  for (const Case& c : cases) {
    ForceFormat(c.forced);
    core().Poke(VideoDecoderModel::kHorizontalScale, c.horizontal);
    core().Poke(VideoDecoderModel::kVerticalScale, c.vertical);
    EXPECT_EQ(model().ConfiguredOutputSize(), c.size)
        << std::hex << c.horizontal << " " << c.vertical;
  }
}

// A fresh bridge starts with the model stopped. Poking 0x21 into kControl is enough to start it.
TEST_F(VideoDecoderModelTest, RunningFollowsTheEnableBit) {
  EXPECT_FALSE(model().Running());
  core().Poke(VideoDecoderModel::kControl, 0x21);
  EXPECT_TRUE(model().Running());
}

}  // namespace
}  // namespace tvb::sim
