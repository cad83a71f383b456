// Board-profile reads and writes under "DriverData".
#include "profile/board_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/pool.h"
#include "platform/kernel/reg_value.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_key.h"
#include "tests/driver/driver_fixture.h"

namespace tvb {
namespace {

// Registry path the profile under test is built on; SetUp creates this key and its "DriverData"
// subkey before each test.
constexpr char kDriverKey[] = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\Tv\\0000";
// Sentinel loaded into the output before each read, so an unchanged value proves the read left it
// alone.
constexpr std::uint32_t kPreset = 0xA5A5A5A5;

class BoardProfileTest : public ::testing::Test {
 protected:
  // The driver key has to exist before its "DriverData" subkey can be created under it.
  void SetUp() override {
    registry_.CreateKey(kDriverKey, &driver_key_);
    driver_key_.CreateSubkey("DriverData", &data_key_);
  }
  // Clears any pool failure a test armed with FailNth, so it cannot reach later tests.
  void TearDown() override { Pool::ResetFaults(); }

  Registry registry_;
  RegistryKey driver_key_;
  RegistryKey data_key_;
  // registry_ is declared above profile_, so it is already built when profile_ is constructed with
  // it.
  BoardProfile profile_{kDriverKey, registry_};
};

// One stored value: its registry type and raw bytes, then the status and number ReadProfileValue
// should give.
struct DataCase {
  const char* name;
  RegType type;
  std::vector<std::uint8_t> data;
  NTSTATUS status;
  std::uint32_t value;
};

// Up to 4 bytes of any type are a little-endian number; anything longer leaves the preset.
const DataCase kDataCases[] = {
    {"Dword", RegType::kDword, {0x78, 0x56, 0x34, 0x12}, STATUS_SUCCESS, 0x12345678},
    {"TwoBytes", RegType::kBinary, {0x34, 0x12}, STATUS_SUCCESS, 0x1234},
    {"OneByte", RegType::kBinary, {0x07}, STATUS_SUCCESS, 7},
    {"Empty", RegType::kBinary, {}, STATUS_SUCCESS, 0},
    {"ShortString", RegType::kSz, StringData("7"), STATUS_SUCCESS, 0x37},
    {"FiveBytes", RegType::kBinary, {1, 2, 3, 4, 5}, STATUS_BUFFER_TOO_SMALL, kPreset},
    {"Qword", RegType::kQword, QwordData(3), STATUS_BUFFER_TOO_SMALL, kPreset},
    {"LongString", RegType::kSz, StringData("13"), STATUS_BUFFER_TOO_SMALL, kPreset},
};

class ProfileDataTest : public BoardProfileTest, public ::testing::WithParamInterface<DataCase> {};

// Stores the case's bytes under "BoardType", reads them back into the preset, and checks that the
// read returned every pool allocation it made.
TEST_P(ProfileDataTest, ReadsUpToFourBytesWhateverTheType) {
  const DataCase& test = GetParam();
  ASSERT_EQ(data_key_.SetValue("BoardType", test.type, test.data), STATUS_SUCCESS);
  std::uint32_t value = kPreset;
  EXPECT_EQ(profile_.ReadProfileValue("BoardType", value), test.status);
  EXPECT_EQ(value, test.value);
  EXPECT_EQ(Pool::Outstanding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, ProfileDataTest, ::testing::ValuesIn(kDataCases),
                         testing::CaseName());

// With the driver key present but "DriverData" deleted, the read reports STATUS_UNSUCCESSFUL and
// does not write the output.
TEST_F(BoardProfileTest, MissingSubkeyIsUnsuccessfulAndKeepsTheValue) {
  ASSERT_EQ(data_key_.DeleteKey(), STATUS_SUCCESS);
  std::uint32_t value = kPreset;
  EXPECT_EQ(profile_.ReadProfileValue("BoardType", value), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(value, kPreset);
}

// SetUp creates the subkey but no "BoardType" value, and the second profile points at a key that
// does not exist; both report STATUS_OBJECT_NAME_NOT_FOUND.
TEST_F(BoardProfileTest, MissingDriverKeyOrValueKeepsTheValue) {
  std::uint32_t value = kPreset;
  EXPECT_EQ(profile_.ReadProfileValue("BoardType", value), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(value, kPreset);
  const BoardProfile elsewhere("HKLM\\SYSTEM\\Nowhere", registry_);
  EXPECT_EQ(elsewhere.ReadProfileValue("BoardType", value), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(value, kPreset);
}

// FailNth(1) fails the first pool allocation, the query buffer; one attempt shows the read gives
// up without retrying.
TEST_F(BoardProfileTest, QueryBufferFromThePoolFailsWithoutTouchingTheValue) {
  ASSERT_EQ(data_key_.SetDword("BoardType", 3), STATUS_SUCCESS);
  Pool::FailNth(1);
  std::uint32_t value = kPreset;
  EXPECT_EQ(profile_.ReadProfileValue("BoardType", value), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(value, kPreset);
  EXPECT_EQ(Pool::Attempts(), 1u);
}

// Worked sizes: "BoardType" has 9 characters, so 18 bytes plus 28 is 46, which rounds up to 48; 25
// characters give 50 plus 28, or 78, which rounds up to 80.
TEST(BoardProfileBufferTest, NameInUtf16PlusTwentyEightRoundedUpToEight) {
  EXPECT_EQ(BoardProfile::QueryBufferSize("BoardType"), 48u);                  // 18 + 28 = 46
  EXPECT_EQ(BoardProfile::QueryBufferSize("NoOfTuners"), 48u);                 // 20 + 28
  EXPECT_EQ(BoardProfile::QueryBufferSize("QUIKSNAPHotKeyCombination"), 80u);  // 50 + 28
}

// Once the value is deleted, Read falls back to the descriptor's default: 1 by default, or 0 with
// WithDefault(0).
TEST_F(BoardProfileTest, EveryReadSeesTheRegistryAsItIsNow) {
  ASSERT_EQ(data_key_.SetDword("NoOfTuners", 2), STATUS_SUCCESS);
  EXPECT_EQ(profile_.Read(Profile("NoOfTuners")), 2u);
  ASSERT_EQ(data_key_.SetDword("NoOfTuners", 0), STATUS_SUCCESS);
  EXPECT_EQ(profile_.Read(Profile("NoOfTuners")), 0u);
  ASSERT_EQ(data_key_.DeleteValue("NoOfTuners"), STATUS_SUCCESS);
  EXPECT_EQ(profile_.Read(Profile("NoOfTuners")), 1u);
  EXPECT_EQ(profile_.Read(Profile("NoOfTuners").WithDefault(0)), 0u);
}

// Each name keeps its own bits: 0x103 reads as 3 and 0x1000D as 13, while 0x80000001 keeps both
// its top and bottom bits.
TEST_F(BoardProfileTest, ReadKeepsTheBitsTheDriverUses) {
  ASSERT_EQ(data_key_.SetDword("I2CSpeed", 0x103), STATUS_SUCCESS);
  ASSERT_EQ(data_key_.SetDword("BoardType", 0x1000D), STATUS_SUCCESS);
  ASSERT_EQ(data_key_.SetDword("gpio_pin_status_mask", 0x80000001), STATUS_SUCCESS);
  EXPECT_EQ(profile_.Read(Profile("I2CSpeed")), 3u);
  EXPECT_EQ(profile_.Read(Profile("BoardType")), 13u);
  EXPECT_EQ(profile_.Read(Profile("gpio_pin_status_mask")), 0x80000001u);
}

// The value starts as a string, so the check on the stored type shows that the write replaced it
// with a DWORD.
TEST_F(BoardProfileTest, WriteStoresADword) {
  ASSERT_EQ(data_key_.SetString("VideoStandard", "x"), STATUS_SUCCESS);
  EXPECT_EQ(profile_.WriteProfileValue("VideoStandard", 0x10), STATUS_SUCCESS);
  RegValue stored;
  ASSERT_EQ(data_key_.QueryValue("VideoStandard", &stored), STATUS_SUCCESS);
  EXPECT_EQ(stored.type, RegType::kDword);
  EXPECT_EQ(stored.data, DwordData(0x10));
}

// A failed write must not create the missing "DriverData" subkey as a side effect.
TEST_F(BoardProfileTest, WriteWithoutSubkeyCreatesNothing) {
  ASSERT_EQ(data_key_.DeleteKey(), STATUS_SUCCESS);
  EXPECT_EQ(profile_.WriteProfileValue("VideoStandard", 1), STATUS_UNSUCCESSFUL);
  RegistryKey absent;
  EXPECT_EQ(driver_key_.OpenSubkey("DriverData", &absent), STATUS_OBJECT_NAME_NOT_FOUND);
}

}  // namespace
}  // namespace tvb
