// `tvbridge encode` on the encoder stick, read back with ffprobe and ffmpeg: MPEG-2 video of
// the coded size and rate with layer II audio, the asked number of pictures, the average bit
// rate of constant-rate coding, the GOP structure of --gop, --anchor and --closed-gop, and
// the decoded pictures against the signal the board was shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

constexpr int kFrames = 150;

class EncodeCommandTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) {
      GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    }
  }
  ToolResult Encode(std::vector<std::string> args) {
    args.insert(args.begin(), {"encode", "--board", "encoder-stick", "--frames",
                               std::to_string(kFrames), "-o", Path("out.ts")});
    return RunTool(args);
  }
  // What `command` writes, with the stream file as its last argument.
  std::string Probe(const std::string& command) { return Output(command + " " + Path("out.ts")); }
  std::string Output(const std::string& command) {
    const std::string line = command + " > " + Path("probe.txt") + " 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return ReadFile(Path("probe.txt"));
  }
  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
};

// The picture types in display order: an I picture opens each GOP, an anchor every `anchor`
// pictures, B pictures between; a closed GOP ends on a P picture.
std::string ExpectedTypes(int gop, int anchor, bool closed, int count) {
  std::string types;
  for (int i = 0; i < count; ++i) {
    const int k = i % gop;
    char type = k % anchor == 0 ? 'P' : 'B';
    if (closed && k == gop - 1) type = 'P';
    if (k == 0) type = 'I';
    types += type;
  }
  return types;
}

TEST_F(EncodeCommandTest, StreamIsMpeg2OfTheCodedSizeAndRateWithAudio) {
  const ToolResult result = Encode({});
  ASSERT_EQ(result.code, 0) << result.err;
  // The stream's line comes first, its program's copy after it.
  const std::vector<std::string> video =
      Lines(Probe("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                  "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0"));
  ASSERT_FALSE(video.empty());
  std::string stream = video.front();
  while (stream.ends_with(',')) stream.pop_back();  // the empty side-data column
  EXPECT_EQ(stream, "mpeg2video,720,480,30000/1001," + std::to_string(kFrames));
  const std::vector<std::string> audio =
      Lines(Probe("ffprobe -v error -select_streams a:0 -show_entries "
                  "stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0"));
  ASSERT_FALSE(audio.empty());
  EXPECT_EQ(audio.front(), "mp2,48000,2,384000");
}

struct GopCase {
  const char* name;
  std::vector<std::string> args;
  int gop;
  int anchor;
  bool closed;
  double bit_rate;  // the constant rate asked for; 0: variable, not compared
};

class EncodeGopTest : public EncodeCommandTest, public ::testing::WithParamInterface<GopCase> {};

TEST_P(EncodeGopTest, GopStructureAndBitRateAreTheSettings) {
  const GopCase& c = GetParam();
  const ToolResult result = Encode(c.args);
  ASSERT_EQ(result.code, 0) << result.err;
  std::string types;
  for (const std::string& line :
       Lines(Probe("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of "
                   "csv=p=0"))) {
    types += line.front();
  }
  // The last GOP may end on pictures coded ahead of the B pictures that the cut left out.
  ASSERT_EQ(types.size(), static_cast<std::size_t>(kFrames));
  const std::size_t whole = kFrames / c.gop * c.gop - c.gop;
  EXPECT_EQ(types.substr(0, whole),
            ExpectedTypes(c.gop, c.anchor, c.closed, kFrames).substr(0, whole));

  double bits = 0;
  int pictures = 0;
  for (const std::string& line :
       Lines(Probe("ffprobe -v error -select_streams v:0 -show_entries packet=size -of "
                   "csv=p=0"))) {
    bits += 8.0 * std::stod(line);
    ++pictures;
  }
  ASSERT_EQ(pictures, kFrames);
  const double rate = bits / (pictures * 1001.0 / 30000.0);
  if (c.bit_rate != 0) {
    EXPECT_NEAR(rate, c.bit_rate, c.bit_rate / 10);
  } else {
    // Variable rate spends what the picture needs, never above the peak.
    EXPECT_LT(rate, 6'000'000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EncodeGopTest,
    ::testing::Values(
        GopCase{"Defaults", {}, 15, 3, false, 5'000'000},
        GopCase{"NoBPictures", {"--gop", "12", "--anchor", "1"}, 12, 1, false, 5'000'000},
        GopCase{"ClosedShortGop",
                {"--gop", "9", "--anchor", "3", "--closed-gop", "--bitrate", "8000000"},
                9,
                3,
                true,
                8'000'000},
        GopCase{"VariableRate",
                {"--gop", "18", "--anchor", "2", "--vbr", "--bitrate", "4000000", "--peak-bitrate",
                 "6000000"},
                18,
                2,
                false,
                0}),
    CaseName());

// The camera on the composite jack shows a still picture; every decoded picture is close to it.
TEST_F(EncodeCommandTest, DecodedPicturesMatchTheSignal) {
  const std::string signal = Path("in.y4m");
  const std::string make =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 "
      "-frames:v 1 -pix_fmt yuv422p " +
      signal;
  ASSERT_EQ(std::system(make.c_str()), 0);
  const ToolResult result = Encode({"--input", "composite", "--signal", signal});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string psnr =
      Output("ffmpeg -nostats -i " + Path("out.ts") + " -stream_loop -1 -i " + signal +
             " -lavfi \"[0:v]format=yuv420p,setpts=N,settb=1[coded];[1:v]format=yuv420p,setpts=N,"
             "settb=1[ref];[coded][ref]psnr=shortest=1\" -f null -");
  const std::size_t at = psnr.find("average:");
  ASSERT_NE(at, std::string::npos) << psnr;
  const std::size_t min_at = psnr.find("min:");
  ASSERT_NE(min_at, std::string::npos) << psnr;
  EXPECT_GT(std::stod(psnr.substr(at + 8)), 30.0) << psnr;
  EXPECT_GT(std::stod(psnr.substr(min_at + 4)), 30.0) << psnr;
}

}  // namespace
}  // namespace tvb::cli::testing
