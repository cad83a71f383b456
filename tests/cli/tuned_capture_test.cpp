// The tuner end to end through the tool on the default board and its North-American air: a
// channel's capture shows that station (its name on the test pattern) and sounds its tones,
// another channel another station, an empty channel nothing; the station's captions come
// out as SCC and SubRip; a signal file comes back pixel for pixel; FM records the station's tones;
// the picture controls move the pixels; the scan finds the air's stations. On the European air
// the VHF and UHF stations come through the kind-5 and the pair-table tuners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/dot_font.h"
#include "sim/station_sounds.h"
#include "sim/test_pattern_source.h"
#include "tests/cli/caption_cues.h"
#include "tests/cli/capture_files.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

constexpr std::uint32_t kWidth = 720;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint8_t kWhiteLuma = 235;
constexpr std::uint8_t kBlackLuma = 16;

// Whether a planar picture (4:2:2 or luma only) shows `name` where a station's pattern draws
// it: every dot of every letter white, every gap black.
bool ShowsName(const std::string& picture, const std::string& name, std::uint32_t width = kWidth,
               std::uint32_t height = kHeight) {
  const sim::TestPatternSource::Placement at =
      sim::TestPatternSource::NamePlacement(width, height, name.size());
  if (at.letters != name.size() || at.scale == 0) return false;
  const std::uint32_t pitch = sim::TestPatternSource::kGlyphColumns * at.scale;
  for (std::uint32_t i = 0; i < name.size(); ++i) {
    const sim::DotFont::Glyph& glyph = sim::DotFont::Of(name[i]);
    for (std::uint32_t row = 0; row < sim::DotFont::kRows * at.scale; ++row) {
      for (std::uint32_t column = 0; column < pitch; ++column) {
        const bool dot = column < sim::DotFont::kColumns * at.scale &&
                         ((glyph[row / at.scale] >> (4 - column / at.scale)) & 1u) != 0;
        const auto luma = static_cast<std::uint8_t>(
            picture[std::size_t{at.y + row} * width + at.x + i * pitch + column]);
        if (luma != (dot ? kWhiteLuma : kBlackLuma)) return false;
      }
    }
  }
  return true;
}

double MeanLuma(const std::string& picture) {
  const std::size_t pixels = std::size_t{kWidth} * kHeight;
  double sum = 0;
  for (std::size_t i = 0; i < pixels; ++i) sum += static_cast<unsigned char>(picture[i]);
  return sum / static_cast<double>(pixels);
}

class TunedCaptureTest : public ScratchTest {
 protected:
  // Captures `frames` pictures and a second of sound from `args`; the pictures.
  std::vector<std::string> Capture(std::vector<std::string> args, std::size_t frames = 30) {
    args.insert(args.begin(), "capture");
    args.insert(args.end(), {"--frames", std::to_string(frames), "--video", Path("tv.y4m"),
                             "--audio", Path("tv.wav")});
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.code, 0) << result.err;
    const Y4m y4m = ParseY4m(ReadFile(Path("tv.y4m")), kFrameBytes422);
    EXPECT_EQ(y4m.frames.size(), frames);
    if (HaveProgram("ffprobe")) {
      const std::string probe =
          "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
          "stream=width,height,nb_read_frames -of csv=p=0 " +
          Path("tv.y4m") + " > " + Path("probe.txt");
      EXPECT_EQ(std::system(probe.c_str()), 0);
      EXPECT_EQ(ReadFile(Path("probe.txt")), "720,480," + std::to_string(frames) + "\n");
    }
    return y4m.frames;
  }

  // The left and right tone frequencies of the WAV file (zero crossings, and sox when it is
  // installed).
  void ExpectTones(const std::string& wav_path, std::uint32_t carrier) {
    const sim::StationSounds::Tones tones = sim::StationSounds::TonesOf(carrier);
    const std::string wav = ReadFile(wav_path);
    ASSERT_GT(wav.size(), 44u);
    const std::uint32_t rate = Le32(wav, 24);
    const std::string pcm = wav.substr(44);
    ASSERT_GT(pcm.size(), rate) << "less than a quarter second of sound";
    EXPECT_NEAR(Frequency(pcm, 0, rate), tones.left_hz, tones.left_hz * 0.02);
    EXPECT_NEAR(Frequency(pcm, 1, rate), tones.right_hz, tones.right_hz * 0.02);
    if (!HaveProgram("sox")) return;
    EXPECT_NEAR(SoxFrequency(wav_path, 1, Path("left.txt")), tones.left_hz, tones.left_hz * 0.02);
    EXPECT_NEAR(SoxFrequency(wav_path, 2, Path("right.txt")), tones.right_hz,
                tones.right_hz * 0.02);
  }
};

struct StationCase {
  std::string name;
  std::vector<std::string> tuning;
  std::string station;    // its name on the pattern; empty: no station
  std::uint32_t carrier;  // its picture carrier (its tones)
};

class StationCaptureTest : public TunedCaptureTest,
                           public ::testing::WithParamInterface<StationCase> {};

TEST_P(StationCaptureTest, ShowsAndSoundsTheTunedStation) {
  const StationCase& c = GetParam();
  std::vector<std::string> args = {"--input", "tuner"};
  args.insert(args.end(), c.tuning.begin(), c.tuning.end());
  const std::vector<std::string> pictures = Capture(args);
  ASSERT_FALSE(pictures.empty());
  const std::string& last = pictures.back();
  const char* others[] = {"KVTB", "KEST", "WKBR", "WVRT", "KUHF"};
  for (const char* other : others) {
    EXPECT_EQ(ShowsName(last, other), c.station == other) << other;
  }
  if (c.station.empty()) {
    // Nothing received: a plain picture and silence.
    EXPECT_TRUE(std::all_of(last.begin(), last.begin() + kWidth * kHeight,
                            [&](char luma) { return luma == last[0]; }));
    const std::string wav = ReadFile(Path("tv.wav"));
    EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.end(), [](char b) { return b == 0; }));
    return;
  }
  ExpectTones(Path("tv.wav"), c.carrier);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, StationCaptureTest,
    ::testing::Values(
        StationCase{"Channel4", {"--channel", "4"}, "KEST", 67'250'000},
        StationCase{"Channel7", {"--channel", "7", "--country", "us"}, "WKBR", 175'250'000},
        StationCase{"Channel22Uhf", {"--channel", "22", "--country", "1"}, "KUHF", 519'250'000},
        StationCase{
            "Frequency", {"--frequency", "55.25M", "--standard", "NTSC-M"}, "KVTB", 55'250'000},
        StationCase{"CableChannelOnTheAir", {"--channel", "7", "--cable"}, "WKBR", 175'250'000},
        StationCase{"EmptyChannel3", {"--channel", "3"}, "", 61'250'000}),
    CaseName());

struct EuropeanStationCase {
  std::string name;
  std::string board;
  std::string channel;
  std::string station;  // its name on the pattern
};

// Germany's one B/G standard tunes the 7 MHz channels of Bands I and III and the 8 MHz ones
// of UHF alike, on the kind-5 tuner (whose settings differ for B and G) and the pair-table
// kind 4 (one setting for both).
class EuropeanStationCaptureTest : public ScratchTest,
                                   public ::testing::WithParamInterface<EuropeanStationCase> {};

TEST_P(EuropeanStationCaptureTest, ShowsTheTunedStation) {
  constexpr std::uint32_t kPalHeight = 576;
  const EuropeanStationCase& c = GetParam();
  const ToolResult result =
      RunTool({"capture", "--board", c.board, "--country", "de", "--input", "tuner", "--channel",
               c.channel, "--frames", "3", "--format", "y8", "--video", Path("tv.y4m")});
  ASSERT_EQ(result.code, 0) << result.err;
  const Y4m y4m = ParseY4m(ReadFile(Path("tv.y4m")), std::size_t{kWidth} * kPalHeight);
  ASSERT_EQ(y4m.frames.size(), 3u);
  for (const char* station : {"KESTREL EINS", "KESTREL ZWEI", "BRUECKE TV", "VIRTUELL 30"}) {
    EXPECT_EQ(ShowsName(y4m.frames.back(), station, kWidth, kPalHeight), c.station == station)
        << station;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Channels, EuropeanStationCaptureTest,
    ::testing::Values(EuropeanStationCase{"Kind5BandI", "dvb-hybrid", "E2", "KESTREL EINS"},
                      EuropeanStationCase{"Kind5BandIII", "dvb-hybrid", "E5", "KESTREL ZWEI"},
                      EuropeanStationCase{"Kind5Uhf", "dvb-hybrid", "E21", "BRUECKE TV"},
                      EuropeanStationCase{"PairTableBandIII", "dual-dvbt", "E5", "KESTREL ZWEI"},
                      EuropeanStationCase{"PairTableUhf", "dual-dvbt", "E30", "VIRTUELL 30"}),
    CaseName());

// The tuned station's line-21 captions, its name over a programme line, reach both caption
// files: the SCC file as ffmpeg reads it and the SubRip file the tool writes itself.
TEST_F(TunedCaptureTest, CaptionsAreTheTunedStations) {
  const std::string scc = Path("out.scc");
  const std::string srt = Path("out.srt");
  for (const std::string& file : {scc, srt}) {
    const ToolResult result = RunTool(
        {"capture", "--input", "tuner", "--channel", "4", "--duration", "10", "--cc", file});
    ASSERT_EQ(result.code, 0) << result.err;
  }
  ExpectCaptionFiles("KEST", scc, srt, Path("ffmpeg.srt"));
}

// A signal file shown by the tuned station comes back unchanged.
TEST_F(TunedCaptureTest, SignalFileComesBackPixelForPixel) {
  std::vector<std::string> input;
  WriteFile(Path("in.y4m"), SignalFile(&input));
  const std::vector<std::string> pictures =
      Capture({"--input", "tuner", "--channel", "4", "--signal", Path("in.y4m")}, 10);
  ExpectLoopedRun(pictures, input);
}

// Brightness and contrast move the captured pixels the way they say.
TEST_F(TunedCaptureTest, PictureControlsMoveThePixels) {
  const std::vector<std::string> base = {"--input", "tuner", "--channel", "4"};
  double mean[3] = {};
  const char* brightness[] = {"20", "50", "80"};
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--brightness", brightness[i]});
    const std::vector<std::string> pictures = Capture(args, 2);
    ASSERT_FALSE(pictures.empty());
    mean[i] = MeanLuma(pictures.back());
  }
  EXPECT_LT(mean[0] + 5, mean[1]);
  EXPECT_LT(mean[1] + 5, mean[2]);
}

TEST_F(TunedCaptureTest, RadioRecordsTheStationsTones) {
  const std::string wav = Path("fm.wav");
  const ToolResult result =
      RunTool({"radio", "--frequency", "88.5M", "--audio", wav, "--duration", "1"});
  ASSERT_EQ(result.code, 0) << result.err;
  ExpectTones(wav, 88'500'000);
}

TEST_F(TunedCaptureTest, FrequencyOutsideTheTunersRangeIsRefused) {
  for (const char* command : {"capture", "radio"}) {
    const std::string out = Path("out.file");
    std::vector<std::string> args = {command, "--frequency", "2G"};
    args.insert(args.end(), {std::string(command) == "radio" ? "--audio" : "--video", out});
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.code, 1);
    ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
    EXPECT_NE(result.err.find("frequency 2000 MHz is outside the tuner's "), std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(TunedCaptureTest, ScanListsTheAirsStations) {
  const ToolResult result = RunTool({"scan"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("Analog stations of us (1, United States), na-broadcast plan: 5 found"),
            std::string::npos)
      << result.out;
  const std::pair<const char*, const char*> rows[] = {{"2", "55.25 MHz NTSC-M yes"},
                                                      {"4", "67.25 MHz NTSC-M yes"},
                                                      {"7", "175.25 MHz NTSC-M yes"},
                                                      {"13", "211.25 MHz NTSC-M yes"},
                                                      {"22", "519.25 MHz NTSC-M yes"}};
  for (const auto& [channel, row] : rows) {
    EXPECT_TRUE(Row(result.out, channel).starts_with(std::string(channel) + " " + row))
        << channel << "\n"
        << result.out;
  }
  EXPECT_EQ(Row(result.out, "3"), "");
}

}  // namespace
}  // namespace tvb::cli::testing
