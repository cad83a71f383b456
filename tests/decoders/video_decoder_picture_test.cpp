// The video decoder's picture: creation defaults, the picture controls, sharpness steps,
// output size and blanking, as the core's registers see them on the virtual bridge.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/decoders/video_decoder_fixture.h"

namespace tvb {
namespace {

using testing::Lines;

// MakeDecoder, the bridge with its trace, and the core and model accessors below all come from the
// rig.
class VideoDecoderPictureTest : public testing::VideoDecoderRig {};

// Creation writes each control's default byte, with saturation going to both 0x420 and 0x421. It
// then zeroes both scalers, which gives the full 720x480 of the 525-line default.
TEST_F(VideoDecoderPictureTest, CreationAppliesThePictureDefaultsAndTheFullSize) {
  VideoDecoder& decoder = MakeDecoder();
  EXPECT_EQ(DecoderWrites(true), (Lines{
                                     "core.wb 0x414 = 0x00",  // brightness 5000
                                     "core.wb 0x415 = 0x80",  // contrast 5000
                                     "core.wb 0x416 = 0x05",  // sharpness 50
                                     "core.wb 0x420 = 0x80",  // saturation 5000
                                     "core.wb 0x421 = 0x80",
                                     "core.wb 0x422 = 0x00",  // hue 5000
                                     "core.w 0x418 = 0x00000000",
                                     "core.w 0x41C = 0x00000000",
                                 }));
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  decoder.GetOutputSize(width, height);
  EXPECT_EQ(width, 720u);
  EXPECT_EQ(height, 480u);
  EXPECT_EQ(decoder.Standard(), 0x1u);
  EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormat525Line);
  EXPECT_EQ(decoder.InputType(), VideoDecoder::kInputTuner);
  EXPECT_EQ(decoder.Channels(), 1u);
  EXPECT_EQ(decoder.Sharpness(), 50u);
  EXPECT_FALSE(decoder.Blanked());
}

TEST_F(VideoDecoderPictureTest, CaptureOnlyFrontEndsStartOnTheCompositeInput) {
  // Front-end kinds 4 and 5 start on composite with two channels. The standard passed (0x10) is
  // kept as given, and the format starts 525-line.
  for (const std::uint32_t front_end : {4u, 5u}) {
    VideoDecoder& decoder = MakeDecoder(BoardOf(0, 0, front_end), 0x10);
    EXPECT_EQ(decoder.InputType(), VideoDecoder::kInputComposite);
    EXPECT_EQ(decoder.Channels(), 2u);
    EXPECT_EQ(decoder.Standard(), 0x10u);
    EXPECT_EQ(decoder.FormatType(), VideoDecoder::kFormat525Line);
  }
}

// One row per setter call. The member pointers let a single loop drive every control and compare
// the exact writes that call must produce.
struct ControlCase {
  const char* name;
  // Returns false when the value is refused.
  bool (VideoDecoder::*set)(std::uint32_t);
  // Reports the value in the caller's 0..10000 scale, not the register byte.
  std::uint32_t (VideoDecoder::*get)() const;
  std::uint32_t value;
  Lines writes;
};

// v x 255 / 10000 rounded half up; brightness and hue are signed around the middle.
TEST_F(VideoDecoderPictureTest, PictureControlsWriteTheirBytes) {
  // Worked values: contrast 19 x 255 / 10000 = 0.48 rounds to 0x00, and 20 gives 0.51, which
  // rounds to 0x01. Brightness 5000 sits at 0x00, 10000 reaches 0x7F and 0 becomes 0x80. Hue 2500
  // gives 0xC0, below the middle. Saturation 7500 gives 191.25, written as 0xBF to both bytes.
  const ControlCase cases[] = {
      {"brightness",
       &VideoDecoder::SetBrightness,
       &VideoDecoder::Brightness,
       5000,
       {"core.wb 0x414 = 0x00"}},
      {"brightness",
       &VideoDecoder::SetBrightness,
       &VideoDecoder::Brightness,
       10000,
       {"core.wb 0x414 = 0x7F"}},
      {"brightness",
       &VideoDecoder::SetBrightness,
       &VideoDecoder::Brightness,
       0,
       {"core.wb 0x414 = 0x80"}},
      {"contrast",
       &VideoDecoder::SetContrast,
       &VideoDecoder::Contrast,
       10000,
       {"core.wb 0x415 = 0xFF"}},
      {"contrast",
       &VideoDecoder::SetContrast,
       &VideoDecoder::Contrast,
       0,
       {"core.wb 0x415 = 0x00"}},
      {"contrast",
       &VideoDecoder::SetContrast,
       &VideoDecoder::Contrast,
       19,  // 0.48 -> 0
       {"core.wb 0x415 = 0x00"}},
      {"contrast",
       &VideoDecoder::SetContrast,
       &VideoDecoder::Contrast,
       20,  // 0.51 -> 1
       {"core.wb 0x415 = 0x01"}},
      {"contrast",
       &VideoDecoder::SetContrast,
       &VideoDecoder::Contrast,
       196,  // 4.998 -> 5
       {"core.wb 0x415 = 0x05"}},
      {"hue", &VideoDecoder::SetHue, &VideoDecoder::Hue, 5000, {"core.wb 0x422 = 0x00"}},
      {"hue", &VideoDecoder::SetHue, &VideoDecoder::Hue, 2500, {"core.wb 0x422 = 0xC0"}},
      {"saturation",
       &VideoDecoder::SetSaturation,
       &VideoDecoder::Saturation,
       10000,
       {"core.wb 0x420 = 0xFF", "core.wb 0x421 = 0xFF"}},
      {"saturation",
       &VideoDecoder::SetSaturation,
       &VideoDecoder::Saturation,
       7500,
       {"core.wb 0x420 = 0xBF", "core.wb 0x421 = 0xBF"}},
  };
  VideoDecoder& decoder = MakeDecoder();
  for (const ControlCase& c : cases) {
    // Cleared per row so only this call's writes are compared.
    bridge_.trace().Clear();
    EXPECT_TRUE((decoder.*c.set)(c.value)) << c.name << " " << c.value;
    EXPECT_EQ(DecoderWrites(), c.writes) << c.name << " " << c.value;
    // The getter returns the value set, not the rounded byte, so 19 reads back as 19.
    EXPECT_EQ((decoder.*c.get)(), c.value) << c.name;
  }
}

TEST_F(VideoDecoderPictureTest, ValuesAbove10000AreRefusedWithoutTraffic) {
  // Hue is tried at the largest 32-bit value to show a huge input is refused as well.
  const ControlCase cases[] = {
      {"brightness", &VideoDecoder::SetBrightness, &VideoDecoder::Brightness, 10001, {}},
      {"contrast", &VideoDecoder::SetContrast, &VideoDecoder::Contrast, 10001, {}},
      {"hue", &VideoDecoder::SetHue, &VideoDecoder::Hue, 0xFFFFFFFF, {}},
      {"saturation", &VideoDecoder::SetSaturation, &VideoDecoder::Saturation, 10001, {}},
      {"sharpness", &VideoDecoder::SetSharpness, &VideoDecoder::Sharpness, 10001, {}},
  };
  VideoDecoder& decoder = MakeDecoder();
  // Cleared once, so the final check covers all five refused calls together.
  bridge_.trace().Clear();
  for (const ControlCase& c : cases) {
    const std::uint32_t before = (decoder.*c.get)();
    EXPECT_FALSE((decoder.*c.set)(c.value)) << c.name;
    EXPECT_EQ((decoder.*c.get)(), before) << c.name;
  }
  EXPECT_TRUE(bridge_.trace().Lines().empty()) << bridge_.trace().Text();
}

// 0..100 round to one of five steps of 25; anything above 100 is the softest step.
TEST_F(VideoDecoderPictureTest, SharpnessStepsKeepTheUpperBits) {
  struct Case {
    std::uint32_t value;
    std::uint32_t field;
  };
  // The bands are 0-12 to field 0, 13-37 to 4, 38-62 to 5, 63-87 to 6 and 88-100 to 7. Any value
  // from 101 up, including 10000, gives 0.
  const Case cases[] = {{0, 0},  {12, 0}, {13, 4}, {37, 4},  {38, 5},  {50, 5},   {62, 5},
                        {63, 6}, {87, 6}, {88, 7}, {100, 7}, {101, 0}, {9999, 0}, {10000, 0}};
  VideoDecoder& decoder = MakeDecoder();
  for (const Case& c : cases) {
    // Filling every bit shows exactly which ones the setter replaces.
    core().Poke(0x414, 0xA5FF8000);  // byte 0x416 = 0xFF
    EXPECT_TRUE(decoder.SetSharpness(c.value));
    // Only the low three bits of byte 0x416 change, so 0xFF becomes 0xF8 | field. The bytes beside
    // it and its upper five bits survive.
    EXPECT_EQ(core().Peek(0x414), 0xA5F88000 | c.field << 16) << c.value;
    // The getter reports the value passed, e.g. 62, even though the field holds step 5.
    EXPECT_EQ(decoder.Sharpness(), c.value);
  }
}

TEST_F(VideoDecoderPictureTest, OutputSizeScalers) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t horizontal;
    std::uint32_t vertical;
    std::uint32_t stored_width;
    std::uint32_t stored_height;
  };
  // Oversized requests are cut to 720x480 and stored that way, with both scalers left at 0.
  const Case cases[] = {
      {360, 240, 0x100000, 0x1E00, 360, 240}, {720, 480, 0, 0, 720, 480},
      {640, 480, 0x20000, 0, 640, 480},       {160, 120, 0x380000, 0x1A00, 160, 120},
      {1920, 1080, 0, 0, 720, 480},  // cut to the full size
  };
  VideoDecoder& decoder = MakeDecoder();
  for (const Case& c : cases) {
    bridge_.trace().Clear();
    EXPECT_EQ(decoder.SetOutputSize(c.width, c.height), STATUS_SUCCESS);
    char horizontal[40];
    char vertical[40];
    // Both scalers are written as whole 32-bit words, horizontal first.
    std::snprintf(horizontal, sizeof horizontal, "core.w 0x418 = 0x%08X", c.horizontal);
    std::snprintf(vertical, sizeof vertical, "core.w 0x41C = 0x%08X", c.vertical);
    EXPECT_EQ(DecoderWrites(), (Lines{horizontal, vertical})) << c.width << "x" << c.height;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    decoder.GetOutputSize(width, height);
    EXPECT_EQ(width, c.stored_width);
    EXPECT_EQ(height, c.stored_height);
  }
}

// The model reads the scaler words the decoder wrote, so its ConfiguredOutputSize is the picture
// the core would really produce.
TEST_F(VideoDecoderPictureTest, TheVirtualDecoderOutputsTheSizeSet) {
  VideoDecoder& decoder = MakeDecoder();
  ASSERT_EQ(decoder.SetOutputSize(360, 240), STATUS_SUCCESS);
  EXPECT_EQ(model().ConfiguredOutputSize(), (sim::VideoDecoderModel::OutputSize{360, 240}));
  // On a 625-line format the same call cuts nothing: half the 576 lines is 288.
  decoder.SetFormatType(VideoDecoder::kFormatPal);
  ASSERT_EQ(decoder.SetOutputSize(360, 288), STATUS_SUCCESS);
  EXPECT_EQ(core().Peek(0x41C), 0x1E00u);
  EXPECT_EQ(model().ConfiguredOutputSize(), (sim::VideoDecoderModel::OutputSize{360, 288}));
  // 1000 lines exceed the 576 of PAL, so the size is cut to the full PAL picture.
  ASSERT_EQ(decoder.SetOutputSize(720, 1000), STATUS_SUCCESS);
  EXPECT_EQ(model().ConfiguredOutputSize(), (sim::VideoDecoderModel::OutputSize{720, 576}));
}

// A zero width or height is refused before any write, and the size set earlier (352x240) stays
// stored.
TEST_F(VideoDecoderPictureTest, ZeroSizeIsRefusedWithoutTraffic) {
  VideoDecoder& decoder = MakeDecoder();
  ASSERT_EQ(decoder.SetOutputSize(352, 240), STATUS_SUCCESS);
  bridge_.trace().Clear();
  EXPECT_EQ(decoder.SetOutputSize(0, 240), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(decoder.SetOutputSize(352, 0), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(bridge_.trace().Lines().empty()) << bridge_.trace().Text();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  decoder.GetOutputSize(width, height);
  EXPECT_EQ(width, 352u);
  EXPECT_EQ(height, 240u);
}

TEST_F(VideoDecoderPictureTest, OutputSizeReportsAFailedWrite) {
  VideoDecoder& decoder = MakeDecoder();
  // With the injected fault, the scaler write fails and is reported as STATUS_UNSUCCESSFUL.
  bridge_.faults().NakI2c(0, BridgeRegisters::kI2cAddress);
  EXPECT_EQ(decoder.SetOutputSize(360, 240), STATUS_UNSUCCESSFUL);
}

TEST_F(VideoDecoderPictureTest, BlankingWritesBlackAndRestoreBringsTheSavedBytesBack) {
  VideoDecoder& decoder = MakeDecoder();
  ASSERT_TRUE(decoder.SetBrightness(7500));
  ASSERT_TRUE(decoder.SetContrast(6000));
  bridge_.trace().Clear();

  // Blanking writes zero to brightness, both saturation bytes and contrast, in that order.
  decoder.BlankOutput();
  EXPECT_TRUE(decoder.Blanked());
  EXPECT_EQ(DecoderWrites(), (Lines{"core.wb 0x414 = 0x00", "core.wb 0x420 = 0x00",
                                    "core.wb 0x421 = 0x00", "core.wb 0x415 = 0x00"}));

  // While blanked the bytes are kept for later; the hue is written at once.
  bridge_.trace().Clear();
  // Restoring later writes brightness 0 as 0x80, saturation 10000 as 0xFF twice and contrast 10000
  // as 0xFF, in the same order as blanking. Hue 10000 goes out at once as 0x7F.
  EXPECT_TRUE(decoder.SetSaturation(10000));
  EXPECT_TRUE(decoder.SetBrightness(0));
  EXPECT_TRUE(decoder.SetContrast(10000));
  EXPECT_TRUE(decoder.SetHue(10000));
  EXPECT_EQ(DecoderWrites(), (Lines{"core.wb 0x422 = 0x7F"}));

  bridge_.trace().Clear();
  decoder.RestoreOutput();
  EXPECT_FALSE(decoder.Blanked());
  EXPECT_EQ(DecoderWrites(), (Lines{"core.wb 0x414 = 0x80", "core.wb 0x420 = 0xFF",
                                    "core.wb 0x421 = 0xFF", "core.wb 0x415 = 0xFF"}));
}

TEST_F(VideoDecoderPictureTest, AFormatChangeWhileBlankedKeepsThePictureBlack) {
  VideoDecoder& decoder = MakeDecoder();
  decoder.BlankOutput();
  // The format change must not rewrite the saved picture bytes while the output is blanked.
  decoder.SetFormatType(VideoDecoder::kFormatPal);
  EXPECT_TRUE(decoder.Blanked());
  // Masking with 0xFFFF keeps the brightness (bits 0-7) and contrast (bits 8-15) bytes of the word
  // at 0x414, and both saturation bytes of the word at 0x420.
  EXPECT_EQ(core().Peek(0x414) & 0xFFFF, 0u);
  EXPECT_EQ(core().Peek(0x420) & 0xFFFF, 0u);
  decoder.RestoreOutput();
  // After the restore, the default brightness 0x00 with contrast 0x80 reads as 0x8000, and
  // saturation 0x80 twice reads as 0x8080.
  EXPECT_EQ(core().Peek(0x414) & 0xFFFF, 0x8000u);
  EXPECT_EQ(core().Peek(0x420) & 0xFFFF, 0x8080u);
}

}  // namespace
}  // namespace tvb
