// The driver's strap records against the virtual bridge's own strap pins: for every strap
// value on both bridge generations, the interface the driver names for each stream is the
// interface that carries it; and every shipped board starts, and each of its configurations
// and stream settings can be selected.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "sim/board_file.h"
#include "sim/strap_layout.h"
#include "sim/virtual_bridge.h"
#include "usb/control_channel.h"
#include "usb/strap_configuration.h"
#include "usb/usb_transport.h"

namespace tvb::testing {
namespace {

using Stream = StrapConfiguration::Stream;

// The bridge's endpoint of each stream.
struct StreamEndpoint {
  Stream stream;
  std::uint8_t address;
};
constexpr StreamEndpoint kStreams[] = {
    {Stream::kVideo, 0x82},     {Stream::kAudio, 0x83}, {Stream::kVbi, 0x84},
    {Stream::kAncillary, 0x85}, {Stream::kTs1, 0x86},   {Stream::kTs2, 0x87},
};
constexpr std::uint8_t kInterruptEndpoint = 0x81;
constexpr std::uint8_t kInfraredEndpoint = 0x88;

// The endpoint address of an interface's setting 0, or none when there is no such interface.
std::optional<std::uint8_t> EndpointAt(const sim::ConfigurationLayout& configuration,
                                       std::uint32_t number) {
  const sim::InterfaceLayout* interface =
      configuration.Interface(static_cast<std::uint8_t>(number));
  if (interface == nullptr || interface->settings.empty() ||
      interface->settings[0].endpoints.empty()) {
    return std::nullopt;
  }
  return interface->settings[0].endpoints[0].address;
}

void ExpectEntryCarries(const sim::ConfigurationLayout& configuration, RevisionWord revision,
                        std::uint8_t entry, std::uint8_t address, const char* what) {
  if (entry == InterfaceSet::kNone) return;
  const std::uint32_t number = revision.InterfaceNumberOf(InterfaceEntry{entry});
  EXPECT_EQ(EndpointAt(configuration, number), address)
      << what << " entry " << int{entry} << " (interface " << number << ")";
}

TEST(StrapAgreementTest, EveryStrapValueMapsEachStreamToTheInterfaceThatCarriesIt) {
  for (const int bcd_device : {0x0000, 0x0100}) {
    const RevisionWord revision(static_cast<std::uint16_t>(bcd_device));
    for (std::uint32_t strap = 0; strap < 256; ++strap) {
      SCOPED_TRACE(::testing::Message()
                   << "bcdDevice 0x" << std::hex << bcd_device << " strap 0x" << strap);
      StrapConfiguration driver;
      const bool chosen = NT_SUCCESS(driver.ChooseFromStrap(strap, revision));
      const sim::StrapLayout bridge = sim::StrapLayout::For(revision.IsRevision0(), strap);
      ASSERT_EQ(chosen, bridge.matched);
      if (!chosen) continue;

      const auto& record = driver.record();
      ASSERT_EQ(record.configuration_count, bridge.configurations.size());
      EXPECT_EQ(driver.HighSpeed(), bridge.speed == sim::BusSpeed::kHigh);
      for (std::uint32_t index = 0; index < record.configuration_count; ++index) {
        SCOPED_TRACE(::testing::Message() << "configuration " << index);
        const sim::ConfigurationLayout& configuration = bridge.configurations[index];
        const InterfaceSet& set =
            driver.HighSpeed() ? record.high_speed[index] : record.full_speed[index];
        EXPECT_EQ(set.configuration_index, index);
        ExpectEntryCarries(configuration, revision, set.interrupt, kInterruptEndpoint, "interrupt");
        ExpectEntryCarries(configuration, revision, set.ir, kInfraredEndpoint, "IR");

        // Both ways: each entry the driver names carries its stream, and each streaming
        // interface of the configuration is the one the driver names.
        for (const StreamEndpoint& stream : kStreams) {
          const std::optional<InterfaceEntry> entry =
              driver.AlternateSettingEntry(stream.stream, index, false);
          std::optional<std::uint32_t> carrier;
          for (const sim::InterfaceLayout& interface : configuration.interfaces) {
            if (EndpointAt(configuration, interface.number) == stream.address) {
              carrier = interface.number;
            }
          }
          ASSERT_EQ(entry.has_value(), carrier.has_value())
              << "stream endpoint 0x" << int{stream.address};
          if (entry) {
            EXPECT_EQ(revision.InterfaceNumberOf(*entry), *carrier);
          }
        }
      }
    }
  }
}

// Each shipped board: the driver's transport starts on it, chooses a strap record, selects
// every configuration and, in each, the setting each stream streams in.
class ShippedBoardStartTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedBoardStartTest, DriverSelectsEveryConfigurationAndStreamSetting) {
  std::string error;
  const auto file = sim::BoardFile::Find(GetParam(), &error);
  ASSERT_TRUE(file) << error;
  sim::VirtualBridge bridge(file->board);
  UsbTransport transport(bridge, 0);
  ASSERT_EQ(transport.Start(), STATUS_SUCCESS);
  ControlChannel channel(transport);
  StrapConfiguration strap;
  ASSERT_EQ(strap.Choose(channel, transport.RevisionWord()), STATUS_SUCCESS);
  const bool high_speed = strap.HighSpeed();

  for (std::uint32_t index = 0; index < strap.record().configuration_count; ++index) {
    SCOPED_TRACE(::testing::Message() << "configuration " << index);
    ASSERT_EQ(transport.SelectConfiguration(index), STATUS_SUCCESS);
    for (const StreamEndpoint& stream : kStreams) {
      const std::optional<InterfaceEntry> entry =
          strap.AlternateSettingEntry(stream.stream, index, false);
      if (!entry || !strap.StreamExists(stream.stream)) continue;
      std::uint8_t setting = 0;  // VBI and ancillary data
      if (stream.stream == Stream::kVideo) setting = high_speed ? 3 : 1;
      if (stream.stream == Stream::kAudio) setting = 1;
      if (stream.stream == Stream::kTs1 || stream.stream == Stream::kTs2) {
        setting = high_speed ? 4 : 1;
      }
      EXPECT_EQ(channel.SelectAlternateSetting(*entry, setting), STATUS_SUCCESS)
          << "endpoint 0x" << std::hex << int{stream.address};
      const auto pipe = transport.GetPipeInformation(*entry, 0);
      ASSERT_TRUE(pipe);
      EXPECT_EQ(pipe->endpoint_address, stream.address);
      EXPECT_NE(pipe->maximum_packet_size, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, ShippedBoardStartTest,
                         ::testing::ValuesIn(sim::BoardFile::Names()),
                         [](const ::testing::TestParamInfo<std::string>& board) {
                           std::string name = board.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tvb::testing
