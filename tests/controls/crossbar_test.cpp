// The crossbar on its own: the input table read from the board profile, the routes and the
// property byte layouts. The context is marked removed, so that routes touch no hardware.
#include "controls/crossbar.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/crossbar_properties.h"
#include "driver/device_context.h"
#include "platform/kernel/reg_value.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_key.h"
#include "platform/ks/le_bytes.h"

namespace tvb {
namespace {

// Driver key handed to each Crossbar built by Make. The fixture writes the input table and the
// profile values under its DriverData subkey.
constexpr char kDriverKey[] = "HKLM\\SYSTEM\\Class\\0001";

// One XBarPin entry as stored in the registry: the PinType, RelatedPinIndex and InputMux DWORDs.
struct InputSpec {
  std::uint32_t pin_type;
  std::uint32_t related;
  std::uint32_t mux;
};

// What GetPinInfo should report for one exposed pin, in table order. pin_type is used only to
// decide whether IsAudioInput or IsVideoInput should hold: 3 and 4 are audio, everything else is
// video.
struct Expected {
  std::int32_t pin_type;  // not visible directly: checked through audio/video
  std::uint32_t connector;
  std::uint32_t related;
};

// Each test writes the registry first and only then calls Make, so the crossbar it builds sees
// that table and profile.
class CrossbarTest : public ::testing::Test {
 protected:
  void SetUp() override { context_.Usb.SurpriseRemoved = true; }

  // A failed ASSERT in this void helper returns only from the helper, not from the test. A key
  // that cannot be created therefore shows up as a failure while the test goes on.
  void SetValue(const std::string& key, const char* name, std::uint32_t value) {
    RegistryKey handle;
    ASSERT_EQ(registry_.CreateKey(key, &handle), STATUS_SUCCESS);
    ASSERT_EQ(handle.SetValue(name, RegType::kDword, DwordData(value)), STATUS_SUCCESS);
  }
  // Entry i goes to XBarPin<i>, numbered from 0 with no gaps. For example, the third spec lands in
  // DriverData\XBarPin2.
  void AddInputs(const std::vector<InputSpec>& inputs) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string key = std::string(kDriverKey) + "\\DriverData\\XBarPin" + std::to_string(i);
      SetValue(key, "PinType", inputs[i].pin_type);
      SetValue(key, "RelatedPinIndex", inputs[i].related);
      SetValue(key, "InputMux", inputs[i].mux);
    }
  }
  // Profile values sit directly in DriverData, the same place where SetCrossbarRoute stores the
  // routed input pins that Stored reads back.
  void SetProfile(const char* name, std::uint32_t value) {
    SetValue(std::string(kDriverKey) + "\\DriverData", name, value);
  }
  Crossbar Make() { return Crossbar(context_.Streams, kDriverKey, registry_); }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. A value
  // that cannot be read or is not 4 bytes long yields the 0xDEAD marker, so the comparison that
  // follows fails.
  std::uint32_t Stored(const char* name) {
    RegValue value;
    EXPECT_EQ(registry_.QueryValue(std::string(kDriverKey) + "\\DriverData", name, &value),
              STATUS_SUCCESS);
    // A DWORD is read as 4 little-endian bytes from offset 0.
    return value.data.size() == 4 ? ks::LoadLe32(value.data, 0) : 0xDEAD;
  }

  Registry registry_;
  // Streams is passed to the crossbar, and Board.AnalogFrontEndType selects how the table is
  // filtered. SetUp's removal flag lives here too.
  DeviceContext context_;
};

// Tuner video, composite, S-Video, tuner audio, line audio: as the hybrid boards ship.
const std::vector<InputSpec> kHybrid = {{1, 3, 3}, {2, 4, 2}, {0, 4, 0x101}, {3, 0, 0}, {4, 1, 0}};

// front_end is stored in Board.AnalogFrontEndType before Make. inputs is written as the XBarPin
// entries, and expected lists the pins the crossbar should expose.
struct TableCase {
  const char* name;
  std::uint32_t front_end;
  std::vector<InputSpec> inputs;
  std::vector<Expected> expected;
};

// Pin types map to connectors 1->1, 2->2, 0->3, 3->4096, 4->4097 and 10->4096. Related indexes are
// renumbered to positions in the filtered table. For example, under front end 4 line audio ends up
// at position 2, so composite and S-Video both report related 2. Pin type 8 or 11 stops the read,
// so later entries never appear.
const TableCase kTableCases[] = {
    {"NoInputs", 0, {}, {}},
    {"Hybrid", 0, kHybrid, {{1, 1, 3}, {2, 2, 4}, {0, 3, 4}, {3, 4096, 0}, {4, 4097, 1}}},
    // Front end 2: two inputs at most, the second always tuner audio.
    {"TwoInputLimit", 2, kHybrid, {{1, 1, 1}, {3, 4096, 0}}},
    // Front end 4: composite, S-Video, line audio, whatever the profile says.
    {"CaptureOnlyFixed", 4, kHybrid, {{2, 2, 2}, {0, 3, 2}, {4, 4097, 0}}},
    {"PinType8EndsTable", 0, {{2, 0, 2}, {8, 0, 0}, {0, 0, 0}}, {{2, 2, 0}}},
    {"PinType11EndsTable", 0, {{1, 0, 3}, {11, 0, 0}}, {{1, 1, 0}}},
    {"PinType10IsTunerAudioConnector", 0, {{10, 0, 0}}, {{10, 4096, 0}}},
};

// Each parameter runs in a fresh fixture, so every case starts from an empty registry.
class CrossbarTableTest : public CrossbarTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(CrossbarTableTest, ReadsTheInputTable) {
  const TableCase& c = GetParam();
  context_.Board.AnalogFrontEndType = c.front_end;
  AddInputs(c.inputs);
  const Crossbar crossbar = Make();
  // ASSERT stops the case on a wrong count before the per-pin checks, which would otherwise report
  // misleading mismatches.
  ASSERT_EQ(crossbar.GetPinCount(), c.expected.size());
  for (std::uint32_t i = 0; i < c.expected.size(); ++i) {
    CrossbarPinInfo info;
    ASSERT_EQ(crossbar.GetPinInfo(i, &info), STATUS_SUCCESS);
    EXPECT_EQ(info.connector_type, c.expected[i].connector) << i;
    EXPECT_EQ(info.related_pin_index, c.expected[i].related) << i;
    // Pin type 10 has the tuner audio connector 4096, yet the case expects it to be reported as a
    // video input.
    const bool audio = c.expected[i].pin_type == 3 || c.expected[i].pin_type == 4;
    EXPECT_EQ(crossbar.IsAudioInput(i), audio) << i;
    EXPECT_EQ(crossbar.IsVideoInput(i), !audio) << i;
  }
  CrossbarPinInfo info;
  // The index equal to the pin count is the first out-of-range index and must be refused.
  EXPECT_EQ(crossbar.GetPinInfo(crossbar.GetPinCount(), &info), STATUS_INVALID_PARAMETER);
}

// gtest requires parameter names to be unique alphanumeric identifiers, so each case name must be
// written that way.
INSTANTIATE_TEST_SUITE_P(Tables, CrossbarTableTest, ::testing::ValuesIn(kTableCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A zero-filled route buffer with the input and output pin indexes stored little-endian. It serves
// as the request for CanRoute, route get and route set alike.
std::vector<std::uint8_t> RouteRequest(std::uint32_t input, std::uint32_t output) {
  std::vector<std::uint8_t> request(kCrossbarRouteSize);
  ks::StoreLe32(request, kRouteInputOffset, input);
  ks::StoreLe32(request, kRouteOutputOffset, output);
  return request;
}

// The request is filled with 0xAA so that data[0] can show the header being copied from the
// request into the answer. With no inputs, only the no-input route to output 1 is allowed. Output
// 0 takes neither a real pin nor kNoInput.
TEST_F(CrossbarTest, WithoutInputsOnlyAudioOffRoutes) {
  const Crossbar crossbar = Make();
  std::vector<std::uint8_t> request(kCrossbarCapsSize, 0xAA);
  std::vector<std::uint8_t> data(kCrossbarCapsSize);
  std::size_t returned = 0;
  ASSERT_EQ(GetCrossbarCaps(crossbar, request, data, &returned), STATUS_SUCCESS);
  EXPECT_EQ(returned, kCrossbarCapsSize);
  EXPECT_EQ(ks::LoadLe32(data, kCapsInputsOffset), 0u);
  EXPECT_EQ(ks::LoadLe32(data, kCapsOutputsOffset), 2u);
  EXPECT_EQ(data[0], 0xAA);  // the header is echoed
  EXPECT_FALSE(crossbar.CanRoute(0, 0));
  EXPECT_FALSE(crossbar.CanRoute(0, 1));
  EXPECT_TRUE(crossbar.CanRoute(Crossbar::kNoInput, 1));
  EXPECT_FALSE(crossbar.CanRoute(Crossbar::kNoInput, 0));
}

struct CanRouteCase {
  std::uint32_t input;
  std::uint32_t output;
  std::uint32_t can_route;
};

// Adds a sixth pin of type 10 at XBarPin5 with only PinType set. Case {5, 0, 1} shows that the
// entry still counts as a pin.
TEST_F(CrossbarTest, CanRouteMatchesInputKindToOutput) {
  AddInputs(kHybrid);
  SetValue(std::string(kDriverKey) + "\\DriverData\\XBarPin5", "PinType", 10);
  const Crossbar crossbar = Make();
  // Output 0 takes video pins and output 1 takes audio pins. The all-ones input goes only to
  // output 1. The nonexistent output 2 and pin 6 are answered with can-route 0 and a success
  // status, not with an error.
  constexpr CanRouteCase kCases[] = {
      {0, 0, 1}, {0, 1, 0},          {3, 1, 1},          {3, 0, 0}, {4, 1, 1},
      {2, 0, 1}, {5, 0, 1},  // pin type 10 counts as video
      {5, 1, 0}, {0xFFFFFFFF, 1, 1}, {0xFFFFFFFF, 0, 0}, {0, 2, 0}, {6, 0, 0},
  };
  for (const CanRouteCase& c : kCases) {
    std::vector<std::uint8_t> data(kCrossbarRouteSize);
    std::size_t returned = 0;
    ASSERT_EQ(GetCrossbarCanRoute(crossbar, RouteRequest(c.input, c.output), data, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, kCrossbarRouteSize);
    EXPECT_EQ(ks::LoadLe32(data, kRouteCanRouteOffset), c.can_route) << c.input << "->" << c.output;
  }
}

// The cases pair direction 1 with input indexes (0 to 4 are valid for the five hybrid pins) and
// direction 2 with output indexes (0 and 1 are valid). medium is the GUID expected in the medium
// field.
struct PinInfoCase {
  std::uint32_t direction;
  std::uint32_t index;
  NTSTATUS status;
  std::uint32_t connector;
  std::uint32_t related;
  ks::Guid medium;
};

// The 7 passed to GetCrossbarPinInfo must reappear as the medium's second field. Composite input 1
// must report an all-zero GUID.
TEST_F(CrossbarTest, PinInfoLayoutForInputsAndOutputs) {
  AddInputs(kHybrid);
  const Crossbar crossbar = Make();
  const PinInfoCase kCases[] = {
      {1, 0, STATUS_SUCCESS, 1, 3, kTunerVideoMediumSet},
      {1, 3, STATUS_SUCCESS, 4096, 0, kTvAudioMediumSet},
      {1, 1, STATUS_SUCCESS, 2, 4, ks::Guid{}},
      {1, 5, STATUS_INVALID_PARAMETER, 0, 0, {}},
      {2, 0, STATUS_SUCCESS, 12, 1, kCrossbarVideoOutMediumSet},
      {2, 1, STATUS_SUCCESS, 4105, 0, kCrossbarAudioOutMediumSet},
      {2, 2, STATUS_INVALID_PARAMETER, 0, 0, {}},
  };
  for (const PinInfoCase& c : kCases) {
    std::vector<std::uint8_t> request(kCrossbarPinInfoSize);
    ks::StoreLe32(request, kPinInfoDirectionOffset, c.direction);
    ks::StoreLe32(request, kPinInfoIndexOffset, c.index);
    std::vector<std::uint8_t> data(kCrossbarPinInfoSize);
    std::size_t returned = 0;
    ASSERT_EQ(GetCrossbarPinInfo(crossbar, 7, request, data, &returned), c.status);
    // For refused requests only the status is checked, not the contents of the buffer.
    if (c.status != STATUS_SUCCESS) continue;
    EXPECT_EQ(returned, kCrossbarPinInfoSize);
    EXPECT_EQ(ks::LoadLe32(data, kPinInfoDirectionOffset), c.direction);
    EXPECT_EQ(ks::LoadLe32(data, kPinInfoIndexOffset), c.index);
    EXPECT_EQ(ks::LoadLe32(data, kPinInfoPinTypeOffset), c.connector);
    EXPECT_EQ(ks::LoadLe32(data, kPinInfoRelatedOffset), c.related);
    const ks::Medium expected{c.medium, 7, 0};
    const auto bytes = expected.ToBytes();
    // The medium is compared byte for byte against Medium::ToBytes, starting at
    // kPinInfoMediumOffset.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin() + kPinInfoMediumOffset));
  }
}

// The profile starts at video pin 0 and audio pin 3. Each successful set must write only the value
// for the output it routes.
TEST_F(CrossbarTest, RouteSetStoresTheRoutedOutputOnly) {
  AddInputs(kHybrid);
  SetProfile("VideoInputPin", 0);
  SetProfile("AudioInputPin", 3);
  Crossbar crossbar = Make();
  // A video input to the audio output: refused, nothing written.
  EXPECT_EQ(SetCrossbarRoute(crossbar, RouteRequest(1, 1)), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Stored("AudioInputPin"), 3u);
  ASSERT_EQ(SetCrossbarRoute(crossbar, RouteRequest(2, 0)), STATUS_SUCCESS);
  EXPECT_EQ(Stored("VideoInputPin"), 2u);
  ASSERT_EQ(SetCrossbarRoute(crossbar, RouteRequest(0xFFFFFFFF, 1)), STATUS_SUCCESS);
  EXPECT_EQ(Stored("AudioInputPin"), 0xFFFFFFFFu);
  std::vector<std::uint8_t> data(kCrossbarRouteSize);
  std::size_t returned = 0;
  // The request's input field is 0, and the answer must overwrite it with the input currently
  // routed to that output.
  ASSERT_EQ(GetCrossbarRoute(crossbar, RouteRequest(0, 1), data, &returned), STATUS_SUCCESS);
  EXPECT_EQ(ks::LoadLe32(data, kRouteInputOffset), 0xFFFFFFFFu);
  ASSERT_EQ(GetCrossbarRoute(crossbar, RouteRequest(0, 0), data, &returned), STATUS_SUCCESS);
  EXPECT_EQ(ks::LoadLe32(data, kRouteInputOffset), 2u);
  EXPECT_EQ(GetCrossbarRoute(crossbar, RouteRequest(0, 2), data, &returned),
            STATUS_INVALID_PARAMETER);
}

// related is the RelatedPinIndex given to composite pin 1. audio_after is the audio input expected
// after composite is routed to the video output.
struct ForceCase {
  const char* name;
  std::uint32_t related;
  std::uint32_t audio_after;
};

// With ForceAudioWithVideoPin set, routing composite also moves the current audio to its related
// pin when that index exists. Index 4 is line audio, so audio follows to 4. Index 9 lies past the
// five pins, so audio stays at the profile's 3.
TEST_F(CrossbarTest, ForceAudioWithVideoRoutesTheRelatedAudioInRange) {
  constexpr ForceCase kCases[] = {{"InRange", 4, 4}, {"OutOfRange", 9, 3}};
  for (const ForceCase& c : kCases) {
    // Both cases run in one fixture, so the registry is emptied before each table and profile is
    // rewritten.
    registry_.Clear();
    AddInputs({{1, 3, 3}, {2, c.related, 2}, {0, 4, 0x101}, {3, 0, 0}, {4, 1, 0}});
    SetProfile("AudioInputPin", 3);
    SetProfile("ForceAudioWithVideoPin", 1);
    Crossbar crossbar = Make();
    ASSERT_EQ(SetCrossbarRoute(crossbar, RouteRequest(1, 0)), STATUS_SUCCESS) << c.name;
    EXPECT_EQ(crossbar.current_video_input(), 1u) << c.name;
    EXPECT_EQ(crossbar.current_audio_input(), c.audio_after) << c.name;
    EXPECT_EQ(Stored("AudioInputPin"), 3u) << c.name;  // only the video route is written
  }
}

}  // namespace
}  // namespace tvb
