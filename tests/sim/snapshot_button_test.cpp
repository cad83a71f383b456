// The snapshot button: pressed by hand or by a schedule in virtual time, it pulls its GPIO pin
// low in the levels that the bridge's GPIO read request returns; the shipped snapshot board
// fits it where its profile says, with its scheduled press.
#include "sim/snapshot_button.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/kernel/clock.h"
#include "sim/board_file.h"
#include "tests/sim/bridge_fixture.h"

namespace tvb::sim::testing {
namespace {

constexpr std::uint8_t kPin = 16;
constexpr std::uint32_t kMask = 1u << kPin;

class SnapshotButtonTest : public BridgeTest {
 protected:
  // The 32 pin levels as the driver reads them (request 9), with `directions` as the mask.
  std::uint32_t ReadPins(std::uint32_t directions = 0) {
    std::uint8_t read[4] = {};
    EXPECT_EQ(host_.Vendor(9, static_cast<std::uint16_t>(directions >> 16),
                           static_cast<std::uint16_t>(directions & 0xFFFF), true, read),
              STATUS_SUCCESS);
    return read[0] | read[1] << 8 | read[2] << 16 | static_cast<std::uint32_t>(read[3]) << 24;
  }
  void WritePins(std::uint32_t directions, std::uint32_t levels) {
    std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(levels), static_cast<std::uint8_t>(levels >> 8),
        static_cast<std::uint8_t>(levels >> 16), static_cast<std::uint8_t>(levels >> 24)};
    EXPECT_EQ(host_.Vendor(8, static_cast<std::uint16_t>(directions >> 16),
                           static_cast<std::uint16_t>(directions & 0xFFFF), false, bytes),
              STATUS_SUCCESS);
  }
  static void WaitMs(std::int64_t ms) { Clock::Delay(Timeout::RelativeMs(ms)); }
};

TEST_F(SnapshotButtonTest, APressPullsOnlyItsPinLow) {
  EXPECT_EQ(bridge_.snapshot_button(), nullptr);
  EXPECT_EQ(ReadPins(), 0xFFFFFFFFu);  // no button: every input floats high
  EXPECT_EQ(bridge_.FitSnapshotButton(32), nullptr);
  SnapshotButton* button = bridge_.FitSnapshotButton(kPin);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(bridge_.FitSnapshotButton(3), button);  // one button per board
  EXPECT_EQ(button->pin(), kPin);

  struct Step {
    const char* what;
    bool press;
    std::uint32_t pins;
  };
  const Step steps[] = {
      {"up", false, 0xFFFFFFFF},
      {"pressed", true, ~kMask},
      {"released", false, 0xFFFFFFFF},
      {"pressed again", true, ~kMask},
  };
  for (const Step& step : steps) {
    step.press ? button->Press() : button->Release();
    EXPECT_EQ(button->Pressed(), step.press) << step.what;
    EXPECT_EQ(ReadPins(), step.pins) << step.what;
  }
  // Driven as an output the pin reads back its latch, pressed or not; as an input again it
  // shows the button.
  WritePins(kMask, kMask);
  EXPECT_EQ(ReadPins(kMask), 0xFFFFFFFFu);
  WritePins(0, kMask);
  EXPECT_EQ(ReadPins(), ~kMask);
}

// Presses at 1.0 s for 0.5 s and at 2 s for 100 ms after the origin, read as virtual time
// passes: down from each press's start up to, not including, its end.
TEST_F(SnapshotButtonTest, ScheduledPressesHoldThePinLowForTheirTime) {
  SnapshotButton* button = bridge_.FitSnapshotButton(kPin);
  ASSERT_NE(button, nullptr);
  button->Schedule({{10'000'000, 5'000'000}, {20'000'000, 1'000'000}}, Clock::Now());
  struct Look {
    std::int64_t after_ms;  // waited since the previous look
    bool pressed;
  };
  const Look looks[] = {{0, false},   {999, false}, {1, true},  {499, true}, {1, false},
                        {499, false}, {1, true},    {99, true}, {1, false},  {5000, false}};
  std::int64_t at_ms = 0;
  for (const Look& look : looks) {
    WaitMs(look.after_ms);
    at_ms += look.after_ms;
    EXPECT_EQ(ReadPins() & kMask, look.pressed ? 0u : kMask) << "at " << at_ms << " ms";
  }
  // A hand press holds it down outside the schedule too.
  button->Press();
  EXPECT_EQ(ReadPins() & kMask, 0u);
}

// The shipped snapshot board: BoardType 12 in its profile, the button on the profile's pin and
// one press from 1.0 s to 1.5 s after plugging in, as the board file fits it.
TEST(SnapshotBoardTest, TheShippedBoardPressesItsButtonOnSchedule) {
  std::string error;
  const auto file = BoardFile::Find("snapshot-stick", &error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->snapshot_pin, 5);
  ASSERT_EQ(file->snapshot_presses,
            (std::vector<SnapshotButton::ScheduledPress>{{10'000'000, 5'000'000}}));
  VirtualBridge bridge(file->board);
  const std::int64_t plugged = Clock::Now();
  bridge.FitSnapshotButton(*file->snapshot_pin)->Schedule(file->snapshot_presses, plugged);
  const std::uint32_t mask = 1u << *file->snapshot_pin;
  EXPECT_EQ(bridge.gpio().ReadLevels() & mask, mask);
  Clock::Delay(Timeout::RelativeMs(1200));
  EXPECT_EQ(bridge.gpio().ReadLevels() & mask, 0u);
  Clock::Delay(Timeout::RelativeMs(300));
  EXPECT_EQ(bridge.gpio().ReadLevels() & mask, mask);
}

}  // namespace
}  // namespace tvb::sim::testing
