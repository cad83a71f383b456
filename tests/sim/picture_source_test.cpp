// Picture sources: Y4M files (4:2:0 and 4:2:2, copied or scaled to the output size, looped)
// as the analog picture, and the files that are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "sim/y4m_picture_source.h"
#include "tests/sim/analog_fixture.h"

namespace tvb::sim::testing {
namespace {

// The test file's samples: distinct per position, plane and frame, with the reserved values
// 0 and 255 at the first two luma samples of frame 0.
std::uint8_t Luma(std::uint32_t x, std::uint32_t y, std::uint32_t frame) {
  // Samples are kept in 16..215, e.g. x = 1, y = 0, frame 1 gives 16 + 47 = 63. Only frame 0's
  // first two samples use 0 and 255, so they exercise the clamp in Expected.
  if (frame == 0 && y == 0 && x < 2) return x == 0 ? 0 : 255;
  return static_cast<std::uint8_t>(16 + (x * 7 + y * 3 + frame * 40) % 200);
}
std::uint8_t Chroma(unsigned plane, std::uint32_t x, std::uint32_t y, std::uint32_t frame) {
  // Plane 0 falls in 40..189 and plane 1 in 60..209, so chroma never needs clamping.
  return static_cast<std::uint8_t>(40 + plane * 20 + (x * 11 + y * (5 + plane) + frame * 9) % 150);
}

struct Y4mCase {
  const char* name;
  const char* colour_space;  // the C parameter, empty for none (4:2:0)
  bool chroma_420;
  std::uint32_t width;
  std::uint32_t height;
};

class Y4mTest : public AnalogFixture, public ::testing::WithParamInterface<Y4mCase> {
 protected:
  static constexpr std::uint32_t kFrames = 3;
  static constexpr std::uint32_t kOutWidth = 48;
  static constexpr std::uint32_t kOutHeight = 72;

  // The process id and case name go into the path so that parallel runs and the cases of one run
  // never share a file.
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("tvb_y4m_" + std::to_string(::getpid()) + "_" + GetParam().name + ".y4m");
  }
  void TearDown() override { std::filesystem::remove(path_); }

  void WriteFile(const Y4mCase& c) {
    std::ofstream file(path_, std::ios::binary);
    // This header gives the YUV4MPEG2 size, frame rate, interlacing and aspect. The X parameter
    // added below is one the reader must skip.
    file << "YUV4MPEG2 W" << c.width << " H" << c.height << " F30000:1001 It A1:1";
    // With no C parameter the file uses the format's default 4:2:0.
    if (*c.colour_space != '\0') file << " C" << c.colour_space;
    file << " XYSCSS=TEST\n";
    // 4:2:0 chroma has half the rows, rounded up; 4:2:2 keeps every row.
    const std::uint32_t chroma_height = c.chroma_420 ? (c.height + 1) / 2 : c.height;
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      // Frame 1's header carries a parameter, so the reader must skip parameters on FRAME lines
      // too.
      file << (f == 1 ? "FRAME Ixyz\n" : "FRAME\n");
      for (std::uint32_t y = 0; y < c.height; ++y) {
        for (std::uint32_t x = 0; x < c.width; ++x) file.put(static_cast<char>(Luma(x, y, f)));
      }
      for (unsigned plane = 0; plane < 2; ++plane) {
        for (std::uint32_t y = 0; y < chroma_height; ++y) {
          // Both formats halve the chroma width, rounded up: width 35 gives 18 chroma columns.
          for (std::uint32_t x = 0; x < (c.width + 1) / 2; ++x) {
            file.put(static_cast<char>(Chroma(plane, x, y, f)));
          }
        }
      }
    }
  }

  // File frame `f` in UYVY at the output size, by nearest sample, reserved values clamped.
  static std::vector<std::uint8_t> Expected(const Y4mCase& c, std::uint32_t f) {
    std::vector<std::uint8_t> frame;
    auto clamp = [](std::uint8_t v) { return std::clamp<std::uint8_t>(v, 1, 254); };
    for (std::uint32_t y = 0; y < kOutHeight; ++y) {
      // Scaling takes the nearest sample at or below the position, e.g. height 36 into 72 rows
      // maps row 5 to source row 2. For 4:2:0 the chroma row is halved again.
      const std::uint32_t sy = y * c.height / kOutHeight;
      const std::uint32_t cy = c.chroma_420 ? sy / 2 : sy;
      for (std::uint32_t x = 0; x < kOutWidth; x += 2) {
        // Each output pixel pair takes its chroma from the even pixel's column. Width 24 into 48
        // maps x = 6 to luma columns 3 and 3 and chroma column 1.
        const std::uint32_t sx0 = x * c.width / kOutWidth;
        const std::uint32_t sx1 = (x + 1) * c.width / kOutWidth;
        // The bytes are pushed in U, Y0, V, Y1 order, which is the UYVY layout the stream carries.
        frame.push_back(clamp(Chroma(0, sx0 / 2, cy, f)));
        frame.push_back(clamp(Luma(sx0, sy, f)));
        frame.push_back(clamp(Chroma(1, sx0 / 2, cy, f)));
        frame.push_back(clamp(Luma(sx1, sy, f)));
      }
    }
    return frame;
  }

  std::filesystem::path path_;
};

TEST_P(Y4mTest, FramesReachTheActiveLinesConvertedToUyvyAndLooped) {
  const Y4mCase& c = GetParam();
  WriteFile(c);
  std::string error;
  auto source = Y4mPictureSource::Open(path_.string(), &error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_EQ(source->frames(), kFrames);
  // The file is set before tuning and sizing, so the source must follow output-size changes made
  // after it.
  ASSERT_TRUE(signal().SetPictureFile(path_.string(), &error)) << error;
  Tune(AnalogStandard::kNtscM);
  SetOutputSize(kOutWidth, kOutHeight);
  for (std::uint32_t frame = 0; frame < 2 * kFrames; ++frame) {
    // Frame numbers start at 3000, a multiple of three, so output frame n shows file frame n mod
    // 3. Running 2 × kFrames frames checks that the file loops.
    EXPECT_EQ(WovenFrame(1000 * kFrames + frame), Expected(c, frame % kFrames)) << frame;
  }
}

// The scaled cases use half and double the output size. The odd 35 × 51 case exercises rounded-up
// chroma widths.
INSTANTIATE_TEST_SUITE_P(Files, Y4mTest,
                         ::testing::Values(Y4mCase{"Plain420", "", true, 48, 72},
                                           Y4mCase{"Jpeg420", "420jpeg", true, 48, 72},
                                           Y4mCase{"Mpeg2420Scaled", "420mpeg2", true, 24, 36},
                                           Y4mCase{"Chroma422", "422", false, 48, 72},
                                           Y4mCase{"Chroma422Scaled", "422", false, 96, 144},
                                           Y4mCase{"Chroma422OddSize", "422", false, 35, 51}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(AnalogFixture, AnEmptyPictureFileRestoresTheTestPattern) {
  Tune(AnalogStandard::kNtscM);
  const std::vector<std::uint8_t> pattern = WovenFrame(3);
  struct Grey : PictureSource {
    void Render(std::uint64_t, std::uint32_t, std::uint32_t,
                std::span<std::uint8_t> uyvy) override {
      // Grey ignores the frame number and size and fills the whole buffer with 100.
      std::fill(uyvy.begin(), uyvy.end(), 100);
    }
  };
  signal().SetPictureSource(std::make_unique<Grey>());
  EXPECT_EQ(WovenFrame(3), std::vector<std::uint8_t>(pattern.size(), 100));
  std::string error;
  // A file that fails to open leaves the current source in place.
  EXPECT_FALSE(signal().SetPictureFile("/nonexistent/picture.y4m", &error));
  EXPECT_EQ(WovenFrame(3), std::vector<std::uint8_t>(pattern.size(), 100)) << "unchanged";
  // An empty path is accepted and puts the built-in test pattern back.
  EXPECT_TRUE(signal().SetPictureFile("", &error));
  EXPECT_EQ(WovenFrame(3), pattern);
}

struct RefusedCase {
  const char* name;
  std::string content;  // nothing: no file at all
  const char* reason;
};

class Y4mRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Y4mRefusedTest, FilesThatCannotBePlayedAreRefusedWithAReason) {
  const RefusedCase& c = GetParam();
  const auto path = std::filesystem::temp_directory_path() /
                    ("tvb_y4m_refused_" + std::to_string(::getpid()) + c.name);
  // Empty content means no file is written, which is how the Missing case gets "cannot open".
  if (!c.content.empty()) std::ofstream(path, std::ios::binary) << c.content;
  std::string error;
  EXPECT_EQ(Y4mPictureSource::Open(path.string(), &error), nullptr);
  // Open must return null and put a reason containing the expected text into error.
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  std::filesystem::remove(path);
}

// A 4 × 2 4:2:0 frame needs 8 luma bytes plus 2 × 2 chroma bytes, 12 in all, so 11 is short. The
// 4:4:4 case holds a whole 24-byte frame, so it is refused for its colour space and not its size.
INSTANTIATE_TEST_SUITE_P(
    Files, Y4mRefusedTest,
    ::testing::Values(RefusedCase{"Missing", "", "cannot open"},
                      RefusedCase{"NotY4m", "RIFF....WAVEfmt \n", "not a YUV4MPEG2 file"},
                      RefusedCase{"Chroma444",
                                  "YUV4MPEG2 W4 H2 C444\nFRAME\n" + std::string(24, 'x'),
                                  "C444 is not 4:2:0 or 4:2:2"},
                      RefusedCase{"NoSize", "YUV4MPEG2 W0 H2\nFRAME\n", "no valid frame size"},
                      RefusedCase{"ShortFrame",
                                  "YUV4MPEG2 W4 H2 C420jpeg\nFRAME\n" + std::string(11, 'x'),
                                  "no whole frame"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvb::sim::testing
