// Chip transfers through I2cDevice on the virtual bridge: chunks and the options chaining them,
// revision-0 parts, the board-specific routes of the tuner address, 0x00 and 0x54, the tuner
// status emulation of board type 7 and the tuner command path.
#include "bridge/i2c_device.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <span>
#include <vector>

#include "sim/gpio_i2c_slave.h"
#include "sim/memory_i2c_slave.h"
#include "tests/bridge/i2c_test_rig.h"

namespace tvb {
namespace {

using testing::Lines;
using Bytes = std::vector<std::uint8_t>;

// A message of one sub-address byte 0x10 and 20 data bytes 0x01..0x14.
Bytes Message21() {
  // iota fills bytes 0..20 with 0x00..0x14, and byte 0 is then replaced by sub-address 0x10,
  // leaving data 0x01..0x14.
  Bytes message(21);
  std::iota(message.begin(), message.end(), std::uint8_t{0});
  message[0] = 0x10;
  return message;
}

class I2cDeviceTest : public testing::I2cRig {
 protected:
  // The device takes the 7-bit address, while I2cDevice callers pass the 8-bit form, for example
  // 0x60 for 0x30.
  sim::MemoryI2cSlave& AttachMemory(int port, std::uint8_t address) {
    return bridge_.i2c(port).Attach(address, std::make_unique<sim::MemoryI2cSlave>(1));
  }
};

struct ChunkCase {
  std::uint32_t port;
  Lines lines;
};

class I2cDeviceChunkTest : public testing::I2cRig,
                           public ::testing::WithParamInterface<ChunkCase> {};

// The options chain the chunks into one message: NoStop after the first, Continuation on the
// next ones, the last without NoStop. The empty tail sends nothing and the options end cleared.
TEST_P(I2cDeviceChunkTest, LongWriteGoesInChainedChunks) {
  // Port 2 sends four data bytes per chunk and port 1 sends sixteen. So the 20 data bytes become
  // five chunks on port 2, and one chunk of 16 plus one of 4 on port 1.
  const std::uint32_t number = GetParam().port;
  auto& memory =
      bridge_.i2c(static_cast<int>(number)).Attach(0x30, std::make_unique<sim::MemoryI2cSlave>(1));
  I2cDevice& device = MakeDevice(number);
  const Bytes message = Message21();

  EXPECT_TRUE(device.Write(0x60, 21, message.data()));
  EXPECT_EQ(I2c(), GetParam().lines);
  EXPECT_EQ(memory.Bytes(0x10, 20), Bytes(message.begin() + 1, message.end()));

  bridge_.trace().Clear();
  const std::uint8_t plain[] = {0x30, 0xEE};
  // A short write afterwards carries neither nostop nor cont, which shows the chained write left
  // the options cleared.
  EXPECT_TRUE(device.Write(0x60, 2, plain));
  EXPECT_EQ(I2c(), Lines{"i2c.w port=" + std::to_string(number) + " addr=0x30 sub=[30] [EE]"});
}

INSTANTIATE_TEST_SUITE_P(
    Ports, I2cDeviceChunkTest,
    ::testing::Values(
        ChunkCase{2,
                  {"i2c.w port=2 addr=0x30 sub=[10] [01 02 03 04] nostop",
                   "i2c.w port=2 addr=0x30 sub=[10] [05 06 07 08] nostop cont",
                   "i2c.w port=2 addr=0x30 sub=[10] [09 0A 0B 0C] nostop cont",
                   "i2c.w port=2 addr=0x30 sub=[10] [0D 0E 0F 10] nostop cont",
                   "i2c.w port=2 addr=0x30 sub=[10] [11 12 13 14] cont"}},
        ChunkCase{1,
                  {"i2c.w port=1 addr=0x30 sub=[10] [01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E "
                   "0F 10] nostop",
                   "i2c.w port=1 addr=0x30 sub=[10] [11 12 13 14] cont"}}));

// Each chunk names the sub-address from the start of the buffer as it stands, which the first
// chunk has overwritten; the continuation makes the bridge ignore it.
TEST_F(I2cDeviceTest, LongReadGoesInChunksOfFour) {
  auto& memory = AttachMemory(2, 0x30);
  const Bytes stored = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  memory.Set(0x10, stored);
  I2cDevice& device = MakeDevice(2);
  // buffer[0] is the sub-address. The first chunk writes A0..A3 into the buffer, so the second
  // chunk names A0, and the cont option lets the slave carry on from 0x14.
  std::array<std::uint8_t, 6> buffer = {0x10};

  EXPECT_TRUE(device.Read(0x61, 6, buffer.data()));
  EXPECT_EQ(I2c(), (Lines{"i2c.r port=2 addr=0x30 sub=[10] len=4 nostop -> [A0 A1 A2 A3]",
                          "i2c.r port=2 addr=0x30 sub=[A0] len=2 cont -> [A4 A5]"}));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), stored);
}

TEST_F(I2cDeviceTest, ReadRegisterIsAPortReadAtTheSevenBitAddress) {
  AttachMemory(2, 0x30).Set(0x10, Bytes{0x12, 0x34});
  I2cDevice& device = MakeDevice(2);
  const std::uint8_t sub[] = {0x10};
  std::uint8_t buffer[2] = {};
  // The sub-address is passed separately, so the two bytes come in one port read at 7-bit 0x30
  // without chunking.
  EXPECT_TRUE(device.ReadRegister(0x60, 1, sub, 2, buffer));
  EXPECT_EQ(I2c(), Lines{"i2c.r port=2 addr=0x30 sub=[10] len=2 -> [12 34]"});
}

TEST_F(I2cDeviceTest, FailedChunkEndsTheTransferWithTheOptionsCleared) {
  AttachMemory(2, 0x30);
  I2cDevice& device = MakeDevice(2);
  // The third chunk fails in all its attempts.
  bridge_.faults().Add(sim::FaultRule{.match = sim::match::Vendor(2), .skip = 2, .count = 4});
  const Bytes message = Message21();

  EXPECT_FALSE(device.Write(0x60, 21, message.data()));
  EXPECT_EQ(I2c().size(), 2u + 4u);

  bridge_.trace().Clear();
  const std::uint8_t plain[] = {0x30, 0xEE};
  EXPECT_TRUE(device.Write(0x60, 2, plain));
  EXPECT_EQ(I2c(), Lines{"i2c.w port=2 addr=0x30 sub=[30] [EE]"});
}

TEST_F(I2cDeviceTest, MessageShorterThanItsSubAddressIsRefused) {
  I2cDevice& device = MakeDevice(2);
  // A length of 0 cannot even hold the sub-address byte, so nothing is sent.
  EXPECT_FALSE(device.Write(0x60, 0, nullptr));
  EXPECT_EQ(Requests(), Lines{});
}

class I2cDeviceRevision0Test : public testing::I2cRig {
 protected:
  // The rig is built on the revision-0 board profile instead of the default one.
  I2cDeviceRevision0Test() : I2cRig(testing::Revision0Board()) {}
};

// Revision-0 bridges know no options: every chunk is a transfer of its own.
TEST_F(I2cDeviceRevision0Test, ChunksAreIndependentTransfers) {
  auto& memory = bridge_.i2c(2).Attach(0x30, std::make_unique<sim::MemoryI2cSlave>(1));
  memory.Set(0x10, Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
  I2cDevice& device = MakeDevice(2);
  const Bytes message = Message21();

  EXPECT_TRUE(device.Write(0x60, 21, message.data()));
  EXPECT_EQ(I2c(), (Lines{"i2c.w port=2 addr=0x30 sub=[10] [01 02 03 04]",
                          "i2c.w port=2 addr=0x30 sub=[10] [05 06 07 08]",
                          "i2c.w port=2 addr=0x30 sub=[10] [09 0A 0B 0C]",
                          "i2c.w port=2 addr=0x30 sub=[10] [0D 0E 0F 10]",
                          "i2c.w port=2 addr=0x30 sub=[10] [11 12 13 14]"}));
  // Each chunk starts again at sub-address 0x10, so only the last chunk, 0x11..0x14, stays in the
  // slave's memory.
  EXPECT_EQ(memory.Bytes(0x10, 4), (Bytes{0x11, 0x12, 0x13, 0x14}));

  memory.Set(0x10, Bytes{0xA0, 0xA1, 0xA2, 0xA3});
  bridge_.trace().Clear();
  std::array<std::uint8_t, 6> buffer = {0x10};
  EXPECT_TRUE(device.Read(0x60, 6, buffer.data()));
  // Without cont, the second chunk really reads from 0xA0, which holds no stored data, so 00 00
  // comes back instead of A4 A5.
  EXPECT_EQ(I2c(), (Lines{"i2c.r port=2 addr=0x30 sub=[10] len=4 -> [A0 A1 A2 A3]",
                          "i2c.r port=2 addr=0x30 sub=[A0] len=2 -> [00 00]"}));
}

struct SubAddressCase {
  std::uint32_t tuner_type;
  std::uint8_t address;
  std::uint32_t length;
  Lines lines;
};

class I2cDeviceSubAddressTest : public testing::I2cRig,
                                public ::testing::WithParamInterface<SubAddressCase> {};

// Chunks of a tuner read on "TunerType" 40 carry no sub-address; the tail of a read from the
// demodulator at 0x54 carries none either.
TEST_P(I2cDeviceSubAddressTest, ReadChunksCarryTheirSubAddress) {
  const SubAddressCase& test = GetParam();
  // 0xC0 is the board's tuner address. The case at 0xC2 has type 40 but is not the tuner, so it
  // reads like the type-0 cases.
  board_.TunerType = test.tuner_type;
  board_.BoardTunerAddress = 0xC0;
  auto& memory = bridge_.i2c(1).Attach(static_cast<std::uint8_t>(test.address >> 1),
                                       std::make_unique<sim::MemoryI2cSlave>(1));
  memory.Set(0, Bytes{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9});
  I2cDevice& device = MakeDevice(1);
  // buffer[0] = 0 is the sub-address of the first chunk.
  std::array<std::uint8_t, 10> buffer = {0x00};

  EXPECT_TRUE(device.Read(test.address, test.length, buffer.data()));
  EXPECT_EQ(I2c(), test.lines);
}

// With type 40 and the tuner address, the first two chunks send no sub-address and only the tail
// carries buffer[0], by then B0. Type 0 carries it on every chunk. At 0x54 only the tail goes
// without one, and a three-byte read is a single chunk with an empty sub-address.
INSTANTIATE_TEST_SUITE_P(
    Rules, I2cDeviceSubAddressTest,
    ::testing::Values(
        SubAddressCase{40,
                       0xC0,
                       10,
                       {"i2c.r port=1 addr=0x60 sub=[] len=4 nostop -> [B0 B1 B2 B3]",
                        "i2c.r port=1 addr=0x60 sub=[] len=4 nostop cont -> [B4 B5 B6 B7]",
                        "i2c.r port=1 addr=0x60 sub=[B0] len=2 cont -> [B8 B9]"}},
        SubAddressCase{0,
                       0xC0,
                       10,
                       {"i2c.r port=1 addr=0x60 sub=[00] len=4 nostop -> [B0 B1 B2 B3]",
                        "i2c.r port=1 addr=0x60 sub=[B0] len=4 nostop cont -> [B4 B5 B6 B7]",
                        "i2c.r port=1 addr=0x60 sub=[B0] len=2 cont -> [B8 B9]"}},
        SubAddressCase{40,
                       0xC2,
                       6,
                       {"i2c.r port=1 addr=0x61 sub=[00] len=4 nostop -> [B0 B1 B2 B3]",
                        "i2c.r port=1 addr=0x61 sub=[B0] len=2 cont -> [B4 B5]"}},
        SubAddressCase{0,
                       0x54,
                       6,
                       {"i2c.r port=1 addr=0x2A sub=[00] len=4 nostop -> [B0 B1 B2 B3]",
                        "i2c.r port=1 addr=0x2A sub=[] len=2 cont -> [B4 B5]"}},
        SubAddressCase{0, 0x54, 3, {"i2c.r port=1 addr=0x2A sub=[] len=3 -> [B0 B1 B2]"}}));

// kPort means bridge I2C traffic only and kGpioBus means GPIO requests only. kEmulation means I2C
// traffic that starts with the status probe. kRefused means failure with no traffic at all.
enum class Route { kPort, kGpioBus, kEmulation, kRefused };

struct RouteCase {
  std::uint16_t board_type;
  std::uint8_t address;
  bool demod_alt_route;
  bool write;  // else read
  std::uint32_t length;
  Route route;
};

class I2cDeviceRouteTest : public testing::I2cRig,
                           public ::testing::WithParamInterface<RouteCase> {};

TEST_P(I2cDeviceRouteTest, AddressGoesWhereTheBoardRoutesIt) {
  const RouteCase& test = GetParam();
  board_.BoardType = test.board_type;
  board_.BoardTunerAddress = 0xC0;
  fabric_.DemodAltRoute = test.demod_alt_route;
  // Slaves at 7-bit 0x00, 0x2A, 0x60 and 0x61 answer the 8-bit addresses 0x00, 0x54, 0xC0 and
  // 0xC2, so any transfer that reaches the port finds a device.
  for (const std::uint8_t address : std::array<std::uint8_t, 4>{0x00, 0x2A, 0x60, 0x61}) {
    bridge_.i2c(2).Attach(address, std::make_unique<sim::MemoryI2cSlave>(1));
  }
  I2cDevice& device = MakeDevice(2);
  std::array<std::uint8_t, 8> buffer = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

  const bool result = test.write ? device.Write(test.address, test.length, buffer.data())
                                 : device.Read(test.address, test.length, buffer.data());

  EXPECT_EQ(result, test.route != Route::kRefused);
  const Lines i2c = I2c();
  EXPECT_EQ(!i2c.empty(), test.route == Route::kPort || test.route == Route::kEmulation);
  EXPECT_EQ(!Gpio().empty(), test.route == Route::kGpioBus);
  if (test.route == Route::kEmulation) {
    ASSERT_FALSE(i2c.empty());
    // The emulation's first request is a one-byte tuner read with nostop and a speed option, while
    // plain port transfers carry no speed option.
    EXPECT_EQ(i2c[0].substr(0, 48), "i2c.r port=2 addr=0x60 sub=[] len=1 nostop speed");
  }
  if (test.route == Route::kPort) {
    ASSERT_FALSE(i2c.empty());
    EXPECT_EQ(i2c[0].find("speed"), std::string::npos);
  }
}

// The non-tuner address 0xC2 is refused for reads on boards 3 and 7, but a write to it on board 7
// reaches the port. Tuner reads go to the GPIO bus on boards 3 and 6, to the emulation on 7 and to
// the port on 13. 0x55 is never redirected.
INSTANTIATE_TEST_SUITE_P(
    Boards, I2cDeviceRouteTest,
    ::testing::Values(
        // Board type 7: neither the tuner address nor 0x00 fails without traffic.
        RouteCase{7, 0xC2, false, false, 2, Route::kRefused},
        RouteCase{3, 0xC2, false, false, 2, Route::kRefused},
        RouteCase{13, 0xC2, false, false, 2, Route::kPort},
        RouteCase{7, 0x00, false, false, 2, Route::kPort},
        RouteCase{6, 0x00, false, false, 2, Route::kPort},
        RouteCase{3, 0xC0, false, false, 2, Route::kGpioBus},
        RouteCase{6, 0xC0, false, false, 2, Route::kGpioBus},
        RouteCase{7, 0xC0, false, false, 2, Route::kEmulation},
        RouteCase{13, 0xC0, false, false, 2, Route::kPort},
        // Writes of fewer than 6 bytes to the tuner of boards 3 and 6 take the GPIO bus.
        RouteCase{3, 0xC0, false, true, 3, Route::kGpioBus},
        RouteCase{6, 0xC1, false, true, 5, Route::kGpioBus},
        RouteCase{3, 0xC0, false, true, 6, Route::kPort},
        RouteCase{7, 0xC2, false, true, 2, Route::kPort},
        // 0x54 takes the GPIO bus on every board while DemodAltRoute is set.
        RouteCase{13, 0x54, true, false, 2, Route::kGpioBus},
        RouteCase{13, 0x54, true, true, 2, Route::kGpioBus},
        RouteCase{7, 0x54, true, false, 2, Route::kGpioBus},
        RouteCase{13, 0x54, false, false, 2, Route::kPort},
        RouteCase{13, 0x55, true, true, 2, Route::kPort}));

// The tuner of board type 7 as the status emulation meets it: a status byte to read, and
// the 0x7F probe acknowledged or not.
class TunerStatusSlave : public sim::I2cSlave {
 public:
  // Start always acknowledges, and Read fills every byte with the status. Write fails only for the
  // single byte 0x7F, and only when the probe is to be refused.
  TunerStatusSlave(std::uint8_t status, bool refuse_probe)
      : status_(status), refuse_probe_(refuse_probe) {}
  bool Start(bool) override { return true; }
  bool Write(std::span<const std::uint8_t> bytes) override {
    return !(refuse_probe_ && bytes.size() == 1 && bytes[0] == 0x7F);
  }
  void Read(std::span<std::uint8_t> bytes) override {
    for (std::uint8_t& byte : bytes) byte = status_;
  }

 private:
  std::uint8_t status_;
  bool refuse_probe_;
};

struct StatusCase {
  std::uint8_t selected_register;  // byte 1 of the last message to the tuner
  std::uint8_t status;
  bool probe_refused;
  std::uint32_t length;
  Bytes answer;
};

class I2cDeviceStatusTest : public testing::I2cRig,
                            public ::testing::WithParamInterface<StatusCase> {};

TEST_P(I2cDeviceStatusTest, BoardType7AnswersTunerStatusReads) {
  const StatusCase& test = GetParam();
  board_.BoardType = 7;
  board_.BoardTunerAddress = 0xC0;
  bridge_.i2c(2).Attach(0x60, std::make_unique<TunerStatusSlave>(test.status, test.probe_refused));
  I2cDevice& device = MakeDevice(2);
  const std::uint8_t select[] = {0x10, test.selected_register};
  // The selecting write, sub-address 0x10 followed by the register byte, goes out first. The trace
  // is cleared after it, so the lines below show only the read.
  ASSERT_TRUE(device.Write(0xC0, 2, select));
  bridge_.trace().Clear();
  std::array<std::uint8_t, 2> buffer = {0xEE, 0xEE};

  EXPECT_TRUE(device.Read(0xC0, test.length, buffer.data()));

  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), test.answer);
  const Lines lines = I2c();
  ASSERT_GE(lines.size(), 2u);
  // The read starts with a one-byte status read at speed 2, then the 0x7F probe write. Afterwards
  // the channel's speed is back at 1.
  EXPECT_EQ(lines[0], "i2c.r port=2 addr=0x60 sub=[] len=1 nostop speed=2 -> [" +
                          sim::RequestTrace::Bytes(std::span(&test.status, 1)).substr(1));
  EXPECT_EQ(lines[1].substr(0, 39), "i2c.w port=2 addr=0x60 sub=[] [7F] spee");
  EXPECT_EQ(channel_.I2cSpeed(), 1);
}

// The answer depends on both the selected register and the status byte. With register 2 and status
// 0, a refused probe turns the second byte from 0x00 into 0x01. Pairs the table does not cover
// leave the buffer untouched.
INSTANTIATE_TEST_SUITE_P(Answers, I2cDeviceStatusTest,
                         ::testing::Values(StatusCase{2, 0, false, 2, {0x00, 0x00}},
                                           StatusCase{2, 0, true, 2, {0x00, 0x01}},
                                           StatusCase{4, 8, false, 2, {0x10, 0x27}},
                                           StatusCase{8, 5, false, 2, {0x0B, 0xD4}},
                                           // Nothing to say: the buffer stays as it was.
                                           StatusCase{4, 5, false, 2, {0xEE, 0xEE}},
                                           StatusCase{2, 1, false, 2, {0xEE, 0xEE}},
                                           StatusCase{3, 8, false, 2, {0xEE, 0xEE}},
                                           // A one-byte buffer gets only the answer's first byte.
                                           StatusCase{4, 8, false, 1, {0x10, 0xEE}}));

struct CommandCase {
  Bytes message;
  Lines lines;
};

class I2cDeviceTunerCommandTest : public testing::I2cRig,
                                  public ::testing::WithParamInterface<CommandCase> {};

// Short tuner messages that start a tuner command are followed by FF FF FF FF to 0x55.
TEST_P(I2cDeviceTunerCommandTest, TunerCommandsAreFollowedByTheTrailer) {
  board_.BoardType = 7;
  board_.BoardTunerAddress = 0xC0;
  bridge_.i2c(2).Attach(0x60, std::make_unique<sim::MemoryI2cSlave>(1));
  bridge_.i2c(2).Attach(0x55, std::make_unique<sim::MemoryI2cSlave>(0));
  I2cDevice& device = MakeDevice(2);
  const Bytes& message = GetParam().message;

  // 0xC1 has the low bit set yet still reaches the tuner at 7-bit 0x60.
  EXPECT_TRUE(device.Write(0xC1, static_cast<std::uint32_t>(message.size()), message.data()));
  EXPECT_EQ(I2c(), GetParam().lines);
}

const char kTrailer[] = "i2c.w port=2 addr=0x55 sub=[] [FF FF FF FF]";

// Two- and four-byte messages starting with 0x80 or 0xFF get the trailer, and so do 20 00, A0 00
// and 02 37. A five-byte 0x80 message, 02 38 and 20 01 get none.
INSTANTIATE_TEST_SUITE_P(
    Messages, I2cDeviceTunerCommandTest,
    ::testing::Values(CommandCase{{0x80, 0x01}, {"i2c.w port=2 addr=0x60 sub=[80] [01]", kTrailer}},
                      CommandCase{{0xFF, 0x01, 0x02, 0x03},
                                  {"i2c.w port=2 addr=0x60 sub=[FF] [01 02 03]", kTrailer}},
                      CommandCase{{0x20, 0x00}, {"i2c.w port=2 addr=0x60 sub=[20] [00]", kTrailer}},
                      CommandCase{{0xA0, 0x00}, {"i2c.w port=2 addr=0x60 sub=[A0] [00]", kTrailer}},
                      CommandCase{{0x02, 0x37}, {"i2c.w port=2 addr=0x60 sub=[02] [37]", kTrailer}},
                      // A sub-address alone is never written: only the trailer goes out.
                      CommandCase{{0x00}, {kTrailer}},
                      CommandCase{{0x02, 0x38}, {"i2c.w port=2 addr=0x60 sub=[02] [38]"}},
                      CommandCase{{0x20, 0x01}, {"i2c.w port=2 addr=0x60 sub=[20] [01]"}},
                      CommandCase{{0x80, 0x01, 0x02, 0x03, 0x04},
                                  {"i2c.w port=2 addr=0x60 sub=[80] [01 02 03 04]"}}));

TEST_F(I2cDeviceTest, FailedTunerCommandIsReported) {
  board_.BoardType = 7;
  board_.BoardTunerAddress = 0xC0;
  // With no slave at 0x60 the command write fails. The trailer still goes out, but Write reports
  // false.
  bridge_.i2c(2).Attach(0x55, std::make_unique<sim::MemoryI2cSlave>(0));
  I2cDevice& device = MakeDevice(2);
  const std::uint8_t command[] = {0x80, 0x01};
  EXPECT_FALSE(device.Write(0xC0, 2, command));
  EXPECT_EQ(I2c().back(), kTrailer);
}

TEST_F(I2cDeviceTest, DemodAltRouteCarriesTheDataOverTheGpioBus) {
  // The slave sits on the GPIO pins at 0x2A, which is 0x54 shifted right by one. With
  // DemodAltRoute set, the write, the sub-address write and the read all go over the GPIO bus, and
  // port 1 sees nothing.
  auto& slave = AttachGpioSlave(0x2A, std::make_unique<sim::MemoryI2cSlave>(1));
  fabric_.DemodAltRoute = true;
  I2cDevice& device = MakeDevice(1);
  const std::uint8_t message[] = {0x05, 0xAA, 0xBB};
  std::uint8_t sub = 0x05;
  std::uint8_t buffer[2] = {};

  EXPECT_TRUE(device.Write(0x54, 3, message));
  EXPECT_TRUE(device.Write(0x54, 1, &sub));
  EXPECT_TRUE(device.Read(0x54, 2, buffer));

  EXPECT_EQ(I2c(), Lines{});
  EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(static_cast<sim::MemoryI2cSlave&>(slave.device()).Bytes(5, 2), (Bytes{0xAA, 0xBB}));
}

}  // namespace
}  // namespace tvb
