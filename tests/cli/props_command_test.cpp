// `tvbridge props` on the default board: the listing shows each filter's property values as
// the driver reports them, settings go to the driver, and the maintainer requests reach the
// bridge (seen in the request trace).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

// Each row is looked up within its filter's section by its key, the text before the first space,
// and then compared whole.
TEST(PropsCommandTest, ListsTheValuesOfEveryFilter) {
  const ToolResult result = RunTool({"props"});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string capture = Section(result.out, "Filter analog capture");
  const std::string tuner = Section(result.out, "Filter TV tuner");
  const std::string audio = Section(result.out, "Filter TV audio");
  // Brightness and sharpness show a percent of their range first, then the raw value, range, step
  // and default, each with its own range.
  const std::pair<const std::string*, const char*> rows[] = {
      {&capture, "proc-amp.brightness 50 % (5000 of 0..10000, step 39, default 5000)"},
      {&capture, "proc-amp.sharpness 50 % (50 of 0..100, step 10, default 50)"},
      {&capture, "decoder.standard NTSC-M"},
      {&capture, "decoder.lines 525"},
      {&capture, "driver.version 6.0.111.16"},
      {&capture, "driver.software-encoder yes"},
      {&tuner, "tuner.modes tv fm"},
      {&tuner, "tuner.mode tv"},
      {&tuner, "tuner.country 1"},
      {&audio, "tv-audio.capabilities mono stereo lang-A lang-B lang-C"},
  };
  for (const auto& [section, row] : rows) {
    const std::string key = std::string(row).substr(0, std::string(row).find(' '));
    EXPECT_EQ(Row(*section, key), row) << result.out;
  }
}

// The encoder stick's MPEG encoder filter shows the encoder's settings and its firmware.
TEST(PropsCommandTest, ListsTheEncodersSettings) {
  const ToolResult result = RunTool({"props", "--board", "encoder-stick"});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string encoder = Section(result.out, "Filter MPEG encoder");
  // These rows show the encoder's settings before anything is set, and all of them are compared
  // exactly.
  for (const char* row :
       {"encoder.rate-control constant", "encoder.bit-rate 5000000",
        "encoder.peak-bit-rate 7000000", "encoder.gop 15", "encoder.anchor-distance 3",
        "encoder.closed-gop 0", "encoder.stream-type 14", "encoder.frame-size 720x480"}) {
    const std::string key = std::string(row).substr(0, std::string(row).find(' '));
    EXPECT_EQ(Row(encoder, key), row) << result.out;
  }
  // The firmware value is not fixed, so the test only requires that it is not zero.
  EXPECT_NE(Row(encoder, "encoder.firmware"), "encoder.firmware 0x00000000") << result.out;
  // On this board the capture filter reports no software encoder, where the default board reports
  // yes.
  EXPECT_EQ(Row(Section(result.out, "Filter analog capture"), "driver.software-encoder"),
            "driver.software-encoder no");
}

// name becomes the test name. out is compared byte for byte with standard output.
struct PropsCase {
  std::string name;
  std::vector<std::string> args;
  std::string out;    // the output, exactly
  std::string trace;  // a line the request trace holds; empty: none checked
};

class PropsRequestTest : public ::testing::TestWithParam<PropsCase> {};

TEST_P(PropsRequestTest, ReachesTheDriver) {
  // --trace comes before the case's arguments, so the request trace goes to the error stream while
  // standard output stays exact.
  std::vector<std::string> args = {"props", "--trace"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const ToolResult result = RunTool(args);
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, GetParam().out);
  if (!GetParam().trace.empty()) {
    EXPECT_NE(result.err.find(GetParam().trace), std::string::npos) << GetParam().trace;
  }
}

// A setting echoes "name = value". A register write prints nothing, and its only sign is the
// host.w line in the trace.
INSTANTIATE_TEST_SUITE_P(
    Props, PropsRequestTest,
    ::testing::Values(
        PropsCase{
            "Brightness", {"set", "proc-amp.brightness", "80"}, "proc-amp.brightness = 80\n", ""},
        PropsCase{
            "Standard", {"set", "decoder.standard", "PAL-B"}, "decoder.standard = PAL-B\n", ""},
        PropsCase{"TunerFrequency",
                  {"set", "tuner.frequency", "67.25M"},
                  "tuner.frequency = 67.25M\n",
                  ""},
        PropsCase{"TvAudioMode",
                  {"set", "tv-audio.mode", "stereo+lang-A"},
                  "tv-audio.mode = stereo+lang-A\n",
                  ""},
        // Host register 0x00 holds the board's strap value.
        PropsCase{"RegisterRead", {"reg", "read", "0x0"}, "0x000 = 0x00000085\n", "host.r 0x000"},
        PropsCase{"RegisterReadOneByte", {"reg", "read", "0", "--size", "1"}, "0x000 = 0x85\n", ""},
        PropsCase{"RegisterWrite",
                  {"reg", "write", "0x1F0", "0x12345678"},
                  "",
                  "host.w 0x1F0 = 0x12345678"}),
    CaseName());

TEST(PropsCommandTest, GpioAndI2cReadsAnswer) {
  const ToolResult gpio = RunTool({"props", "gpio", "read"});
  ASSERT_EQ(gpio.code, 0) << gpio.err;
  EXPECT_TRUE(gpio.out.starts_with("gpio = 0x")) << gpio.out;
  // The GPIO value is not fixed, so only its form is checked: "0x" and eight hex digits.
  EXPECT_EQ(gpio.out.size(), std::string("gpio = 0x00000000\n").size()) << gpio.out;
  // The tuner chip at 7-bit 0x60 on port 2 answers one byte.
  const ToolResult i2c = RunTool({"props", "i2c", "read", "2", "0x60", "1"});
  ASSERT_EQ(i2c.code, 0) << i2c.err;
  // One byte is printed as "0x" and two hex digits.
  EXPECT_EQ(i2c.out.size(), std::string("0x00\n").size()) << i2c.out;
}

}  // namespace
}  // namespace tvb::cli::testing
