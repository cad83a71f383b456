// The I2C control word of both bridge generations.
#include "usb/i2c_control_word.h"

#include <gtest/gtest.h>

namespace tvb {
namespace {

// One encoding case: the bcdDevice revision, the fields to encode and the expected 16-bit word.
struct WordCase {
  const char* name;
  std::uint16_t revision;
  I2cControlWord fields;
  std::uint16_t expected;
};

// The first two cases differ only in revision, 0x8819 against 0x881B, so Encode depends on the
// RevisionWord it is given. The last case shows that 255 encodes like a later part.
constexpr WordCase kWordCases[] = {
    {"register block on a later part", 0x0100, {0x44, 2, 1, false, false, false}, 0x8819},
    {"same on revision 0", 0x0000, {0x44, 2, 1, false, false, false}, 0x881B},
    {"revision 0 write, 1-byte sub-address", 0x0000, {0x44, 1, 1, false, false, false}, 0x8815},
    {"revision 0 read, 1-byte sub-address", 0x0000, {0x44, 1, 1, false, false, true}, 0x8817},
    {"revision 0 write without sub-address", 0x0000, {0x60, 0, 0, false, false, false}, 0xC003},
    {"revision 0 ignores the options", 0x0000, {0x60, 1, 0, true, true, false}, 0xC005},
    {"NoStop in bit 1", 0x0100, {0x60, 0, 2, true, false, false}, 0xC023},
    {"Continuation in bit 6", 0x0100, {0x60, 0, 2, false, true, true}, 0xC061},
    {"both options, speed 3", 0x0100, {0x7F, 1, 3, true, true, false}, 0xFE77},
    {"before descriptors (255) counts as a later part",
     255,
     {0x44, 2, 1, false, false, false},
     0x8819},
};

class I2cControlWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(I2cControlWordTest, Encodes) {
  const WordCase& c = GetParam();
  // The revision is wrapped in a RevisionWord before encoding, and the case name is printed on
  // failure.
  EXPECT_EQ(c.fields.Encode(RevisionWord(c.revision)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Words, I2cControlWordTest, ::testing::ValuesIn(kWordCases));

// Speed 5 must give 0x8811, whose bit 6 (0x40) is clear.
TEST(I2cControlWordTest, FieldsOutOfRangeStayInTheirBits) {
  // A speed code of 5 from a board profile must not spill into the Continuation bit.
  EXPECT_EQ((I2cControlWord{0x44, 0, 5, false, false, false}.Encode(RevisionWord(1))), 0x8811);
}

// Interface numbers equal the entry on revision 0 and the entry plus 1 otherwise, the same split
// as BridgeLayout. A default RevisionWord holds 255 and is not revision 0.
TEST(RevisionWordTest, NumbersInterfacesByRevision) {
  EXPECT_EQ(RevisionWord().value(), 255);
  EXPECT_FALSE(RevisionWord().IsRevision0());
  EXPECT_EQ(RevisionWord(0).InterfaceNumberOf(InterfaceEntry{0}), 0u);
  EXPECT_EQ(RevisionWord(0).InterfaceNumberOf(InterfaceEntry{3}), 3u);
  EXPECT_EQ(RevisionWord(0x0100).InterfaceNumberOf(InterfaceEntry{0}), 1u);
  EXPECT_EQ(RevisionWord(0x0100).InterfaceNumberOf(InterfaceEntry{3}), 4u);
}

}  // namespace
}  // namespace tvb
