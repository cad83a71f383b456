// The TV audio filter's MODE answer on a virtual bridge: by the audio decoder's source, its
// output mode and the sound carriers the decoder reports in A/V core byte 0x804.
#include "controls/tv_audio_properties.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/decoders/audio_decoder_fixture.h"
#include "tests/support/case_name.h"

namespace tvb::testing {
namespace {

constexpr std::uint32_t kTestPoolTag = PoolTag("Test");

struct ModeCase {
  const char* name;
  std::int32_t source;
  std::uint32_t mode_flags;  // given to SetAudioMode: selects the output mode
  std::uint8_t detected;     // byte 0x804
  std::uint32_t expected;
};

class TvAudioModeTest : public AudioDecoderRig, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TvAudioModeTest, FollowsTheOutputModeAndTheDetectedCarriers) {
  const ModeCase& c = GetParam();
  const std::uint8_t detected = c.detected;
  core().SetReadHook(0x804, [detected](std::uint32_t) { return std::uint32_t{detected}; });
  AnalogCore analog;
  analog.BridgeRegisters = Pool::Make<BridgeRegisters>(kTestPoolTag, port(0));
  analog.AudioDecoder = Pool::Make<AudioDecoder>(kTestPoolTag, *analog.BridgeRegisters, board_,
                                                 AudioDecoder::kDefaultSampleRate, c.source);
  analog.AudioDecoder->SetAudioMode(c.mode_flags);
  bridge_.trace().Clear();
  EXPECT_EQ(CurrentTvAudioMode(analog), c.expected);
  // Line audio is answered without a look at the chip.
  if (c.source == AudioDecoder::kSourceBaseband) {
    EXPECT_TRUE(bridge_.trace().Lines().empty());
  }
}

// Mode flags: 0x2 stereo (output mode 4), 0x20 language B (1), 0x40 language C (2, or 7 when
// the status shows a second language), 0x1 mono (0). Output mode 7 takes bit 1, 2 or 4 as the
// second carrier, 2 only bit 2.
INSTANTIATE_TEST_SUITE_P(
    Modes, TvAudioModeTest,
    ::testing::Values(ModeCase{"LineAudio", 1, 0x2, 0x17, kTvAudioStereoA},
                      ModeCase{"RadioSource", 4, 0x2, 0x00, kTvAudioStereoA},
                      ModeCase{"StereoDetected", 2, 0x2, 0x01, kTvAudioStereoA},
                      ModeCase{"StereoOutputMonoSignal", 2, 0x2, 0x00, kTvAudioMonoA},
                      ModeCase{"LanguageBDetected", 2, 0x20, 0x10, kTvAudioMonoB},
                      ModeCase{"LanguageBOnStereoSignal", 2, 0x20, 0x01, kTvAudioStereoA},
                      ModeCase{"LanguageBNothing", 2, 0x20, 0x00, kTvAudioMonoA},
                      ModeCase{"LanguageCDetected", 2, 0x40, 0x04, kTvAudioMonoC},
                      ModeCase{"LanguageCDualOnBit1", 2, 0x40, 0x03, kTvAudioMonoC},
                      ModeCase{"MonoOutput", 2, 0x1, 0x07, kTvAudioMonoA},
                      ModeCase{"SourceOff", 0, 0x20, 0x02, kTvAudioMonoB}),
    CaseName{});

}  // namespace
}  // namespace tvb::testing
