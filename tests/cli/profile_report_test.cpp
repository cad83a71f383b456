// The profile in force: each value from the profile or its default, read as the driver reads
// it (any type, up to 4 bytes little-endian, the bits the driver keeps).
#include "cli/profile_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/registry.h"
#include "platform/kernel/registry_key.h"
#include "profile/board_profile.h"

namespace tvb::cli::testing {
namespace {

constexpr const char* kDriverKey = "HKLM\\SYSTEM\\Driver\\0000";

struct ValueCase {
  const char* name;
  RegType type;
  std::vector<std::uint8_t> data;
  std::uint32_t in_force;
  bool from_profile;
  const char* note;
};

const ValueCase kValues[] = {
    {"BoardType", RegType::kDword, DwordData(12), 12, true, ""},
    // The board type keeps its low 16 bits, pin numbers their low 8.
    {"BoardType", RegType::kDword, DwordData(0x1000C), 12, true,
     "stored 0x0001000C, low 16 bits used"},
    {"QUIKSNAPGPIOPin", RegType::kDword, DwordData(0x110), 0x10, true,
     "stored 0x00000110, low 8 bits used"},
    // The type is not looked at; data longer than 4 bytes leaves the default.
    {"Audio_Volume", RegType::kBinary, {0x20}, 0x20, true, ""},
    {"Audio_Volume",
     RegType::kBinary,
     {1, 2, 3, 4, 5},
     36,
     false,
     "the stored value is longer than 4 bytes"},
};

class ProfileReportTest : public ::testing::TestWithParam<ValueCase> {
 protected:
  void SetUp() override {
    RegistryKey key;
    ASSERT_EQ(registry_.CreateKey(std::string(kDriverKey) + "\\DriverData", &key), STATUS_SUCCESS);
    ASSERT_EQ(key.SetValue(GetParam().name, GetParam().type, GetParam().data), STATUS_SUCCESS);
  }

  Registry registry_;
};

TEST_P(ProfileReportTest, ShowsTheValueInForceAndWhereItCameFrom) {
  const ProfileReport report(BoardProfile(kDriverKey, registry_), kDriverKey);
  ASSERT_EQ(report.rows().size(), kProfileValues.size());
  for (const ProfileReport::Row& row : report.rows()) {
    if (row.value->name != GetParam().name) {
      // Every other value is absent: its default holds.
      EXPECT_FALSE(row.from_profile) << row.value->name;
      EXPECT_EQ(row.in_force, row.value->default_value) << row.value->name;
      continue;
    }
    EXPECT_EQ(row.in_force, GetParam().in_force);
    EXPECT_EQ(row.from_profile, GetParam().from_profile);
    EXPECT_EQ(row.note, GetParam().note);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ProfileReportTest, ::testing::ValuesIn(kValues));

TEST(ProfileReportWriteTest, OneRowPerValueWithItsOrigin) {
  Registry registry;
  RegistryKey key;
  ASSERT_EQ(registry.CreateKey(std::string(kDriverKey) + "\\DriverData", &key), STATUS_SUCCESS);
  ASSERT_EQ(key.SetDword("TS1_Source", 255), STATUS_SUCCESS);
  std::ostringstream text;
  ProfileReport(BoardProfile(kDriverKey, registry), kDriverKey).Write(text);
  EXPECT_NE(text.str().find("TS1_Source                 255         0x000000FF  profile\n"),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("TunerCountryCode           4294967295  0xFFFFFFFF  default\n"),
            std::string::npos);
}

// Without a "DriverData" key every value takes its default.
TEST(ProfileReportWriteTest, NoProfileMeansAllDefaults) {
  Registry registry;
  const ProfileReport report(BoardProfile(kDriverKey, registry), kDriverKey);
  for (const ProfileReport::Row& row : report.rows()) {
    EXPECT_FALSE(row.from_profile) << row.value->name;
    EXPECT_EQ(row.in_force, row.value->default_value) << row.value->name;
  }
}

}  // namespace
}  // namespace tvb::cli::testing
