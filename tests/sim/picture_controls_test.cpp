// The video decoder's picture controls: the bytes the driver writes into the A/V core's
// brightness, contrast, sharpness, saturation and hue registers change the picture of the
// BT.656 stream the way the registers say, and the default values leave it as it comes.
#include "sim/picture_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/test_pattern_source.h"
#include "tests/sim/analog_fixture.h"

namespace tvb::sim::testing {
namespace {

constexpr std::uint32_t kWidth = 720;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint64_t kFrame = 5;

struct Pixel {
  int y;
  int u;
  int v;
};

int Clamped(int value) {
  return std::clamp(value, 1, 254);
}

// Rounded to the nearest, halves away from zero.
int Scaled(int distance, int gain) {
  const int product = distance * gain;
  return product >= 0 ? (product + 64) / 128 : -((-product + 64) / 128);
}

class PictureControlsTest : public AnalogFixture {
 protected:
  PictureControlsTest() {
    Tune(AnalogStandard::kNtscM);
    SetOutputSize(kWidth, kHeight);
  }

  // A byte write into the A/V core as the bridge's I2C port 0 carries it: the two address
  // bytes low first, then the data.
  void WriteByte(std::uint16_t address, std::uint8_t value) {
    RegisterFile& core = bridge_.blocks().av_core();
    ASSERT_TRUE(core.Start(false));
    const std::uint8_t message[] = {static_cast<std::uint8_t>(address & 0xFF),
                                    static_cast<std::uint8_t>(address >> 8), value};
    ASSERT_TRUE(core.Write(message));
  }

  // The centre pixel pair of each colour bar, mid-height.
  static std::vector<Pixel> BarCentres(const std::vector<std::uint8_t>& frame) {
    std::vector<Pixel> pixels;
    const std::size_t row = std::size_t{kWidth} * 2 * (kHeight / 2);
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
      const std::size_t at = row + 2 * ((2 * bar + 1) * kWidth / 16 & ~1u);
      pixels.push_back({frame[at + 1], frame[at], frame[at + 2]});
    }
    return pixels;
  }

  std::vector<std::uint8_t> MidLineLuma(const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint8_t> luma;
    const std::size_t row = std::size_t{kWidth} * 2 * (kHeight / 2);
    for (std::uint32_t x = 0; x < kWidth; ++x) luma.push_back(frame[row + 2 * x + 1]);
    return luma;
  }
};

TEST_F(PictureControlsTest, PowerOnAndDriverDefaultsLeaveThePictureAsItComes) {
  std::vector<std::uint8_t> expected(std::size_t{kWidth} * 2 * kHeight);
  TestPatternSource().Render(kFrame, kWidth, kHeight, expected);
  EXPECT_EQ(WovenFrame(kFrame), expected);

  // What the driver writes for its defaults (5000 each, sharpness 50), with the mode bits
  // it sets beside them.
  const std::pair<std::uint16_t, std::uint8_t> defaults[] = {
      {0x414, 0x00}, {0x415, 0x80}, {0x416, 0x15}, {0x420, 0x80},
      {0x421, 0x80}, {0x422, 0x00}, {0x423, 0x21},
  };
  for (const auto& [address, value] : defaults) WriteByte(address, value);
  EXPECT_EQ(WovenFrame(kFrame), expected);
}

// Each control by its register bytes, seen at the centres of the colour bars.
TEST_F(PictureControlsTest, RegisterBytesChangeTheBarsTheWayTheControlsSay) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::function<Pixel(const Pixel&)> expected;
  };
  const Case cases[] = {
      {"brightness +20",
       {{0x414, 0x14}},
       [](const Pixel& p) {
         return Pixel{p.y + 20, p.u, p.v};
       }},
      {"brightness -16",
       {{0x414, 0xF0}},
       [](const Pixel& p) {
         return Pixel{Clamped(p.y - 16), p.u, p.v};
       }},
      {"contrast x2 around black",
       {{0x415, 0xFF}},
       [](const Pixel& p) {
         return Pixel{Clamped(16 + Scaled(p.y - 16, 255)), p.u, p.v};
       }},
      {"contrast x0.5",
       {{0x415, 0x40}},
       [](const Pixel& p) {
         return Pixel{16 + Scaled(p.y - 16, 64), p.u, p.v};
       }},
      {"saturation off",
       {{0x420, 0x00}, {0x421, 0x00}},
       [](const Pixel& p) {
         return Pixel{p.y, 128, 128};
       }},
      {"saturation x2",
       {{0x420, 0xFF}, {0x421, 0xFF}},
       [](const Pixel& p) {
         return Pixel{p.y, Clamped(128 + Scaled(p.u - 128, 255)),
                      Clamped(128 + Scaled(p.v - 128, 255))};
       }},
      {"hue +90 degrees",
       {{0x422, 0x40}},
       [](const Pixel& p) {
         return Pixel{p.y, Clamped(256 - p.v), Clamped(p.u)};
       }},
      {"hue -180 degrees",
       {{0x422, 0x80}},
       [](const Pixel& p) {
         return Pixel{p.y, Clamped(256 - p.u), Clamped(256 - p.v)};
       }},
      {"blanked",
       {{0x414, 0x00}, {0x420, 0x00}, {0x421, 0x00}, {0x415, 0x00}},
       [](const Pixel&) {
         return Pixel{16, 128, 128};
       }},
  };
  const std::vector<Pixel> neutral = BarCentres(WovenFrame(kFrame));
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> restore = {
      {0x414, 0x00}, {0x415, 0x80}, {0x420, 0x80}, {0x421, 0x80}, {0x422, 0x00}};
  for (const Case& c : cases) {
    for (const auto& [address, value] : c.writes) WriteByte(address, value);
    const std::vector<Pixel> bars = BarCentres(WovenFrame(kFrame));
    for (std::size_t bar = 0; bar < bars.size(); ++bar) {
      const Pixel want = c.expected(neutral[bar]);
      EXPECT_EQ(bars[bar].y, want.y) << c.name << ", bar " << bar;
      EXPECT_EQ(bars[bar].u, want.u) << c.name << ", bar " << bar;
      EXPECT_EQ(bars[bar].v, want.v) << c.name << ", bar " << bar;
    }
    for (const auto& [address, value] : restore) WriteByte(address, value);
  }
}

// Sharpness works on the luma's edges only: flat areas keep their values, a peaking setting
// overshoots at the bar edges (more for 7 than 6), the softening one (4) stays between the
// neighbours; without the filter (0 to 3) the luma is flat; the upper bits do not count.
TEST_F(PictureControlsTest, SharpnessPeaksOrSoftensTheEdgesByItsSetting) {
  const std::vector<std::uint8_t> flat = MidLineLuma(WovenFrame(kFrame));
  std::size_t edges = 0;
  int flat_swing = 0;
  for (std::size_t x = 1; x + 1 < flat.size(); ++x) edges += flat[x] != flat[x + 1];
  ASSERT_GT(edges, 4u);
  const auto swing = [](const std::vector<std::uint8_t>& line) {
    int total = 0;
    for (std::size_t x = 1; x < line.size(); ++x) total += std::abs(line[x] - line[x - 1]);
    return total;
  };
  flat_swing = swing(flat);

  struct Case {
    std::uint8_t byte;
    int direction;  // -1 softer, 0 unchanged, 1 sharper
  };
  const Case cases[] = {{0x05, 0}, {0xFD, 0}, {0x00, 0},  {0x03, 0},
                        {0x06, 1}, {0x07, 1}, {0x04, -1}, {0xFC, -1}};
  std::vector<std::uint8_t> softened;
  int sharper_swing = 0;
  for (const Case& c : cases) {
    WriteByte(0x416, c.byte);
    const std::vector<std::uint8_t> line = MidLineLuma(WovenFrame(kFrame));
    const int line_swing = swing(line);
    // The bar centres are flat areas.
    for (std::uint32_t bar = 0; bar < 8; ++bar) {
      const std::size_t x = (2 * bar + 1) * kWidth / 16;
      EXPECT_EQ(line[x], flat[x]) << int{c.byte} << " bar " << bar;
    }
    if (c.direction == 0) {
      EXPECT_EQ(line, flat) << int{c.byte};
    } else if (c.direction > 0) {
      EXPECT_GT(line_swing, flat_swing) << int{c.byte};
      EXPECT_GT(line_swing, sharper_swing) << int{c.byte} << ": 7 peaks more than 6";
      sharper_swing = line_swing;
    } else {
      EXPECT_LT(line_swing, flat_swing + 1) << int{c.byte};
      EXPECT_NE(line, flat) << int{c.byte};
      if (softened.empty()) softened = line;
      EXPECT_EQ(line, softened) << int{c.byte};
    }
  }
}

TEST(PictureControlsApplyTest, OnlyTheNeutralSettingsAreNeutral) {
  PictureControls controls;
  EXPECT_TRUE(controls.IsNeutral());
  controls.sharpness = 0;  // the filter out: flat as well
  EXPECT_TRUE(controls.IsNeutral());
  controls.sharpness = 4;
  EXPECT_FALSE(controls.IsNeutral());
  controls.sharpness = 5;
  controls.hue = 1;
  EXPECT_FALSE(controls.IsNeutral());
  // A small hue turn on a colourless pixel keeps it colourless; on a coloured one it turns
  // the colour towards V.
  std::vector<std::uint8_t> uyvy = {128, 100, 128, 100, 200, 100, 128, 100};
  controls.Apply(4, 1, uyvy);
  EXPECT_EQ(uyvy[0], 128);
  EXPECT_EQ(uyvy[2], 128);
  EXPECT_EQ(uyvy[4], 200);
  EXPECT_EQ(uyvy[6], 130);  // 72 x sin(1.4 degrees) = 1.77
}

}  // namespace
}  // namespace tvb::sim::testing
