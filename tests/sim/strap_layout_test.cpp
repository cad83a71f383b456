// The bridge's USB personality for every strap record of both bridge generations at both
// speeds, read back from the descriptor bytes the way the driver's stack parses them: the
// interface sets below are the driver's record tables, written out independently of the
// simulator's pin table.
#include "sim/strap_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/usbstack/usb_descriptors.h"
#include "platform/usbstack/usbd_configuration.h"
#include "sim/board_layouts.h"
#include "sim/descriptor_set.h"

namespace tvb::sim {
namespace {

using usbstack::ConfigurationDescriptor;
using usbstack::EndpointDescriptor;
using usbstack::kAnyValue;
using usbstack::PipeType;

constexpr int kN = -1;  // no such interface

// Interface entries of one configuration, in the record's column order.
struct Set {
  int configuration;
  int interrupt, ts1, ts2, audio, video, vbi, hanc, ir;
};

enum class Role { kInterrupt, kTs1, kTs2, kAudio, kVideo, kVbi, kHanc, kIr };

std::array<int, 8> EntriesOf(const Set& set) {
  return {set.interrupt, set.ts1, set.ts2, set.audio, set.video, set.vbi, set.hanc, set.ir};
}

const char* NameOf(Role role) {
  constexpr const char* kNames[] = {"interrupt", "TS1", "TS2",  "audio",
                                    "video",     "VBI", "HANC", "IR"};
  return kNames[static_cast<int>(role)];
}

// Each role's endpoint and type, as the bridge's streams are attached by address.
struct RoleEndpoint {
  std::uint8_t address;
  PipeType type;
};
constexpr RoleEndpoint kRoleEndpoints[] = {
    {0x81, PipeType::kInterrupt},   {0x86, PipeType::kIsochronous}, {0x87, PipeType::kIsochronous},
    {0x83, PipeType::kIsochronous}, {0x82, PipeType::kIsochronous}, {0x84, PipeType::kBulk},
    {0x85, PipeType::kBulk},        {0x88, PipeType::kInterrupt},
};

struct StrapCase {
  bool revision_zero;
  int record;
  std::vector<std::uint32_t> straps;  // bit 0 clear; each runs at both speeds
  std::vector<Set> high_speed;
  std::vector<Set> full_speed;
};

std::string CaseName(const ::testing::TestParamInfo<StrapCase>& strap_case) {
  const StrapCase& c = strap_case.param;
  return (c.revision_zero ? "revision0_record" : "later_record") + std::to_string(c.record);
}

// Revision-0 parts: entry k is interface k. Values not listed select record 6.
// Record 14 at full speed puts TS1 first and the infrared receiver last in configuration 0.
const Set kR0Ts1{0, 1, 2, kN, kN, kN, kN, kN, 0};
const Set kR0Analog0{0, 1, kN, kN, 2, 3, 4, 5, 0};
const Set kR0Analog0Fs{0, 1, kN, kN, 2, 3, kN, kN, 0};
const Set kR0Analog1{1, 1, kN, kN, 2, 3, 4, 5, 0};
const Set kR0Analog1Fs{1, 1, kN, kN, 2, 3, kN, kN, 0};
const Set kR0Analog2{2, 1, kN, kN, 2, 3, 4, 5, 0};
const Set kR0Analog2Fs{2, 1, kN, kN, 2, 3, kN, kN, 0};

const StrapCase kCases[] = {
    {true, 0, {0x04}, {kR0Ts1}, {kR0Ts1}},
    {true, 1, {0x06}, {{0, 1, 2, 3, kN, kN, kN, kN, 0}}, {{0, 1, 2, 3, kN, kN, kN, kN, 0}}},
    {true, 2, {0x80}, {kR0Analog0}, {kR0Analog0Fs}},
    {true, 3, {0x84}, {{0, 1, 2, kN, 3, 4, 5, 6, 0}}, {{0, 1, 2, kN, 3, 4, kN, kN, 0}}},
    {true, 4, {0xBE}, {{0, 1, 2, 3, 4, 5, 6, 7, 0}}, {{0, 1, 2, 3, 4, 5, kN, kN, 0}}},
    {true, 5, {0x82}, {{0, 1, kN, 2, 3, 4, 5, 6, 0}}, {{0, 1, kN, 2, 3, 4, kN, kN, 0}}},
    {true, 6, {0x00, 0x02, 0x40, 0xAA, 0x100}, {kR0Ts1}, {kR0Ts1}},
    {true, 7, {0xE0}, {kR0Analog0}, {kR0Analog0Fs}},
    {true, 8, {0xF0}, {kR0Analog0}, {kR0Analog0Fs}},
    {true, 9, {0xC8, 0xD8}, {kR0Analog0}, {kR0Analog0Fs}},
    {true, 10, {0xE8}, {kR0Analog0, kR0Analog1}, {kR0Analog0Fs, kR0Analog1Fs}},
    {true, 11, {0xF8}, {kR0Analog0, kR0Analog1}, {kR0Analog0Fs, kR0Analog1Fs}},
    {true, 12, {0xCC, 0xDC}, {kR0Ts1, kR0Analog1}, {kR0Ts1, kR0Analog1Fs}},
    {true, 13, {0xE4}, {kR0Ts1, kR0Analog1}, {kR0Ts1, kR0Analog1Fs}},
    {true, 14, {0xF4}, {kR0Ts1, kR0Analog1}, {{0, 1, 0, kN, kN, kN, kN, kN, 2}, kR0Analog1Fs}},
    {true, 15, {0xEC}, {kR0Ts1, kR0Analog1, kR0Analog2}, {kR0Ts1, kR0Analog1Fs, kR0Analog2Fs}},
    {true,
     16,
     {0xFC, 0xFE},
     {kR0Ts1, kR0Analog1, kR0Analog2},
     {kR0Ts1, kR0Analog1Fs, kR0Analog2Fs}},
    // Later parts: entry k is interface k + 1; one configuration. Bits above 7, and bit 3,
    // are no strap pins; with bit 6 set, bit 1 does not count.
    {false,
     0,
     {0x04, 0x0C, 0x104},
     {{0, 0, 1, kN, kN, kN, kN, kN, kN}},
     {{0, 0, 1, kN, kN, kN, kN, kN, kN}}},
    {false, 1, {0x06}, {{0, 0, 1, 2, kN, kN, kN, kN, kN}}, {{0, 0, 1, 2, kN, kN, kN, kN, kN}}},
    {false, 2, {0x80}, {{0, 0, kN, kN, 1, 2, 3, 4, kN}}, {{0, 0, kN, kN, 1, 2, kN, kN, kN}}},
    {false, 3, {0x84}, {{0, 0, 1, kN, 2, 3, 4, 5, kN}}, {{0, 0, 1, kN, 2, 3, kN, kN, kN}}},
    {false, 4, {0x86}, {{0, 0, 1, 2, 3, 4, 5, 6, kN}}, {{0, 0, 1, 2, 3, 4, kN, kN, kN}}},
    {false, 5, {0x82}, {{0, 0, kN, 1, 2, 3, 4, 5, kN}}, {{0, 0, kN, 1, 2, 3, kN, kN, kN}}},
    {false,
     6,
     {0x44, 0x46},
     {{0, 0, 1, kN, kN, kN, kN, kN, kN}},
     {{0, 0, 1, kN, kN, kN, kN, kN, kN}}},
    {false, 7, {0xC0, 0xC2}, {{0, 0, kN, kN, 1, 2, 3, 4, kN}}, {{0, 0, kN, kN, 1, 2, kN, kN, kN}}},
    {false, 8, {0xC4, 0xC6}, {{0, 0, 1, kN, 2, 3, 4, 5, kN}}, {{0, 0, 1, kN, 2, 3, kN, kN, kN}}},
};

BoardDescription TestBoard(bool revision_zero, std::uint32_t strap) {
  const auto bcd_device = static_cast<std::uint16_t>(revision_zero ? 0 : 0x0100);
  return MakeBoard("test", UsbIdentity{0x7A6B, 0x1F41, bcd_device, "Kestrel", "Test", "1"}, strap);
}

// The endpoint of an interface's setting, found as the driver's stack finds it.
std::optional<EndpointDescriptor> EndpointOf(std::span<const std::uint8_t> configuration,
                                             int interface, int setting) {
  const auto offset = usbstack::ParseConfigurationDescriptorEx(configuration, 0, interface, setting,
                                                               kAnyValue, kAnyValue, kAnyValue);
  if (!offset) return std::nullopt;
  const auto endpoint =
      usbstack::FindDescriptor(configuration, *offset, usbstack::kDescriptorEndpoint);
  if (!endpoint) return std::nullopt;
  return EndpointDescriptor::Parse(configuration.subspan(*endpoint));
}

// The bandwidth of every setting of an interface, setting 0 first, up to the first missing.
std::vector<std::uint16_t> SettingBytes(std::span<const std::uint8_t> configuration,
                                        int interface) {
  std::vector<std::uint16_t> bytes;
  for (int setting = 0;; ++setting) {
    const auto endpoint = EndpointOf(configuration, interface, setting);
    if (!endpoint) return bytes;
    bytes.push_back(endpoint->BytesPerInterval());
  }
}

// What the settings of each role must offer: the driver selects TS setting 4 at high speed
// and 1 at full speed, audio setting 1, video settings 1 to 3 (1 at full speed), HANC
// setting 1 for embedded audio; VBI and HANC stream in setting 0.
std::vector<std::uint16_t> ExpectedBytes(Role role, BusSpeed speed) {
  const bool high = speed == BusSpeed::kHigh;
  switch (role) {
    case Role::kInterrupt:
    case Role::kIr:
      return {4};
    case Role::kTs1:
    case Role::kTs2:
      return high ? std::vector<std::uint16_t>{0, 188, 376, 752, 940}
                  : std::vector<std::uint16_t>{0, 940};
    case Role::kAudio:
      return {0, 256};
    case Role::kVideo:
      return high ? std::vector<std::uint16_t>{0, 1024, 2048, 3072}
                  : std::vector<std::uint16_t>{0, 1023};
    case Role::kVbi:
      return {512};
    case Role::kHanc:
      return {512, 512};
  }
  return {};
}

class StrapLayoutTest : public ::testing::TestWithParam<StrapCase> {};

TEST_P(StrapLayoutTest, InterfacesFollowTheRecordAtBothSpeeds) {
  const StrapCase& c = GetParam();
  const int first_interface = c.revision_zero ? 0 : 1;
  for (const std::uint32_t pins : c.straps) {
    for (const BusSpeed speed : {BusSpeed::kHigh, BusSpeed::kFull}) {
      const std::uint32_t strap = speed == BusSpeed::kHigh ? pins | 1 : pins;
      SCOPED_TRACE(::testing::Message() << "strap 0x" << std::hex << strap);
      const BoardDescription board = TestBoard(c.revision_zero, strap);
      EXPECT_EQ(board.speed, speed);
      const StrapLayout layout = StrapLayout::For(c.revision_zero, strap);
      EXPECT_TRUE(layout.matched);
      EXPECT_EQ(layout.speed, speed);

      const std::vector<Set>& sets = speed == BusSpeed::kHigh ? c.high_speed : c.full_speed;
      const DescriptorSet descriptors(board);
      ASSERT_EQ(board.configurations.size(), sets.size());
      for (const Set& set : sets) {
        SCOPED_TRACE(::testing::Message() << "configuration " << set.configuration);
        const auto configuration = descriptors.Configuration(set.configuration);
        const auto header = ConfigurationDescriptor::Parse(configuration);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->configuration_value, set.configuration + 1);

        const std::array<int, 8> entries = EntriesOf(set);
        const auto count = static_cast<int>(
            std::count_if(entries.begin(), entries.end(), [](int entry) { return entry != kN; }));
        ASSERT_EQ(header->num_interfaces, count);
        // The stack finds interface k (+ 1) for every entry k, and nothing beyond.
        EXPECT_FALSE(EndpointOf(configuration, first_interface + count, 0));
        if (!c.revision_zero) {
          EXPECT_FALSE(EndpointOf(configuration, 0, 0));
        }

        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (entries[i] == kN) continue;
          const auto role = static_cast<Role>(i);
          const int number = entries[i] + first_interface;
          SCOPED_TRACE(::testing::Message() << NameOf(role) << " at interface " << number);
          const auto endpoint = EndpointOf(configuration, number, 0);
          ASSERT_TRUE(endpoint);
          EXPECT_EQ(endpoint->endpoint_address, kRoleEndpoints[i].address);
          EXPECT_EQ(endpoint->Type(), kRoleEndpoints[i].type);
          EXPECT_EQ(SettingBytes(configuration, number), ExpectedBytes(role, speed));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRecord, StrapLayoutTest, ::testing::ValuesIn(kCases), CaseName);

TEST(StrapLayoutTest, HighSpeedVideoUsesThreeTransactionsPerMicroframe) {
  const BoardDescription board = TestBoard(false, 0x81);
  const DescriptorSet descriptors(board);
  const auto video = EndpointOf(descriptors.Configuration(0), 3, 3);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->PacketSize(), 1024);
  EXPECT_EQ(video->TransactionsPerMicroframe(), 3);
}

// A later bridge strapped to no personality still enumerates: its interrupt interface alone.
TEST(StrapLayoutTest, UnknownStrapOnALaterBridgeLeavesOnlyTheInterruptInterface) {
  for (const std::uint32_t strap : {0x00u, 0x01u, 0x02u, 0x40u, 0x43u}) {
    SCOPED_TRACE(::testing::Message() << "strap 0x" << std::hex << strap);
    const StrapLayout layout = StrapLayout::For(false, strap);
    EXPECT_FALSE(layout.matched);
    EXPECT_EQ(layout.name, "interrupt-only");
    const BoardDescription board = TestBoard(false, strap);
    const DescriptorSet descriptors(board);
    ASSERT_EQ(board.configurations.size(), 1u);
    const auto configuration = descriptors.Configuration(0);
    EXPECT_EQ(ConfigurationDescriptor::Parse(configuration)->num_interfaces, 1);
    const auto endpoint = EndpointOf(configuration, 1, 0);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->endpoint_address, 0x81);
    EXPECT_EQ(endpoint->Type(), PipeType::kInterrupt);
  }
}

TEST(StrapLayoutTest, NamesSayWhatTheConfigurationsCarry) {
  EXPECT_EQ(StrapLayout::For(false, 0x85).name, "analog+ts1");
  EXPECT_EQ(StrapLayout::For(false, 0x07).name, "ts1+ts2");
  EXPECT_EQ(StrapLayout::For(true, 0xFD).name, "ts1/analog/analog");
  EXPECT_EQ(StrapLayout::For(true, 0x00).name, "ts1");
}

}  // namespace
}  // namespace tvb::sim
