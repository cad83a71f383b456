// The stream engines the device start creates from the strap record and the board profile,
// and their end in the teardown.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "streaming/stream_engine.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

// Absent engines are nullopt.
using Kinds = std::vector<std::optional<std::uint8_t>>;
constexpr std::nullopt_t kNone = std::nullopt;

struct ProfileValue {
  const char* name;
  std::uint32_t value;
};

struct EngineCase {
  const char* name;
  std::uint32_t strap;  // 0: the default board
  std::vector<ProfileValue> profile;
  // Video, audio, VBI, ancillary, TS1, TS2, encoder firmware.
  Kinds kinds;
};

Kinds KindsOf(const DeviceContext& context) {
  Kinds kinds;
  for (const Pool::Ptr<StreamEngine>* engine :
       {&context.Engines.VideoEngine, &context.Engines.AudioEngine, &context.Engines.VbiEngine,
        &context.Engines.AncillaryEngine, &context.Engines.Ts1Engine, &context.Engines.Ts2Engine,
        &context.Engines.EncoderFirmwareEngine}) {
    kinds.push_back(*engine ? std::optional<std::uint8_t>((*engine)->Kind()) : kNone);
  }
  return kinds;
}

class StreamEnginesTest : public DriverTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(StreamEnginesTest, OneEnginePerStreamOfTheStrapRecord) {
  const EngineCase& c = GetParam();
  Board& board =
      AddBoard(c.strap == 0 ? sim::DefaultBoard()
                            : sim::MakeBoard(c.name, sim::DefaultBoard().identity, c.strap));
  for (const ProfileValue& value : c.profile) SetProfileValue(board, value.name, value.value);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_EQ(KindsOf(Context(board)), c.kinds);

  ASSERT_EQ(system_.StopDevice(board.id), STATUS_SUCCESS);
  EXPECT_EQ(KindsOf(Context(board)), Kinds(7, kNone));
}

INSTANTIATE_TEST_SUITE_P(
    Boards, StreamEnginesTest,
    ::testing::Values(
        EngineCase{"DefaultBoard", 0, {}, {0x00, 0x01, 0x02, 0x03, 0x04, kNone, kNone}},
        EngineCase{"EmbeddedAudio",
                   0,
                   {{"EnableHANCAudioOut", 1}},
                   {0x00, 0x81, 0x02, 0x03, 0x04, kNone, kNone}},
        EngineCase{
            "EncoderBoard", 0, {{"BoardType", 11}}, {0x00, 0x01, 0x02, 0x03, 0x04, kNone, 0x07}},
        EngineCase{
            "NoTs1Source", 0, {{"TS1_Source", 255}}, {0x00, 0x01, 0x02, 0x03, kNone, kNone, kNone}},
        // Full speed: no VBI and no ancillary channel.
        EngineCase{"FullSpeed", 0x84, {}, {0x00, 0x01, kNone, kNone, 0x04, kNone, kNone}},
        // Both transport-stream inputs.
        EngineCase{"TwoTransportStreams", 0x87, {}, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, kNone}},
        // Transport streams only.
        EngineCase{"DigitalOnly", 0x05, {}, {kNone, kNone, kNone, kNone, 0x04, kNone, kNone}}),
    CaseName());

}  // namespace
}  // namespace tvb::testing
