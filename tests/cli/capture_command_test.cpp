// `tvbridge capture` run in-process on the virtual boards: the files it writes hold what the
// board sent (pictures, tones, captions), the crossbar input, surprise removal and the
// command-line errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/interrupt_guard.h"
#include "sim/analog_signal_generator.h"
#include "sim/board_file.h"
#include "sim/caption_encoder.h"
#include "tests/cli/caption_cues.h"
#include "tests/cli/capture_files.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

class CaptureCommandTest : public ScratchTest {
 protected:
  ToolResult Capture(std::vector<std::string> args) {
    args.insert(args.begin(), "capture");
    return RunTool(args);
  }
};

TEST_F(CaptureCommandTest, SixtyFramesOfY4mThatPlayersRead) {
  const std::string video = Path("out.y4m");
  const ToolResult result = Capture({"--frames", "60", "--video", video});
  ASSERT_EQ(result.code, 0) << result.err;
  const Y4m y4m = ParseY4m(ReadFile(video), kFrameBytes422);
  EXPECT_EQ(y4m.header, "YUV4MPEG2 W720 H480 F30000:1001 Ip A1:1 C422");
  EXPECT_EQ(y4m.frames.size(), 60u);
  EXPECT_EQ(ReadFile(video).size(), y4m.header.size() + 1 + 60 * (6 + kFrameBytes422));
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  const std::string probe =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,nb_read_frames -of csv=p=0 " +
      video + " > " + Path("probe.txt");
  ASSERT_EQ(std::system(probe.c_str()), 0);
  EXPECT_EQ(ReadFile(Path("probe.txt")), "720,480,60\n");
}

// The camera on the composite jack shows the file.
TEST_F(CaptureCommandTest, SignalFileComesBackPixelForPixel) {
  std::vector<std::string> input;
  WriteFile(Path("in.y4m"), SignalFile(&input));
  const std::string video = Path("out.y4m");
  const ToolResult result = Capture(
      {"--input", "composite", "--signal", Path("in.y4m"), "--frames", "10", "--video", video});
  ASSERT_EQ(result.code, 0) << result.err;
  const Y4m y4m = ParseY4m(ReadFile(video), kFrameBytes422);
  ASSERT_EQ(y4m.frames.size(), 10u);
  ExpectLoopedRun(y4m.frames, input);
}

// Y8 keeps the luma of the bridge's UYVY lines: each field of the pictures is the same field of
// the file's Y plane. The shipped boards are high-speed ones, whose video pin offers Y8 at
// 720x576 only, in which a 525-line signal fills 480 lines; a full-speed stick offers NTSC Y8.
// Its stream cannot carry every field, so a picture's two fields may come from different
// frames of the file.
TEST_F(CaptureCommandTest, Y8SignalFileComesBackAsItsLumaPlane) {
  constexpr std::size_t kLine = 720;
  constexpr std::size_t kLumaBytes = kLine * 480;
  std::vector<std::string> input;
  WriteFile(Path("in.y4m"), SignalFile(&input));
  const std::string board = CopyBoard("capture-stick", {"strap = 0x00000080"});
  const std::string video = Path("y8.y4m");
  const ToolResult result =
      Capture({"--board", board, "--input", "composite", "--format", "y8", "--signal",
               Path("in.y4m"), "--frames", "10", "--video", video});
  ASSERT_EQ(result.code, 0) << result.err;
  const Y4m y4m = ParseY4m(ReadFile(video), kLumaBytes);
  EXPECT_EQ(y4m.header, "YUV4MPEG2 W720 H480 F30000:1001 Ip A1:1 Cmono");
  ASSERT_EQ(y4m.frames.size(), 10u);
  // The lines of field `parity` of a picture (the Y plane comes first in the file's frames).
  const auto field = [](const std::string& picture, std::size_t parity) {
    std::string lines;
    for (std::size_t at = parity * kLine; at < kLumaBytes; at += 2 * kLine) {
      lines += picture.substr(at, kLine);
    }
    return lines;
  };
  for (std::size_t n = 0; n < y4m.frames.size(); ++n) {
    for (std::size_t parity = 0; parity < 2; ++parity) {
      const std::string captured = field(y4m.frames[n], parity);
      EXPECT_TRUE(
          std::any_of(input.begin(), input.end(),
                      [&](const std::string& frame) { return field(frame, parity) == captured; }))
          << "field " << parity << " of frame " << n << " is none of the input's";
    }
  }
}

TEST_F(CaptureCommandTest, AudioHoldsTheBoardsTones) {
  const std::string audio = Path("out.wav");
  const ToolResult result = Capture(
      {"--input", "composite", "--duration", "1", "--video", Path("out.y4m"), "--audio", audio});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string wav = ReadFile(audio);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  const std::uint32_t rate = Le32(wav, 24);
  const std::string pcm = wav.substr(44);
  ASSERT_GT(pcm.size(), rate * 4 / 2) << "less than half a second of audio";
  EXPECT_NEAR(Frequency(pcm, 0, rate), 1000.0, 20.0);
  EXPECT_NEAR(Frequency(pcm, 1, rate), 1500.0, 30.0);
  if (!HaveProgram("sox")) GTEST_SKIP() << "sox is not installed";
  EXPECT_NEAR(SoxFrequency(audio, 1, Path("left.txt")), 1000.0, 20.0);
  EXPECT_NEAR(SoxFrequency(audio, 2, Path("right.txt")), 1500.0, 30.0);
}

// The capture filters of the shipped boards have no caption pin: the tool reads line 21 of
// the VBI pin's first fields, from a VBI pin of its own or from the one the VBI file comes from.
struct CaptionCase {
  const char* name;
  std::vector<std::string> outputs;  // besides --cc
};

class CaptionCaptureTest : public CaptureCommandTest,
                           public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionCaptureTest, CaptionsAreTheBytesTheBoardSent) {
  const std::string cc = Path("out.cc");
  // More than a caption cycle, so that the pairs hold text and codes, not only nulls.
  std::vector<std::string> args = {"--input", "composite", "--duration", "5", "--cc", cc};
  for (const std::string& output : GetParam().outputs) {
    args.push_back(output);
    args.push_back(Path("out." + output.substr(2)));
  }
  const ToolResult result = Capture(args);
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string bytes = ReadFile(cc);
  ASSERT_GE(bytes.size(), 2 * sim::CaptionEncoder::kCycleFrames);
  ASSERT_EQ(bytes.size() % 2, 0u);
  const auto pair = [&bytes](std::size_t i) {
    return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(bytes[2 * i]),
                                       static_cast<std::uint8_t>(bytes[2 * i + 1])};
  };
  // The camera's first-field pairs, one per frame, from some field on.
  const auto sent_from = [&](std::uint64_t start) {
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
      if (pair(i) != sim::AnalogSignalGenerator::CaptionBytes(nullptr, start + 2 * i)) {
        return false;
      }
    }
    return true;
  };
  std::uint64_t start = 0;
  while (start < 40000 && !sent_from(start)) start += 2;
  EXPECT_LT(start, 40000u) << "the pairs are no run of the camera's";
}

INSTANTIATE_TEST_SUITE_P(Outputs, CaptionCaptureTest,
                         ::testing::Values(CaptionCase{"WithVideo", {"--video"}},
                                           CaptionCase{"WithVbiLines", {"--vbi"}},
                                           CaptionCase{"Alone", {}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CaptureCommandTest, SccCaptionsReadByFfmpegAndSrtCaptionsHoldTheSameText) {
  const std::string scc = Path("out.scc");
  const std::string srt = Path("out.srt");
  for (const std::string& file : {scc, srt}) {
    const ToolResult result = Capture({"--input", "composite", "--duration", "10", "--cc", file});
    ASSERT_EQ(result.code, 0) << result.err;
  }
  ExpectCaptionFiles("KESTREL CAMERA", scc, srt, Path("ffmpeg.srt"));
}

// UYVY, and Y8 as the README's example takes it: at 720x576, the one Y8 size of a high-speed
// board, whose first 480 lines the 525-line camera fills. The stick with the hardware encoder
// captures the same way, its encoder loaded and idle.
struct StickCase {
  std::string name;
  std::string board;
  std::vector<std::string> args;
  std::size_t frame_bytes;
};

class CaptureStickTest : public CaptureCommandTest,
                         public ::testing::WithParamInterface<StickCase> {};

TEST_P(CaptureStickTest, CapturesFromSVideo) {
  const std::string video = Path("out.y4m");
  std::vector<std::string> args = {"--board", GetParam().board, "--input", "svideo", "--frames",
                                   "5",       "--video",        video};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const ToolResult result = Capture(args);
  ASSERT_EQ(result.code, 0) << result.err;
  const Y4m y4m = ParseY4m(ReadFile(video), GetParam().frame_bytes);
  ASSERT_EQ(y4m.frames.size(), 5u);
  // The camera's picture, not the black of an input without a signal: the luma plane holds
  // the white bar.
  const std::string& luma = y4m.frames.back();
  EXPECT_GT(static_cast<unsigned char>(*std::max_element(luma.begin(), luma.begin() + 720 * 480,
                                                         [](char a, char b) {
                                                           return static_cast<unsigned char>(a) <
                                                                  static_cast<unsigned char>(b);
                                                         })),
            180);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureStickTest,
    ::testing::Values(
        StickCase{"Uyvy", "capture-stick", {}, kFrameBytes422},
        StickCase{"Y8", "capture-stick", {"--format", "y8", "--size", "720x576"}, 720 * 576},
        StickCase{"EncoderStick", "encoder-stick", {}, kFrameBytes422}),
    CaseName());

// To a file, and to standard output, which a failed capture keeps too: what a player at the
// other end of a pipe has read cannot be taken back.
class RemovalTest : public CaptureCommandTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RemovalTest, SurpriseRemovalEndsWithFinalisedFiles) {
  const bool to_standard_output = GetParam();
  const std::string video = to_standard_output ? "-" : Path("out.y4m");
  const ToolResult result = Capture({"--unplug-after", "10", "--frames", "60", "--video", video});
  EXPECT_EQ(result.code, 1);
  ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
  EXPECT_NE(result.err.find("the board was removed during the capture"), std::string::npos)
      << result.err;
  // Whole frames only: the file ends with the last frame written before the removal.
  const std::string bytes = to_standard_output ? result.out : ReadFile(video);
  const Y4m y4m = ParseY4m(bytes, kFrameBytes422);
  EXPECT_EQ(y4m.frames.size(), 10u);
  EXPECT_EQ(bytes.size(), y4m.header.size() + 1 + 10 * (6 + kFrameBytes422));
}

INSTANTIATE_TEST_SUITE_P(Outputs, RemovalTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "StandardOutput" : "File"; });

// "-" names the command's data output, which -o sends to a file.
TEST_F(CaptureCommandTest, StandardOutputGoesToTheOutputFile) {
  const std::string video = Path("out.y4m");
  const ToolResult result =
      Capture({"--input", "composite", "--frames", "5", "--video", "-", "-o", video});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(result.out.empty());
  EXPECT_EQ(ParseY4m(ReadFile(video), kFrameBytes422).frames.size(), 5u);
}

// A format the video pin refuses: the error line says what the pin offers, as its ranges and
// intersection tell, and the capture leaves no new file behind; a file that was there stays.
struct RefusedFormatCase {
  std::string name;
  std::vector<std::string> args;      // besides --board
  std::vector<std::string> messages;  // parts of the error line
};

class RefusedFormatTest : public CaptureCommandTest,
                          public ::testing::WithParamInterface<RefusedFormatCase> {
 protected:
  // capture-stick with the hardware encoder's sizes: the scaler takes any size in steps.
  std::string ScalingStick() {
    const std::string shipped = ReadFile(sim::BoardFile::DefaultDirectory() / "capture-stick.reg");
    const std::string flag = "\"Enable_SW_Encoder\"=dword:00000001";
    std::string profile = shipped;
    profile.replace(profile.find(flag), flag.size(), "\"Enable_SW_Encoder\"=dword:00000000");
    return CopyBoard("capture-stick", {}, profile);
  }
};

TEST_P(RefusedFormatTest, SaysWhatThePinOffersAndLeavesNoNewFile) {
  const RefusedFormatCase& c = GetParam();
  const std::string board = c.name.starts_with("Scaling") ? ScalingStick() : "capture-stick";
  for (const bool existed : {false, true}) {
    const std::string video = Path("out.y4m");
    const std::string kept = Path("kept.y4m");
    std::filesystem::remove(video);
    std::filesystem::remove(kept);
    if (existed) {
      WriteFile(video, "before");
      WriteFile(kept, "before");
    }
    std::vector<std::string> args = {"--board", board, "--frames", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The same capture to standard output sent to a file by -o.
    for (const bool through_output : {false, true}) {
      std::vector<std::string> run = args;
      const std::string target = through_output ? kept : video;
      run.insert(run.end(), {"--video", through_output ? "-" : video});
      if (through_output) run.insert(run.end(), {"-o", kept});
      const ToolResult result = Capture(run);
      EXPECT_EQ(result.code, 1);
      ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
      for (const std::string& message : c.messages) {
        EXPECT_NE(result.err.find(message), std::string::npos) << message << "\n" << result.err;
      }
      EXPECT_NE(result.err.find("STATUS_NO_MATCH"), std::string::npos) << result.err;
      EXPECT_EQ(std::filesystem::exists(target), existed) << target;
      if (existed && !through_output) {
        EXPECT_EQ(ReadFile(target), "before");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Capture, RefusedFormatTest,
    ::testing::Values(
        // The README's old example: the high-speed stick offers Y8 only at the PAL size.
        RefusedFormatCase{"Y8AtNtscSize",
                          {"--input", "svideo", "--format", "y8"},
                          {"the video pin takes no y8 picture of 720x480; it offers ",
                           "uyvy 720x480 NTSC-M/M-J PAL-M, ",
                           "uyvy/y8 720x576 PAL-B/D/G/H/I/N/Nc SECAM-B/D/G/H/K/K1/L/L1"}},
        RefusedFormatCase{"SmallPictureWithoutScaler",
                          {"--size", "360x240"},
                          {"takes no uyvy picture of 360x240", "uyvy 720x480 NTSC-M/M-J PAL-M"}},
        RefusedFormatCase{"ScalingOffGranularity",
                          {"--size", "362x240"},
                          {"takes no uyvy picture of 362x240",
                           "uyvy/y8 80x60 to 720x480 in steps of 4x2 NTSC-M/M-J PAL-M, ",
                           "uyvy/y8 88x72 to 720x576 in steps of 4x2 PAL-"}}),
    CaseName());

struct ArgumentCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;  // part of the error line
};

class CaptureArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CaptureArgumentTest, IsAUsageError) {
  std::vector<std::string> args = {"capture"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const ToolResult result = RunTool(args);
  EXPECT_EQ(result.code, 2);
  ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureArgumentTest,
    ::testing::Values(
        ArgumentCase{"no_output", {"--frames", "1"}, "nothing to write"},
        ArgumentCase{"bad_size", {"--size", "720by480", "--video", "x"}, "WIDTHxHEIGHT"},
        ArgumentCase{"zero_size", {"--size", "0x480", "--video", "x"}, "WIDTHxHEIGHT"},
        ArgumentCase{"bad_format", {"--format", "rgb", "--video", "x"}, "--format"},
        ArgumentCase{"bad_input", {"--input", "hdmi", "--video", "x"}, "--input"},
        ArgumentCase{"frames_and_duration",
                     {"--frames", "1", "--duration", "1", "--video", "x"},
                     "excludes"},
        ArgumentCase{"zero_frames", {"--frames", "0", "--video", "x"}, "--frames"},
        ArgumentCase{"two_standard_outputs",
                     {"--video", "-", "--cc", "-"},
                     "only one output can be standard output"},
        ArgumentCase{
            "missing_signal", {"--signal", "/nonexistent.y4m", "--video", "x"}, "--signal"}),
    CaseName());

TEST(InterruptGuardTest, SigintRequestsTheEndAndTheOldHandlerComesBack) {
  const auto previous = std::signal(SIGINT, SIG_IGN);
  {
    const InterruptGuard guard;
    EXPECT_FALSE(InterruptGuard::Requested());
    std::raise(SIGINT);
    EXPECT_TRUE(InterruptGuard::Requested());
  }
  EXPECT_EQ(std::signal(SIGINT, previous), SIG_IGN);
}

}  // namespace
}  // namespace tvb::cli::testing
