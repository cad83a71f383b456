// SwitchInput on a started virtual board: the stream mode each input needs, the selected input
// and audio source, and that a switch between two inputs of one mode leaves the mode alone.
#include "controls/switch_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "driver/stream_mode.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

bool WritesPowerRegister(const Lines& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return line.starts_with("host.w 0x074"); });
}

struct SwitchCase {
  const char* name;
  std::int32_t first;   // the input switched to first
  std::int32_t second;  // then this one
  std::uint32_t mode;   // the stream mode after both
  bool second_switches_mode;
  std::int32_t video;  // SelectedInputType
  std::int32_t audio;  // SelectedAudioInput
};

const SwitchCase kCases[] = {
    {"CompositeThenSVideo", 2, 0, kStreamModeBaseband, false, 0, -1},
    {"SVideoThenTuner", 0, 1, kStreamModeAnalogTuner, true, 1, -1},
    {"TunerThenTuner", 1, 5, kStreamModeAnalogTuner, false, 5, -1},
    {"TunerThenComposite", 1, 2, kStreamModeBaseband, true, 2, -1},
    {"TunerThenLineAudio", 1, 4, kStreamModeBaseband, true, 1, 4},
    {"TunerThenTunerAudio", 1, 3, kStreamModeAnalogTuner, false, 1, 3},
    {"TunerThenAudioOff", 1, 8, kStreamModeAnalogTuner, false, 1, 8},
    {"TunerThenPinType10", 1, 10, kStreamModeAnalogTuner, false, 1, -1},
};

class SwitchInputTest : public DriverTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchInputTest, SwitchesModeAndInput) {
  const SwitchCase& c = GetParam();
  Board& board = PlugStarted();
  DeviceContext& context = Context(board);
  SwitchInput(context.Streams, c.first, 0, 0, 0, 0);
  board.bridge->trace().Clear();
  SwitchInput(context.Streams, c.second, 0, 0, 0, 0);
  EXPECT_EQ(context.StreamMode, c.mode);
  EXPECT_EQ(WritesPowerRegister(board.bridge->trace().Lines()), c.second_switches_mode);
  EXPECT_EQ(context.Analog.SelectedInputType, c.video);
  EXPECT_EQ(context.Analog.SelectedAudioInput, c.audio);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SwitchInputTest, ::testing::ValuesIn(kCases), CaseName{});

TEST_F(SwitchInputTest, DoesNothingAfterSurpriseRemoval) {
  Board& board = PlugStarted();
  DeviceContext& context = Context(board);
  context.Usb.SurpriseRemoved = true;
  board.bridge->trace().Clear();
  SwitchInput(context.Streams, 2, 2, 0, 0, 0);
  EXPECT_TRUE(board.bridge->trace().Lines().empty());
  EXPECT_EQ(context.Analog.SelectedInputType, -1);
  context.Usb.SurpriseRemoved = false;
}

}  // namespace
}  // namespace tvb::testing
