// The encoder's host port on the virtual encoder: the bus cycles of register and memory
// accesses, word for word, the values they move, and the ready wait.
#include "encoder/encoder_host_port.h"

#include <gtest/gtest.h>

#include "tests/encoder/encoder_rig.h"

namespace tvb {
namespace {

using testing::Lines;

class EncoderHostPortTest : public testing::EncoderRig {
 protected:
  EncoderHostPort& port() { return host_->port(); }
};

// Data bytes 0 to 3, address low and high, then the write command; each cycle a set-up and a
// strobe word with the host driving all bus pins but the ready line; then the ready poll
// (pins the bridge still drives read back as driven, the ready line high).
TEST_F(EncoderHostPortTest, RegisterWriteIsSevenCyclesAndAReadyPoll) {
  port().RegisterWrite(0x9054, 0x12345678);
  EXPECT_EQ(Requests(), (Lines{
                            "gpio.w dir=0x03FDFC00 val=0x01E30800",
                            "gpio.w dir=0x03FDFC00 val=0x01E31C00",
                            "gpio.w dir=0x03FDFC00 val=0x015B2800",
                            "gpio.w dir=0x03FDFC00 val=0x015B3C00",
                            "gpio.w dir=0x03FDFC00 val=0x00D34800",
                            "gpio.w dir=0x03FDFC00 val=0x00D35C00",
                            "gpio.w dir=0x03FDFC00 val=0x004B6800",
                            "gpio.w dir=0x03FDFC00 val=0x004B7C00",
                            "gpio.w dir=0x03FDFC00 val=0x01538800",
                            "gpio.w dir=0x03FDFC00 val=0x01539C00",
                            "gpio.w dir=0x03FDFC00 val=0x0243A800",
                            "gpio.w dir=0x03FDFC00 val=0x0243BC00",
                            "gpio.w dir=0x03FDFC00 val=0x0007C800",
                            "gpio.w dir=0x03FDFC00 val=0x0007DC00",
                            "gpio.r dir=0x00000000 -> 0xFC07DFFF",
                        }));
  EXPECT_EQ(chip_.Register(0x9054), 0x12345678u);
}

// The address bytes in memory space (bits 16-21, 8-15, 0-7; no write bit), the ready poll,
// then data bytes 3 down to 0, each a set-up, a read strobe, a pin read and an end word with
// the data pins left to the encoder.
TEST_F(EncoderHostPortTest, MemoryReadTakesTheBytesMostSignificantFirst) {
  port().MemoryWrite(0x012345, 0xCAFEF00D);
  bridge_.trace().Clear();

  EXPECT_EQ(port().MemoryRead(0x012345), 0xCAFEF00Du);
  EXPECT_EQ(Requests(),
            (Lines{
                "gpio.w dir=0x03FDFC00 val=0x00068800", "gpio.w dir=0x03FDFC00 val=0x00069C00",
                "gpio.w dir=0x03FDFC00 val=0x008EA800", "gpio.w dir=0x03FDFC00 val=0x008EBC00",
                "gpio.w dir=0x03FDFC00 val=0x0116C800", "gpio.w dir=0x03FDFC00 val=0x0116DC00",
                "gpio.r dir=0x00000000 -> 0xFD16DFFF",  "gpio.w dir=0x0001FC00 val=0x00026800",
                "gpio.w dir=0x0001FC00 val=0x00026400", "gpio.r dir=0x00010000 -> 0xFF2A67FF",
                "gpio.w dir=0x0001FC00 val=0x00021C00", "gpio.w dir=0x0001FC00 val=0x00024800",
                "gpio.w dir=0x0001FC00 val=0x00024400", "gpio.r dir=0x00010000 -> 0xFFFA47FF",
                "gpio.w dir=0x0001FC00 val=0x00021C00", "gpio.w dir=0x0001FC00 val=0x00022800",
                "gpio.w dir=0x0001FC00 val=0x00022400", "gpio.r dir=0x00010000 -> 0xFFC227FF",
                "gpio.w dir=0x0001FC00 val=0x00021C00", "gpio.w dir=0x0001FC00 val=0x00020800",
                "gpio.w dir=0x0001FC00 val=0x00020400", "gpio.r dir=0x00010000 -> 0xFC3607FF",
                "gpio.w dir=0x0001FC00 val=0x00021C00",
            }));
}

// A memory write sets the write bit in the top address byte: 14 writes and the poll.
TEST_F(EncoderHostPortTest, MemoryWriteMarksTheTopAddressByte) {
  port().MemoryWrite(0x3FFFFF, 0x01020304);
  const Lines requests = Requests();
  ASSERT_EQ(requests.size(), 15u);
  EXPECT_EQ(requests[8], "gpio.w dir=0x03FDFC00 val=0x01FE8800");  // 0x7F at index 4
  EXPECT_EQ(chip_.Memory(0x3FFFFF), 0x01020304u);
  EXPECT_EQ(chip_.Memory(0x3FFFFF & 0xFFFF), 0u);
}

TEST_F(EncoderHostPortTest, RegisterReadGivesTheValueBackLeastSignificantFirst) {
  port().RegisterWrite(0x07F8, 0x80000800);
  bridge_.trace().Clear();
  EXPECT_EQ(port().RegisterRead(0x07F8), 0x80000800u);
  const Lines requests = Requests();
  ASSERT_EQ(requests.size(), 23u);  // 6 address writes, the poll, 4 x 4 for the bytes
  EXPECT_EQ(requests[4], "gpio.w dir=0x03FDFC00 val=0x0003C800");  // read command
  EXPECT_EQ(requests[7], "gpio.w dir=0x0001FC00 val=0x00030800");  // byte 0 first
}

// An encoder that never raises ready costs 102 re-reads 10 us apart; the access goes on.
TEST_F(EncoderHostPortTest, ReadyNeverComingIsWaitedOutAndIgnored) {
  chip_.SetReadyStuckLow(true);
  const std::int64_t start = Clock::Now();
  port().RegisterWrite(0x0001, 7);
  EXPECT_EQ(bridge_.trace().LinesStartingWith("gpio.r").size(), 1u + EncoderHostPort::kReadyPolls);
  EXPECT_GE(Clock::Now() - start, 102 * 10 * 10);  // 100-ns units
  EXPECT_EQ(chip_.Register(0x0001), 7u);
}

}  // namespace
}  // namespace tvb
