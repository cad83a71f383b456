// The settings the shipped helper is built with: the default board's USB identity and the
// package's display values.
#include "regsetup/core/shipped_build_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/board_file.h"

namespace regsetup {
namespace {

// The expected id is formatted from the atsc-hybrid board file, four upper-case hex digits each
// for vendor and product id, so a change to either the board or the shipped settings fails here.
TEST(ShippedBuildSettingsTest, HardwareIdIsTheDefaultBoardsIdentity) {
  std::string error;
  const auto board = tvb::sim::BoardFile::Find("atsc-hybrid", &error);
  ASSERT_TRUE(board.has_value()) << error;
  char expected[32];
  std::snprintf(expected, sizeof expected, "VID_%04X&PID_%04X", board->board.identity.vendor_id,
                board->board.identity.product_id);
  EXPECT_EQ(kShippedBuildSettings.usb_hardware_id, expected);
}

TEST(ShippedBuildSettingsTest, DisplayValuesAndPackageKeys) {
  EXPECT_EQ(kShippedBuildSettings.display_name, "QX310_QX320");
  EXPECT_EQ(kShippedBuildSettings.display_version, "6.0.111.16");
  EXPECT_EQ(kShippedBuildSettings.publisher, "Vantrel");
  // Each package key must be 40 characters, all hex digits of either case, and the two keys must
  // differ.
  for (const std::string_view key :
       {kShippedBuildSettings.x86_package_key, kShippedBuildSettings.x64_package_key}) {
    EXPECT_EQ(key.size(), 40u) << key;
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEFabcdef"), std::string_view::npos) << key;
  }
  EXPECT_NE(kShippedBuildSettings.x86_package_key, kShippedBuildSettings.x64_package_key);
}

}  // namespace
}  // namespace regsetup
