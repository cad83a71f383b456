// The analog front end and I2S accessors against the virtual bridge.
#include <gtest/gtest.h>

#include <cstdint>

#include "bridge/afe_registers.h"
#include "bridge/i2s_registers.h"
#include "tests/bridge/i2c_test_rig.h"

namespace tvb {
namespace {

using testing::Lines;

class AfeI2sRegistersTest : public testing::I2cRig {
 protected:
  sim::RegisterFile& afe() { return bridge_.blocks().afe(); }
  sim::RegisterFile& i2s() { return bridge_.blocks().i2s(); }
};

// The fixture's afe() and i2s() reach the simulated register blocks directly, so each test can
// seed a value behind the accessor with Poke and check the result with Peek.
TEST_F(AfeI2sRegistersTest, FrontEndBytesAtSixteenBitAddresses) {
  AfeRegisters afe_registers(port(0));
  EXPECT_EQ(afe_registers.WriteByte(0x121, 0x5A), STATUS_SUCCESS);
  afe().Poke(0x140, 0x77);
  std::uint8_t value = 0;
  EXPECT_EQ(afe_registers.ReadByte(0x140, value), STATUS_SUCCESS);
  EXPECT_EQ(value, 0x77);
  EXPECT_EQ(afe().Peek(0x121), 0x5Au);
  // The front end sits at I2C address 0x30 and takes a two-byte sub-address, low byte first: 0x121
  // goes out as [21 01] and 0x140 as [40 01].
  EXPECT_EQ(I2c(), (Lines{"i2c.w port=0 addr=0x30 sub=[21 01] [5A]",
                          "i2c.r port=0 addr=0x30 sub=[40 01] len=1 -> [77]"}));
}

TEST_F(AfeI2sRegistersTest, FrontEndFieldsStayWithinTheByte) {
  AfeRegisters afe_registers(port(0));
  afe().Poke(0x22, 0x0F);
  // SetField(address, low bit, high bit, value) keeps the other bits. Here 0x0F with bits 4..6 set
  // to 5 (binary 101) gives 0x0F | 0x50 = 0x5F, and setting bit 7 to 1 then gives 0xDF.
  EXPECT_EQ(afe_registers.SetField(0x22, 4, 6, 5), STATUS_SUCCESS);
  EXPECT_EQ(afe().Peek(0x22), 0x5Fu);
  EXPECT_EQ(afe_registers.SetField(0x22, 7, 7, 1), STATUS_SUCCESS);
  EXPECT_EQ(afe().Peek(0x22), 0xDFu);
  // The trace is cleared here so the next check proves that rejected bit spans cause no bus
  // traffic at all.
  bridge_.trace().Clear();
  // A high bit of 8 lies outside the byte, so both calls fail before any transfer.
  EXPECT_EQ(afe_registers.SetField(0x22, 7, 8, 1), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(afe_registers.SetField(0x22, 8, 8, 1), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(bridge_.trace().Lines().empty()) << bridge_.trace().Text();
}

TEST_F(AfeI2sRegistersTest, I2sBytesAtEightBitAddresses) {
  I2sRegisters i2s_registers(port(0));
  i2s().Poke(14, 0x01);
  std::uint8_t value = 0;
  EXPECT_EQ(i2s_registers.ReadByte(14, value), STATUS_SUCCESS);
  EXPECT_EQ(value, 0x01);
  // The I2S device at 0x4C takes a one-byte sub-address (14 goes out as [0E]); the
  // read-modify-write sets bit 7, so 0x01 | 0x80 = 0x81.
  EXPECT_EQ(i2s_registers.WriteByte(14, value | 0x80), STATUS_SUCCESS);
  EXPECT_EQ(i2s().Peek(14), 0x81u);
  EXPECT_EQ(I2c(), (Lines{"i2c.r port=0 addr=0x4C sub=[0E] len=1 -> [01]",
                          "i2c.w port=0 addr=0x4C sub=[0E] [81]"}));
}

TEST_F(AfeI2sRegistersTest, FailedTransfersReportUnsuccessful) {
  AfeRegisters afe_registers(port(0));
  I2sRegisters i2s_registers(port(0));
  // NAK faults on both devices' addresses on port 0 make every read and write below report
  // STATUS_UNSUCCESSFUL.
  bridge_.faults().NakI2c(0, AfeRegisters::kI2cAddress);
  bridge_.faults().NakI2c(0, I2sRegisters::kI2cAddress);
  std::uint8_t value = 0;
  EXPECT_EQ(afe_registers.ReadByte(0x22, value), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(afe_registers.WriteByte(0x22, 1), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(i2s_registers.ReadByte(15, value), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(i2s_registers.WriteByte(15, 0), STATUS_UNSUCCESSFUL);
}

}  // namespace
}  // namespace tvb
