// The bytes the helper hands to the registry for its string and number values.
#include "regsetup/core/registry_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace regsetup {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RegistryValueTest, StringIsItsCharactersAndTheTerminatingZero) {
  const RegistryValue version = RegistryValue::String("DisplayVersion", "6.0.111.16");
  EXPECT_EQ(version.Name(), "DisplayVersion");
  EXPECT_EQ(version.Type(), 1u);  // REG_SZ
  ASSERT_EQ(version.Data().size(), 11u);
  EXPECT_EQ(version.Data(), (Bytes{'6', '.', '0', '.', '1', '1', '1', '.', '1', '6', 0}));

  const RegistryValue empty = RegistryValue::String("Empty", "");
  EXPECT_EQ(empty.Data(), Bytes{0});
}

// The number is stored least significant byte first: 0x12345678 becomes 78 56 34 12.
TEST(RegistryValueTest, DwordIsFourLittleEndianBytes) {
  const RegistryValue removable = RegistryValue::Dword("Removable", 0);
  EXPECT_EQ(removable.Name(), "Removable");
  EXPECT_EQ(removable.Type(), 4u);  // REG_DWORD
  EXPECT_EQ(removable.Data(), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(RegistryValue::Dword("N", 0x12345678).Data(), (Bytes{0x78, 0x56, 0x34, 0x12}));
}

}  // namespace
}  // namespace regsetup
