// The tuning commands' refusals: bad channels, countries, standards, frequencies and requests
// are refused in one line naming them, before any output file exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

struct RefusalCase {
  std::string name;
  std::vector<std::string> args;  // "OUT" stands for the output file
  int code;                       // 2: the command line is wrong, 1: the command failed
  std::string message;            // part of the error line
};

class TuningRefusalTest : public ScratchTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TuningRefusalTest, OneLineAndNoOutputFile) {
  // The path is fixed before the run so that the last checks can look at the same place and
  // confirm that the tool left no file there.
  const std::string out = Path("out.file");
  std::vector<std::string> args = GetParam().args;
  // Only arguments exactly equal to "OUT" are replaced. A case with no "OUT" (Radio's NoAudio)
  // keeps its arguments, and the test still checks that nothing appeared at the path.
  for (std::string& arg : args) {
    if (arg == "OUT") arg = out;
  }
  const ToolResult result = RunTool(args);
  // Code 2 marks a command line refused while parsing; code 1 marks a refusal that came only after
  // the board was opened (the NoTuner cases).
  EXPECT_EQ(result.code, GetParam().code);
  // ASSERT rather than EXPECT: if the refusal spans zero or several lines, the test stops here and
  // prints the whole stderr instead of also searching it.
  ASSERT_EQ(result.ErrorLines().size(), 1u) << result.err;
  // The expected message is matched as a substring, so a case can pin only a prefix.
  // ChannelOfAnotherPlan stops inside the parenthesis, and ChannelAndFrequency checks just
  // "excludes".
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  // This holds for code 1 as well: the no-tuner refusal comes after the board is known but must
  // still come before the output file is created.
  EXPECT_FALSE(std::filesystem::exists(out));
  // A refusal writes nothing to stdout, so a partial listing or header printed before the check
  // would fail here.
  EXPECT_TRUE(result.out.empty()) << result.out;
}

// Capture refusals: country by name or by number, a channel outside the country's plan, a missing
// cable plan, a bad standard or frequency text, a channel together with a frequency, tuning on a
// non-tuner input, and a brightness over 100. Only NoTuner gets code 1.
INSTANTIATE_TEST_SUITE_P(
    Capture, TuningRefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownCountry",
                    {"capture", "--channel", "4", "--country", "zz", "--video", "OUT"},
                    2,
                    "unknown country zz"},
        RefusalCase{"UnknownCountryCode",
                    {"capture", "--channel", "4", "--country", "999", "--video", "OUT"},
                    2,
                    "unknown country 999"},
        RefusalCase{"UnknownChannel",
                    {"capture", "--channel", "99", "--country", "us", "--video", "OUT"},
                    2,
                    "unknown channel 99 (not in the na-broadcast plan of us (1, United States))"},
        RefusalCase{"ChannelOfAnotherPlan",
                    {"capture", "--channel", "S11", "--country", "de", "--video", "OUT"},
                    2,
                    "unknown channel S11 (not in the europe-broadcast plan of de"},
        RefusalCase{"NoCablePlan",
                    {"capture", "--channel", "21", "--country", "gb", "--cable", "--video", "OUT"},
                    2,
                    "no cable channel plan for gb (44, United Kingdom)"},
        RefusalCase{"UnknownStandard",
                    {"capture", "--standard", "PAL-X", "--video", "OUT"},
                    2,
                    "unknown standard PAL-X"},
        RefusalCase{"UnknownFrequency",
                    {"capture", "--frequency", "55.25Q", "--video", "OUT"},
                    2,
                    "unknown frequency 55.25Q"},
        RefusalCase{"ChannelAndFrequency",
                    {"capture", "--channel", "4", "--frequency", "55.25M", "--video", "OUT"},
                    2,
                    "excludes"},
        RefusalCase{"ChannelOnComposite",
                    {"capture", "--input", "composite", "--channel", "4", "--video", "OUT"},
                    2,
                    "--channel and --frequency need --input tuner"},
        RefusalCase{"BrightnessAbove100",
                    {"capture", "--brightness", "101", "--video", "OUT"},
                    2,
                    "--brightness"},
        // Boards without a tuner refuse once the device says so.
        RefusalCase{"NoTuner",
                    {"capture", "--board", "capture-stick", "--channel", "4", "--video", "OUT"},
                    1,
                    "the board has no tuner input"}),
    CaseName());

// Radio refusals: each of --frequency and --audio is required on its own. "98,1M" is refused
// because a comma is not a decimal point, and a radio run still looks up the country.
INSTANTIATE_TEST_SUITE_P(
    Radio, TuningRefusalTest,
    ::testing::Values(
        RefusalCase{"NoFrequency", {"radio", "--audio", "OUT"}, 2, "--frequency"},
        RefusalCase{"NoAudio", {"radio", "--frequency", "98.1M"}, 2, "--audio"},
        RefusalCase{"BadFrequency",
                    {"radio", "--frequency", "98,1M", "--audio", "OUT"},
                    2,
                    "unknown frequency 98,1M"},
        RefusalCase{"UnknownCountry",
                    {"radio", "--frequency", "98.1M", "--country", "xx", "--audio", "OUT"},
                    2,
                    "unknown country xx"},
        RefusalCase{"NoTuner",
                    {"radio", "--board", "capture-stick", "--frequency", "98.1M", "--audio", "OUT"},
                    1,
                    "the board has no tuner input"}),
    CaseName());

// Scan names its output with -o, and its no-tuner message ("has no TV tuner filter") differs from
// the one capture and radio give.
INSTANTIATE_TEST_SUITE_P(Scan, TuningRefusalTest,
                         ::testing::Values(RefusalCase{"UnknownCountry",
                                                       {"scan", "--country", "zz", "-o", "OUT"},
                                                       2,
                                                       "unknown country zz"},
                                           RefusalCase{"UnknownStandard",
                                                       {"scan", "--standard", "B/W", "-o", "OUT"},
                                                       2,
                                                       "unknown standard B/W"},
                                           RefusalCase{
                                               "NoTuner",
                                               {"scan", "--board", "capture-stick", "-o", "OUT"},
                                               1,
                                               "board capture-stick has no TV tuner filter"}),
                         CaseName());

// Props refusals cover request names, property names and ranges. A register value 0x100 is one
// past the 0xFF that --size 1 can hold, 0x80 is one past the largest 7-bit address 0x7F, and
// lengths 0 and 5 both fall outside 1 to 4.
INSTANTIATE_TEST_SUITE_P(
    Props, TuningRefusalTest,
    ::testing::Values(RefusalCase{"UnknownRequest",
                                  {"props", "frobnicate", "-o", "OUT"},
                                  2,
                                  "unknown props request \"frobnicate\""},
                      RefusalCase{"UnknownProperty",
                                  {"props", "set", "proc-amp.gamma", "5", "-o", "OUT"},
                                  2,
                                  "unknown property proc-amp.gamma"},
                      RefusalCase{"UnsettableProperty",
                                  {"props", "set", "tuner.signal", "5", "-o", "OUT"},
                                  2,
                                  "unknown property tuner.signal (settable: "},
                      RefusalCase{"PictureAbove100",
                                  {"props", "set", "proc-amp.brightness", "101", "-o", "OUT"},
                                  2,
                                  "a picture control takes 0 to 100 (%), not 101"},
                      RefusalCase{"UnknownStandard",
                                  {"props", "set", "decoder.standard", "PAL-X", "-o", "OUT"},
                                  2,
                                  "unknown standard PAL-X"},
                      RefusalCase{"UnknownTunerMode",
                                  {"props", "set", "tuner.mode", "am", "-o", "OUT"},
                                  2,
                                  "tuner.mode is tv or fm"},
                      RefusalCase{"UnknownAudioMode",
                                  {"props", "set", "tv-audio.mode", "stereo+quad", "-o", "OUT"},
                                  2,
                                  "unknown TV audio mode stereo+quad"},
                      RefusalCase{"SetWithoutValue",
                                  {"props", "set", "tuner.mode", "-o", "OUT"},
                                  2,
                                  "props set takes NAME VALUE"},
                      RefusalCase{"RegisterAddress",
                                  {"props", "reg", "read", "0x10000", "-o", "OUT"},
                                  2,
                                  "bad register address 0x10000"},
                      RefusalCase{
                          "RegisterValueWiderThanSize",
                          {"props", "reg", "write", "0x74", "0x100", "--size", "1", "-o", "OUT"},
                          2,
                          "bad register value 0x100"},
                      RefusalCase{"RegisterSize",
                                  {"props", "reg", "read", "0x74", "--size", "5", "-o", "OUT"},
                                  2,
                                  "--size"},
                      RefusalCase{"I2cPort",
                                  {"props", "i2c", "read", "3", "0x60", "1", "-o", "OUT"},
                                  2,
                                  "bad I2C port 3"},
                      RefusalCase{"I2cAddress",
                                  {"props", "i2c", "read", "2", "0x80", "1", "-o", "OUT"},
                                  2,
                                  "bad 7-bit I2C address 0x80"},
                      RefusalCase{"I2cLength",
                                  {"props", "i2c", "read", "2", "0x60", "0x05", "5", "-o", "OUT"},
                                  2,
                                  "bad length (1 to 4) 5"},
                      RefusalCase{"I2cNoLength",
                                  {"props", "i2c", "read", "2", "0x60", "0", "-o", "OUT"},
                                  2,
                                  "bad length (1 to 4) 0"},
                      RefusalCase{"GpioLevels",
                                  {"props", "gpio", "write", "0x1", "zz", "-o", "OUT"},
                                  2,
                                  "bad pin levels zz"}),
    CaseName());

}  // namespace
}  // namespace tvb::cli::testing
