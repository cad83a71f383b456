// A virtual bridge with the tests' driver side in front of it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "sim/virtual_bridge.h"
#include "tests/sim/test_host.h"

namespace tvb::sim::testing {

class BridgeTest : public ::testing::Test {
 protected:
  explicit BridgeTest(BoardDescription board = DefaultBoard())
      : bridge_(std::move(board)), host_(bridge_) {}

  // Selects configuration 0 with every interface at setting 0, as the driver does at start.
  void Configure() {
    std::vector<std::uint8_t> numbers;
    for (const auto& interface : bridge_.board().configurations[0].interfaces) {
      numbers.push_back(interface.number);
    }
    ASSERT_EQ(host_.SelectConfiguration(bridge_.descriptors().Configuration(0), numbers),
              STATUS_SUCCESS);
  }

  // Selects a setting of an interface of the default board's configuration.
  void SelectSetting(std::uint8_t interface_number, std::uint8_t setting) {
    const auto* interface = bridge_.board().configurations[0].Interface(interface_number);
    ASSERT_NE(interface, nullptr);
    ASSERT_NE(interface->Setting(setting), nullptr);
    ASSERT_EQ(host_.SelectInterface(interface_number, setting,
                                    interface->Setting(setting)->endpoints.size()),
              STATUS_SUCCESS);
  }

  VirtualBridge bridge_;
  TestHost host_;
};

}  // namespace tvb::sim::testing
