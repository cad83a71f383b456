// The register-file slaves of the bridge's internal blocks, driven through an I2C master port
// (two-byte register addresses on the bus low byte first).
#include "sim/register_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "sim/bridge_blocks.h"
#include "sim/i2c_master.h"

namespace tvb::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RegisterFileTest : public ::testing::Test {
 protected:
  // Passes empty options, so each write is one complete request; the result is returned so a test
  // can ASSERT on it rather than stop here.
  bool Write(std::uint8_t address, const Bytes& sub, const Bytes& data) {
    return port0_.Write(address, sub, data, {});
  }
  // The buffer is sized to `length` up front; if the read fails, the test is marked failed but
  // still gets back that zero-filled buffer.
  Bytes Read(std::uint8_t address, const Bytes& sub, std::size_t length) {
    Bytes data(length);
    EXPECT_TRUE(port0_.Read(address, sub, data, {}));
    return data;
  }

  I2cMaster port0_;
  // Declared after port0_, so the port is constructed before the blocks take it in their
  // initializer; swapping the two members would hand blocks_ an unconstructed port.
  BridgeBlocks blocks_{port0_};
};

// The address bytes {0x00, 0x08} are register 0x0800, low byte first; the data bytes 00 00 00 13
// store 0x13000000, so the first byte on the bus is the least significant.
TEST_F(RegisterFileTest, CoreDwordTravelsLeastSignificantByteFirst) {
  ASSERT_TRUE(Write(0x44, {0x00, 0x08}, {0x00, 0x00, 0x00, 0x13}));
  EXPECT_EQ(blocks_.av_core().Peek(0x800), 0x13000000u);
  EXPECT_EQ(Read(0x44, {0x00, 0x08}, 4), (Bytes{0x00, 0x00, 0x00, 0x13}));
}

// Address 0x415 is byte lane 1 of 0x414: 0x11223344 with lane 1 set to AB gives 0x1122AB44, and
// reading 0x417 returns lane 3, which is 0x11.
TEST_F(RegisterFileTest, CoreByteAddressIsALaneOfTheAlignedRegister) {
  blocks_.av_core().Poke(0x414, 0x11223344);
  ASSERT_TRUE(Write(0x44, {0x15, 0x04}, {0xAB}));
  EXPECT_EQ(blocks_.av_core().Peek(0x414), 0x1122AB44u);
  EXPECT_EQ(Read(0x44, {0x17, 0x04}, 1), (Bytes{0x11}));
  // A run of bytes crosses into the next register.
  ASSERT_TRUE(Write(0x44, {0x16, 0x04}, {0x01, 0x02, 0x03}));
  // The bytes 01 and 02 fill lanes 2 and 3 of 0x414; the byte 03 lands in lane 0 of 0x418, whose
  // other lanes stay zero.
  EXPECT_EQ(blocks_.av_core().Peek(0x414), 0x0201AB44u);
  EXPECT_EQ(blocks_.av_core().Peek(0x418), 0x00000003u);
}

// Device 0x30 takes two address bytes (0x0121) while 0x4C takes one; a run of two bytes fills two
// consecutive one-byte registers.
TEST_F(RegisterFileTest, FrontEndAndI2sHoldBytes) {
  ASSERT_TRUE(Write(0x30, {0x21, 0x01}, {0x5A, 0xA5}));
  EXPECT_EQ(blocks_.afe().Peek(0x121), 0x5Au);
  EXPECT_EQ(blocks_.afe().Peek(0x122), 0xA5u);
  ASSERT_TRUE(Write(0x4C, {0x0E}, {0x80}));
  EXPECT_EQ(blocks_.i2s().Peek(0x0E), 0x80u);
  EXPECT_EQ(Read(0x4C, {0x0E}, 1), (Bytes{0x80}));
}

TEST_F(RegisterFileTest, HooksDecideWhatIsStoredAndRead) {
  RegisterFile& core = blocks_.av_core();
  std::vector<std::uint32_t> seen;
  // A write hook sees the old value and the written one merged; it returns what is stored.
  core.AddWriteHook(0x404, [&](std::uint32_t old_value, std::uint32_t written) {
    seen.push_back(old_value);
    seen.push_back(written);
    return written | 0x1;
  });
  core.SetReadHook(0x40C, [](std::uint32_t stored) { return stored | 0x80000000; });
  core.Poke(0x404, 0xFFFF0000);
  ASSERT_TRUE(Write(0x44, {0x05, 0x04}, {0x12}));
  // The merged value is the old 0xFFFF0000 with lane 1 replaced by 0x12, which is 0xFFFF1200; the
  // hook's OR with 1 makes the stored 0xFFFF1201.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0xFFFF0000, 0xFFFF1200}));
  EXPECT_EQ(core.Peek(0x404), 0xFFFF1201u);
  // The read hook sets the top bit only in what is returned; the stored 0 is unchanged, and the
  // bus shows it low byte first as 00 00 00 80.
  EXPECT_EQ(Read(0x44, {0x0C, 0x04}, 4), (Bytes{0x00, 0x00, 0x00, 0x80}));
  EXPECT_EQ(core.Peek(0x40C), 0u);
}

TEST_F(RegisterFileTest, DataPortTakesTheStreamAcrossContinuedRequests) {
  Bytes port_bytes;
  blocks_.av_core().SetDataPort(0x802, [&](std::span<const std::uint8_t> bytes) {
    port_bytes.insert(port_bytes.end(), bytes.begin(), bytes.end());
  });
  // 0x804 holds a known value so the test can show that the six-byte stream sent to 0x802 does not
  // spill into the next register.
  blocks_.av_core().Poke(0x804, 0x55);
  ASSERT_TRUE(port0_.Write(0x44, Bytes{0x02, 0x08}, Bytes{1, 2, 3, 4}, {.no_stop = true}));
  ASSERT_TRUE(
      port0_.Write(0x44, Bytes{0x02, 0x08}, Bytes{5, 6}, {.no_stop = false, .continuation = true}));
  EXPECT_EQ(port_bytes, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(blocks_.av_core().Peek(0x800), 0u);
  EXPECT_EQ(blocks_.av_core().Peek(0x804), 0x55u);
}

// Device 0x4C has a one-byte address pointer, so after 0xFF the next byte goes to 0x00 of the same
// block.
TEST_F(RegisterFileTest, AddressPointerWrapsWithinTheBlock) {
  ASSERT_TRUE(Write(0x4C, {0xFF}, {0x01, 0x02}));
  EXPECT_EQ(blocks_.i2s().Peek(0xFF), 0x01u);
  EXPECT_EQ(blocks_.i2s().Peek(0x00), 0x02u);
}

}  // namespace
}  // namespace tvb::sim
