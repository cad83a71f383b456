// The board identity that a device start derives from the USB vendor and product ids, on
// virtual boards with those ids.
#include "driver/board_identity.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

struct IdentityCase {
  const char* name;
  std::uint16_t vendor_id;
  std::uint16_t product_id;
  BoardIdentity identity;
  // The capture pins that take the standard-dependent data ranges (VBI, video).
  std::uint32_t vbi_pin;
  std::uint32_t video_pin;
};

// Fields: TunerKind, AnalogFrontEndType, DigitalFrontEndType, DualDemodMode, BoardTunerAddress.
constexpr IdentityCase kIdentityCases[] = {
    // Bits 15..12 = 2, 11..8 = 0xD, 7..4 = 0xB.
    {"Tuner4Demod3FrontEnd4", kBoardVendorId, 0x2DB0, {4, 4, 3, 0, 0xC0}, 2, 1},
    // Bits 15..12 = 4 names no tuner kind and no tuner address; 0xA: a second receiver only.
    {"NoTunerKindDualReceiver", kBoardVendorId, 0x4AF0, {0, 3, 0, 2, 0}, 4, 2},
    {"OtherVendor", 0x1234, 0x2DB0, {2, 0, 1, 0, 0}, 4, 2},
    {"OtherVendorOtherProduct", 0x1234, 0x4AF0, {2, 0, 1, 0, 0}, 4, 2},
    {"OtherVendorAltProduct", 0x1234, kAltProductId, {2, 0, 1, 0, 0}, 4, 2},
    // Decoded, the same id would give a second receiver and no tuner kind.
    {"AltProduct", kBoardVendorId, kAltProductId, {4, 0, 2, 0, 0}, 4, 2},
    {"Tuner1NoDemod", kBoardVendorId, 0x0141, {1, 0, 0, 0, 0xC0}, 4, 2},
    {"Tuner5Demod1", kBoardVendorId, 0x3FD0, {5, 1, 1, 0, 0xC0}, 4, 2},
    {"Tuner2Demod6FrontEnd5", kBoardVendorId, 0x19A0, {2, 5, 6, 0, 0xC0}, 4, 2},
    {"Demod4FrontEnd2", kBoardVendorId, 0x1CE0, {2, 2, 4, 0, 0xC0}, 4, 2},
    {"Demod5", kBoardVendorId, 0x0B00, {1, 0, 5, 0, 0xC0}, 4, 2},
    {"Demod2", kBoardVendorId, 0x0E00, {1, 0, 2, 0, 0xC0}, 4, 2},
};

class BoardIdentityTest : public DriverTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(BoardIdentityTest, StartDerivesIdentityFromDeviceDescriptor) {
  const IdentityCase& test = GetParam();
  sim::BoardDescription description = sim::DefaultBoard();
  description.identity.vendor_id = test.vendor_id;
  description.identity.product_id = test.product_id;
  const DeviceContext& context = Context(PlugStarted(description));

  EXPECT_EQ(context.Board.IdVendor, test.vendor_id);
  EXPECT_EQ(context.Board.IdProduct, test.product_id);
  const BoardIdentity derived{context.Board.TunerKind, context.Board.AnalogFrontEndType,
                              context.Board.DigitalFrontEndType, context.Board.DualDemodMode,
                              context.Board.BoardTunerAddress};
  EXPECT_EQ(derived, test.identity);
  EXPECT_EQ(context.Board.VbiDataRangePin, test.vbi_pin);
  EXPECT_EQ(context.Board.VideoDataRangePin, test.video_pin);
}

INSTANTIATE_TEST_SUITE_P(Products, BoardIdentityTest, ::testing::ValuesIn(kIdentityCases),
                         CaseName());

}  // namespace
}  // namespace tvb::testing
