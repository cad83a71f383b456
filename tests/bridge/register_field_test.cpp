// Field placement and bit-field merging of the register programming sequences.
#include <gtest/gtest.h>

#include <cstdint>

#include "bridge/field.h"

namespace tvb {
namespace {

struct PlaceCase {
  std::uint32_t value;
  std::uint32_t mask;
  std::uint32_t placed;
};

// Each case expects the value shifted left to the mask's lowest set bit: 0x0F00 starts at bit 8,
// so 2 becomes 0x200; a zero mask gives 0, and 5 under mask 0x1 stays 5.
TEST(RegisterField, PlaceFieldShiftsToTheLowestMaskBit) {
  const PlaceCase cases[] = {
      {1, 0x300000, 0x100000},     {3, 0xC0, 0xC0},    {5, 0x1, 5},
      {1, 0x80000000, 0x80000000}, {2, 0x0F00, 0x200}, {7, 0, 0},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(PlaceField(c.value, c.mask), c.placed) << std::hex << c.value << " " << c.mask;
  }
}

TEST(RegisterField, MasksAndMerges) {
  // FieldMask(low, high) spans bits low through high inclusive, so 23..24 gives 0x01800000, and a
  // low above high gives an empty mask.
  EXPECT_EQ(FieldMask(23, 24), 0x01800000u);
  EXPECT_EQ(FieldMask(0, 31), 0xFFFFFFFFu);
  EXPECT_EQ(FieldMask(31, 31), 0x80000000u);
  EXPECT_EQ(FieldMask(4, 3), 0u);
  EXPECT_EQ(MergeField(0xFFFFFFFF, 23, 24, 0), 0xFE7FFFFFu);
  EXPECT_EQ(MergeField(0, 4, 5, 7), 0x70u);  // not masked
}

}  // namespace
}  // namespace tvb
