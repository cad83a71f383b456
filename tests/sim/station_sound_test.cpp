// Stations' sounds: the tones derived from the carrier frequency, and WAV files (mono and
// stereo, any rate, looped) with the files that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/station_sounds.h"
#include "sim/tone_generator.h"
#include "sim/wave_sound.h"
#include "tests/sim/wave_file.h"
#include "tests/support/scratch_directory.h"

namespace tvb::sim::testing {
namespace {

namespace fs = std::filesystem;

class StationSoundTest : public ::testing::Test {
 protected:
  // Each test gets its own scratch directory for the WAV files it writes.
  tvb::testing::ScratchDirectory scratch_{"tvb-sim"};
  // Declared after scratch_, so it is initialised from a directory that already exists.
  const fs::path directory_ = scratch_.path();
};

struct TonesCase {
  std::uint32_t frequency;
  std::uint32_t left_hz;
  std::uint32_t right_hz;
};

// The cases take the carrier in 100 kHz units, truncated (55.25 MHz gives 552), and r as that
// count mod 197; left is 200 + 10 × r and right is 1.5 × left, so r = 158 gives 1780 and 2670.
TEST(StationTonesTest, TonesFollowTheCarrierFrequency) {
  const TonesCase cases[] = {
      {55'250'000, 1780, 2670},  // 552 mod 197 = 158
      {61'250'000, 410, 615},    // one 6 MHz channel up: 612 mod 197 = 21
      {67'250'000, 1010, 1515},  // 672 mod 197 = 81
      {88'800'000, 1200, 1800},  // 888 mod 197 = 100
      {88'900'000, 1210, 1815},  // the next 100 kHz step
      {78'800'000, 200, 300},    // 788 = 4 x 197: the lowest pair
      {98'400'000, 2160, 3240},  // 984 mod 197 = 196: the highest pair
  };
  for (const TonesCase& c : cases) {
    const StationSounds::Tones tones = StationSounds::TonesOf(c.frequency);
    EXPECT_EQ(tones.left_hz, c.left_hz) << c.frequency;
    EXPECT_EQ(tones.right_hz, c.right_hz) << c.frequency;
  }
}

TEST_F(StationSoundTest, AStationPlaysItsTonesOrItsFile) {
  StationSounds sounds;
  FmStation radio;
  radio.name = "Radio";
  radio.frequency = 88'800'000;
  const SoundSource& tones = sounds.Of(radio, {});
  const ToneGenerator expected(1200, 1800);
  // A stride of 7 spreads the comparison over about 300 indices rather than checking all 2000.
  for (std::uint64_t n = 0; n < 2000; n += 7) {
    EXPECT_EQ(tones.Sample(0, n), expected.Sample(0, n)) << n;
    EXPECT_EQ(tones.Sample(1, n), expected.Sample(1, n)) << n;
  }
  // A second request for the same station and an empty path returns the same object, not a new
  // one.
  EXPECT_EQ(&sounds.Of(radio, {}), &tones);  // made once

  const std::vector<std::int16_t> samples = {100, -100, 200, -200, 300, -300};
  // These are interleaved stereo samples, three frames: (100, -100), (200, -200), (300, -300).
  WriteWave(directory_ / "radio.wav", 2, 48000, samples);
  const SoundSource& file = sounds.Of(radio, directory_ / "radio.wav");
  for (std::uint64_t n = 0; n < 9; ++n) {
    // The file loops: index n plays frame n mod 3, so n = 4 gives 200 on the left and -200 on the
    // right.
    EXPECT_EQ(file.Sample(0, n), samples[2 * (n % 3)]) << n;
    EXPECT_EQ(file.Sample(1, n), samples[2 * (n % 3) + 1]) << n;
  }
  // A file gone since the air was read: the tones.
  const SoundSource& gone = sounds.Of(radio, directory_ / "gone.wav");
  // Only the returned sound is checked: it matches a 1200/1800 Hz tone pair, as for the station
  // with no file.
  EXPECT_EQ(gone.Sample(0, 123), expected.Sample(0, 123));
}

TEST_F(StationSoundTest, AMonoFileAtAnotherRateIsHeldPerFrameOnBothChannels) {
  // 12 kHz: each frame lasts four 48 kHz samples.
  const std::vector<std::int16_t> samples = {-32768, 0, 32767};
  WriteWave(directory_ / "mono.wav", 1, 12000, samples);
  std::string error;
  const std::unique_ptr<WaveSound> sound =
      WaveSound::Open((directory_ / "mono.wav").string(), &error);
  ASSERT_TRUE(sound) << error;
  EXPECT_EQ(sound->rate(), 12000u);
  EXPECT_EQ(sound->frames(), 3u);
  for (std::uint64_t n = 0; n < 30; ++n) {
    // Each 12 kHz frame spans four indices, and the three frames wrap; for example, n = 13 gives
    // 13 / 4 = 3, and 3 mod 3 = 0, so -32768.
    EXPECT_EQ(sound->Sample(0, n), samples[n / 4 % 3]) << n;
    EXPECT_EQ(sound->Sample(1, n), samples[n / 4 % 3]) << n;
  }
}

TEST_F(StationSoundTest, AFileWithoutFramesIsSilent) {
  WriteWave(directory_ / "empty.wav", 2, 48000, {});
  std::string error;
  const std::unique_ptr<WaveSound> sound =
      WaveSound::Open((directory_ / "empty.wav").string(), &error);
  ASSERT_TRUE(sound) << error;
  // A file with zero frames still opens, and every index reads 0 on both channels.
  EXPECT_EQ(sound->Sample(0, 5), 0);
  EXPECT_EQ(sound->Sample(1, 5), 0);
}

struct RefusedCase {
  const char* name;
  std::string bytes;  // empty: no file
  const char* reason;
};

// The no_format bytes carry a length of 20 because they contain NULs, where a plain C-string
// constructor would stop; no_data keeps the 12-byte RIFF header plus one 8 + 16 byte chunk.
TEST_F(StationSoundTest, FilesThatCannotBePlayedAreRefused) {
  const std::string good = WaveBytes(2, 48000, {1, 2});
  const RefusedCase cases[] = {
      {"absent", "", "cannot be read"},
      {"text", "hello, this is not sound", "not a WAV file"},
      {"short", "RIFF", "not a WAV file"},
      {"no_data", good.substr(0, 12 + 8 + 16), "no format or data chunk"},
      {"no_format", std::string("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20), "no format or data chunk"},
      {"float", WaveBytes(2, 48000, {1, 2}, 3), "not 16-bit PCM of one or two channels"},
      {"eight_bit", WaveBytes(2, 48000, {1, 2}, 1, 8), "not 16-bit PCM of one or two channels"},
      {"six_channels", WaveBytes(6, 48000, {1, 2, 3, 4, 5, 6}),
       "not 16-bit PCM of one or two channels"},
      {"no_rate", WaveBytes(2, 0, {1, 2}), "not 16-bit PCM of one or two channels"},
  };
  for (const RefusedCase& c : cases) {
    const fs::path path = directory_ / (std::string(c.name) + ".wav");
    // An empty byte string writes no file, which gives the "absent" case; the temporary stream
    // writes and closes within this statement.
    if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
    std::string error;
    EXPECT_EQ(WaveSound::Open(path.string(), &error), nullptr) << c.name;
    // The error reads as the path, a colon and a space, then the reason.
    EXPECT_EQ(error, path.string() + ": " + c.reason) << c.name;
  }
}

}  // namespace
}  // namespace tvb::sim::testing
