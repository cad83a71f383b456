// The bridge's vendor requests: host registers with byte enables, GPIO, and I2C with the
// control word's speed, sub-address, no-stop and continuation.
#include <gtest/gtest.h>

#include <string>

#include "tests/sim/bridge_fixture.h"

namespace tvb::sim::testing {
namespace {

// Vendor request codes for host-register writes and reads. The control word carries the byte
// enables, and the register offset goes in wIndex.
constexpr std::uint8_t kHostWrite = 12;
constexpr std::uint8_t kHostRead = 13;

// An I2C slave that writes down what the bus does to it: "Sw"/"Sr" (START with the
// direction), "W <bytes>", "R <count>", "P" (STOP); bytes of one message merge.
class RecordingSlave : public I2cSlave {
 public:
  bool Start(bool read) override {
    log.push_back(read ? "Sr" : "Sw");
    return true;
  }
  // An empty write adds nothing, so a message without a sub-address gets no "W" entry. Writes that
  // follow one another extend the last "W" entry, so a write chunked over several requests shows
  // as one line, such as "W 10 A0 A1".
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return true;
    if (log.empty() || log.back()[0] != 'W') log.push_back("W");
    for (const std::uint8_t b : bytes) log.back() += " " + Hex(b);
    return true;
  }
  // Bytes come from a counter that starts at 0x10 and runs on across messages, which is why the
  // traces show reads as [10 11]. Reads that follow one another add to the last "R" count: a
  // 4-byte read then a 2-byte read log "R 6".
  void Read(std::span<std::uint8_t> bytes) override {
    for (std::uint8_t& b : bytes) b = next++;
    if (log.empty() || log.back()[0] != 'R') log.push_back("R 0");
    // The count sits after the two characters "R ", so substr(2) parses it.
    const int count = std::stoi(log.back().substr(2)) + static_cast<int>(bytes.size());
    log.back() = "R " + std::to_string(count);
  }
  void Stop() override { log.push_back("P"); }

  // Two uppercase hex digits, high nibble first: 0xA0 gives "A0".
  static std::string Hex(std::uint8_t b) {
    const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 0xF]};
  }

  std::vector<std::string> log;
  // Next byte that Read hands out; it is never reset within one slave.
  std::uint8_t next = 0x10;
};

// The control word of a non-zero revision: address, continuation, speed, sub-address length,
// no-stop, bit 0 set.
std::uint16_t ControlWord(std::uint8_t address, int sub_length, bool no_stop = false,
                          bool continuation = false, int speed = 1) {
  // Address in bits 9 and up, continuation 0x40, speed in bits 4-5, sub-address length in bits
  // 2-3, no-stop 0x2. ControlWord(0x44, 2) gives 0x8800 | 0x10 | 0x8 | 0x1 = 0x8819.
  return static_cast<std::uint16_t>(address << 9 | (continuation ? 0x40 : 0) | speed << 4 |
                                    sub_length << 2 | (no_stop ? 0x2 : 0) | 0x1);
}

class VendorRequestsTest : public BridgeTest {
 protected:
  // Port N is written with vendor request N and read with request N + 4. The control word goes as
  // wValue and the sub-address as wIndex.
  NTSTATUS I2cWrite(int port, std::uint16_t control, std::uint16_t sub,
                    std::vector<std::uint8_t> data) {
    return host_.Vendor(static_cast<std::uint8_t>(port), control, sub, false, data);
  }
  // The device fills a buffer of `length` bytes. It is copied out even when the request fails, but
  // only if `data` is given.
  NTSTATUS I2cRead(int port, std::uint16_t control, std::uint16_t sub, std::size_t length,
                   std::vector<std::uint8_t>* data = nullptr) {
    std::vector<std::uint8_t> bytes(length);
    const NTSTATUS status =
        host_.Vendor(static_cast<std::uint8_t>(port + 4), control, sub, true, bytes);
    if (data != nullptr) *data = bytes;
    return status;
  }
};

TEST_F(VendorRequestsTest, HostRegisterZeroHoldsTheStrapValue) {
  std::uint32_t value = 0;
  ASSERT_EQ(host_.ReadHost(0x00, value), STATUS_SUCCESS);
  EXPECT_EQ(value, bridge_.board().strap);
  // The trace fixes the default board's strap at 0x85.
  EXPECT_EQ(bridge_.trace().Lines().back(), "host.r 0x000 -> 0x00000085");
}

// Bit n of the enables selects byte lane n. The data holds only the enabled lanes, lowest lane
// first, so 0x4 with {0xAA} replaces byte 2 alone.
TEST_F(VendorRequestsTest, ByteEnablesSelectTheBytesWritten) {
  ASSERT_EQ(host_.WriteHost(0x74, 0x11223344), STATUS_SUCCESS);
  struct Case {
    std::uint16_t enables;
    std::vector<std::uint8_t> data;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0x1, {0xAA}, 0x112233AA},
      {0x3, {0xAA, 0xBB}, 0x1122BBAA},
      {0x7, {0xAA, 0xBB, 0xCC}, 0x11CCBBAA},
      {0xF, {0xAA, 0xBB, 0xCC, 0xDD}, 0xDDCCBBAA},
      {0x4, {0xAA}, 0x11AA3344},  // a lone upper lane
  };
  for (const Case& c : cases) {
    // Resetting the register before each case keeps the cases from building on one another.
    bridge_.host_registers().Poke(0x74, 0x11223344);
    std::vector<std::uint8_t> data = c.data;
    EXPECT_EQ(host_.Vendor(kHostWrite, c.enables, 0x74, false, data), STATUS_SUCCESS);
    EXPECT_EQ(bridge_.host_registers().Peek(0x74), c.expected) << "enables " << c.enables;
  }
  // Reading with enables 0x3 returns the two low lanes, low byte first: 0x44 then 0x33.
  std::uint8_t two[2] = {};
  EXPECT_EQ(host_.Vendor(kHostRead, 0x3, 0x74, true, two), STATUS_SUCCESS);
  EXPECT_EQ(two[0], 0x44);
  EXPECT_EQ(two[1], 0x33);
  EXPECT_EQ(bridge_.trace().Lines().back(), "host.r 0x074 be=0x3 -> 0x3344");
}

// The data length must equal the number of enabled lanes. 0x3 with one byte, 0x1F (a fifth lane)
// and 0x0 with no data all stall.
TEST_F(VendorRequestsTest, ByteEnablesThatDoNotMatchTheLengthStall) {
  std::uint8_t bytes[4] = {};
  EXPECT_EQ(host_.Vendor(kHostWrite, 0x3, 0x74, false, std::span(bytes, 1)), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(host_.Vendor(kHostRead, 0x1F, 0x74, true, bytes), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(host_.Vendor(kHostRead, 0x0, 0x74, true, std::span(bytes, 0)), STATUS_UNSUCCESSFUL);
  // A request sent in the wrong direction stalls too.
  EXPECT_EQ(host_.Vendor(kHostRead, 0xF, 0x74, false, bytes), STATUS_UNSUCCESSFUL);
  // The register is still zero, so none of the stalled requests stored anything.
  EXPECT_EQ(bridge_.host_registers().Peek(0x74), 0u);
}

TEST_F(VendorRequestsTest, RegisterHooksDecideWhatIsSeenAndStored) {
  HostRegisterFile& registers = bridge_.host_registers();
  // A read hook changes only what the host sees; 0x40C still holds 0 but reads as 0x80.
  registers.SetReadHook(0x40C, [](std::uint32_t stored) { return stored | 0x80; });
  // Bit 0 is write-one-to-clear.
  registers.AddWriteHook(0x18, [](std::uint32_t old_value, std::uint32_t written) {
    // With old 0x1 and written 0x9: old & ~0x9 & 0x1 = 0, and 0x9 & ~0x1 = 0x8, so the stored
    // value is 0x8.
    return (old_value & ~written & 0x1) | (written & ~0x1u);
  });
  registers.Poke(0x18, 0x1);
  ASSERT_EQ(host_.WriteHost(0x18, 0x9), STATUS_SUCCESS);
  EXPECT_EQ(registers.Peek(0x18), 0x8u);
  std::uint32_t value = 0;
  ASSERT_EQ(host_.ReadHost(0x40C, value), STATUS_SUCCESS);
  EXPECT_EQ(value, 0x80u);
}

TEST_F(VendorRequestsTest, GpioWritesDirectionsAndLevelsAndReadsPins) {
  // The levels travel little-endian, lowest byte first.
  std::uint8_t levels[4] = {0x05, 0x00, 0x00, 0x80};  // 0x80000005
  // Direction mask 0x8000000F: wValue the upper half, wIndex the lower.
  ASSERT_EQ(host_.Vendor(8, 0x8000, 0x000F, false, levels), STATUS_SUCCESS);
  EXPECT_EQ(bridge_.gpio().directions(), 0x8000000Fu);
  EXPECT_EQ(bridge_.gpio().outputs(), 0x80000005u);
  // Inputs float high unless driven; outputs read back their level.
  bridge_.gpio().SetInputLevels(0x00000100, 0);
  std::uint8_t read[4] = {};
  ASSERT_EQ(host_.Vendor(9, 0x0000, 0x000F, true, read), STATUS_SUCCESS);
  const std::uint32_t pins =
      read[0] | read[1] << 8 | read[2] << 16 | static_cast<std::uint32_t>(read[3]) << 24;
  // The inputs give 0xFFFFFEFF outside the output mask. The outputs give 0x5 in bits 0-3 and 1 in
  // bit 31. Together that is 0xFFFFFEF5.
  EXPECT_EQ(pins, 0xFFFFFEF5u);
  // The alternate bank is separate.
  ASSERT_EQ(host_.Vendor(10, 0x0000, 0x0001, false, levels), STATUS_SUCCESS);
  EXPECT_EQ(bridge_.gpio(1).directions(), 0x1u);
  EXPECT_EQ(bridge_.gpio().directions(), 0x8000000Fu);
  EXPECT_EQ(bridge_.trace().Lines(),
            (std::vector<std::string>{"gpio.w dir=0x8000000F val=0x80000005",
                                      "gpio.r dir=0x0000000F -> 0xFFFFFEF5",
                                      "gpio.w bank=1 dir=0x00000001 val=0x80000005"}));
}

TEST_F(VendorRequestsTest, UnknownRequestsStall) {
  std::uint8_t bytes[2] = {};
  EXPECT_EQ(host_.Vendor(3, 0, 0, false, bytes), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(host_.Vendor(7, 0, 0, true, bytes), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(host_.Vendor(14, 0, 0, true, bytes), STATUS_UNSUCCESSFUL);
  // The first trace line shows how a stalled request is reported, with its status name and code.
  EXPECT_EQ(bridge_.trace().Lines().front(),
            "vendor.out req=3 value=0x0000 index=0x0000 len=2 -> STATUS_UNSUCCESSFUL (0xC0000001)");
}

// A two-byte sub-address goes on the bus in the order the host gave its bytes (wIndex low
// byte first): the core takes register 0x800 given as 00 08, and a tuner chip receives its
// read-back selection {register, 0xFB} as sent.
TEST_F(VendorRequestsTest, TwoByteSubAddressesTravelInTheHostsOrder) {
  // 0x44 << 9 = 0x8800, plus speed 0x10, length 2 << 2 = 0x8 and bit 0, gives 0x8819.
  ASSERT_EQ(ControlWord(0x44, 2), 0x8819);
  ASSERT_EQ(I2cWrite(0, 0x8819, 0x0800, {0x00, 0x00, 0x00, 0x13}), STATUS_SUCCESS);
  // The core stores the four data bytes little-endian, so 00 00 00 13 becomes 0x13000000.
  EXPECT_EQ(bridge_.blocks().av_core().Peek(0x800), 0x13000000u);
  std::vector<std::uint8_t> data;
  // Sub-address 0x0802 selects bytes 2-3 of the word at 0x800, which are 0x00 and 0x13.
  ASSERT_EQ(I2cRead(0, 0x8819, 0x0802, 2, &data), STATUS_SUCCESS);
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0x00, 0x13}));

  // Attach gives back the slave itself, so the test can read its log after handing it over.
  auto& tuner = bridge_.i2c(2).Attach(0x60, std::make_unique<RecordingSlave>());
  ASSERT_EQ(I2cRead(2, ControlWord(0x60, 2), 0xFB17, 1, &data), STATUS_SUCCESS);
  EXPECT_EQ(tuner.log, (std::vector<std::string>{"Sw", "W 17 FB", "Sr", "R 1", "P"}));
  EXPECT_EQ(bridge_.trace().Lines(),
            (std::vector<std::string>{"i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 13]",
                                      "i2c.r port=0 addr=0x44 sub=[02 08] len=2 -> [00 13]",
                                      "i2c.r port=2 addr=0x60 sub=[17 FB] len=1 -> [10]"}));
}

// Sequences of I2C requests and what the slave sees of them on the bus.
struct I2cCase {
  // Labels a case in failure messages.
  const char* name;
  struct Step {
    bool read;
    std::uint16_t control;
    std::uint16_t sub;
    std::size_t length;  // data bytes (written bytes are 0xA0, 0xA1, ...)
  };
  std::vector<Step> steps;
  // The slave's log expected after all steps.
  std::vector<std::string> bus;
};

TEST_F(VendorRequestsTest, RequestsChainIntoBusTransactions) {
  const std::uint8_t a = 0x60;
  // The sub-address goes out only at the start of a message; continuation steps add data without
  // resending it. No-stop keeps the bus held. The next request in the other direction gets a
  // repeated START, and a continuation in the other direction opens a new message without a STOP.
  const I2cCase cases[] = {
      {"write with a one-byte sub-address",
       {{false, ControlWord(a, 1), 0x10, 2}},
       {"Sw", "W 10 A0 A1", "P"}},
      {"read with a sub-address: repeated start",
       {{true, ControlWord(a, 1), 0x10, 2}},
       {"Sw", "W 10", "Sr", "R 2", "P"}},
      {"read without a sub-address", {{true, ControlWord(a, 0), 0, 3}}, {"Sr", "R 3", "P"}},
      {"chunked write: no-stop, continuation with no-stop, continuation",
       {{false, ControlWord(a, 1, true, false), 0x10, 4},
        {false, ControlWord(a, 1, true, true), 0x10, 4},
        {false, ControlWord(a, 1, false, true), 0x10, 2}},
       {"Sw", "W 10 A0 A1 A2 A3 A0 A1 A2 A3 A0 A1", "P"}},
      {"chunked read",
       {{true, ControlWord(a, 1, true, false), 0x10, 4},
        {true, ControlWord(a, 1, false, true), 0x10, 2}},
       {"Sw", "W 10", "Sr", "R 6", "P"}},
      {"no-stop read, then a write: repeated start",
       {{true, ControlWord(a, 0, true, false), 0, 1}, {false, ControlWord(a, 0), 0, 1}},
       {"Sr", "R 1", "Sw", "W A0", "P"}},
      {"no-stop write, then a read: repeated start",
       {{false, ControlWord(a, 1, true, false), 0x10, 1}, {true, ControlWord(a, 0), 0, 1}},
       {"Sw", "W 10 A0", "Sr", "R 1", "P"}},
      {"continuation without an open transaction starts one",
       {{false, ControlWord(a, 1, false, true), 0x10, 1}},
       {"Sw", "W 10 A0", "P"}},
      {"continuation of a read by a write starts a new message",
       {{true, ControlWord(a, 0, true, false), 0, 1},
        {false, ControlWord(a, 0, false, true), 0, 1}},
       {"Sr", "R 1", "Sw", "W A0", "P"}},
  };
  for (const I2cCase& c : cases) {
    // Each case gets a fresh recording slave, so its log starts empty and its read counter starts
    // at 0x10.
    auto& slave = bridge_.i2c(2).Attach(a, std::make_unique<RecordingSlave>());
    for (const auto& step : c.steps) {
      std::vector<std::uint8_t> data(step.length);
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
      // Read data is not checked here; the log alone shows the bus activity.
      const NTSTATUS status = step.read ? I2cRead(2, step.control, step.sub, step.length)
                                        : I2cWrite(2, step.control, step.sub, data);
      EXPECT_EQ(status, STATUS_SUCCESS) << c.name;
    }
    EXPECT_EQ(slave.log, c.bus) << c.name;
    // Every sequence ends with a STOP, so no case may leave the bus held.
    EXPECT_FALSE(bridge_.i2c(2).BusHeld()) << c.name;
  }
}

// The trace marks no-stop and continuation requests and a speed of 2. The third request, at speed
// 1, carries no speed mark.
TEST_F(VendorRequestsTest, TraceMarksNoStopContinuationAndSpeed) {
  bridge_.i2c(1).Attach(0x61, std::make_unique<RecordingSlave>());
  I2cWrite(1, ControlWord(0x61, 1, true, false, 2), 0x00, {0x01});
  I2cWrite(1, ControlWord(0x61, 1, false, true, 2), 0x00, {0x02});
  I2cRead(1, ControlWord(0x61, 0, false, false, 1), 0, 2);
  EXPECT_EQ(bridge_.trace().Lines(),
            (std::vector<std::string>{"i2c.w port=1 addr=0x61 sub=[00] [01] nostop speed=2",
                                      "i2c.w port=1 addr=0x61 sub=[00] [02] cont speed=2",
                                      "i2c.r port=1 addr=0x61 sub=[] len=2 -> [10 11]"}));
}

// Nothing is attached at 0x63 on port 2, so both directions end in "nak" and stall.
TEST_F(VendorRequestsTest, AnAbsentSlaveDoesNotAcknowledgeAndTheRequestStalls) {
  EXPECT_EQ(I2cWrite(2, ControlWord(0x63, 1), 0x00, {0x01}), STATUS_UNSUCCESSFUL);
  std::vector<std::uint8_t> data;
  EXPECT_EQ(I2cRead(2, ControlWord(0x63, 0), 0, 1, &data), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(bridge_.trace().Lines(),
            (std::vector<std::string>{
                "i2c.w port=2 addr=0x63 sub=[00] [01] nak -> STATUS_UNSUCCESSFUL (0xC0000001)",
                "i2c.r port=2 addr=0x63 sub=[] len=1 nak -> STATUS_UNSUCCESSFUL (0xC0000001)"}));
}

TEST_F(VendorRequestsTest, ANakEndsAHeldTransactionWithAStop) {
  auto& slave = bridge_.i2c(2).Attach(0x60, std::make_unique<RecordingSlave>());
  // One NAK is injected at 0x60 on port 2; the later successful write shows it is spent after one
  // use.
  bridge_.faults().NakI2c(2, 0x60, 1);
  EXPECT_EQ(I2cWrite(2, ControlWord(0x60, 1, true), 0x10, {0x01}), STATUS_UNSUCCESSFUL);
  EXPECT_FALSE(bridge_.i2c(2).BusHeld());
  EXPECT_EQ(I2cWrite(2, ControlWord(0x60, 1), 0x10, {0x01}), STATUS_SUCCESS);  // used up
  // The NAKed START never reaches the slave, but the STOP that closes the held transaction does;
  // hence the leading "P".
  EXPECT_EQ(slave.log, (std::vector<std::string>{"P", "Sw", "W 10 01", "P"}));
}

TEST_F(VendorRequestsTest, RevisionZeroBridgesKnowNoOptions) {
  BoardDescription board = DefaultBoard();
  board.identity.bcd_device = 0;
  // A separate bridge and host are built, because the fixture's bridge keeps the default revision.
  VirtualBridge bridge(board);
  TestHost host(bridge);
  auto& slave = bridge.i2c(1).Attach(0x60, std::make_unique<RecordingSlave>());
  // Bit 1 is set on every read and on writes without a one-byte sub-address: no meaning.
  std::vector<std::uint8_t> data(2);
  // 0xC01B is address 0x60, speed 1, sub-address length 2, with bits 1 and 0 set. This read still
  // ends with a STOP, and its sub-address 0x0010 goes out as 10 00.
  ASSERT_EQ(host.Vendor(5, 0xC01B, 0x0010, true, data), STATUS_SUCCESS);
  // The write sends sub-address 00 10, then the two bytes the read returned, 10 11.
  ASSERT_EQ(host.Vendor(1, 0xC01B, 0x1000, false, data), STATUS_SUCCESS);
  EXPECT_EQ(slave.log, (std::vector<std::string>{"Sw", "W 10 00", "Sr", "R 2", "P", "Sw",
                                                 "W 00 10 10 11", "P"}));
  EXPECT_EQ(bridge.trace().Lines().front(), "i2c.r port=1 addr=0x60 sub=[10 00] len=2 -> [10 11]");
}

TEST_F(VendorRequestsTest, AnomalousControlWordsShowInTheTrace) {
  bridge_.i2c(0).Attach(0x30, std::make_unique<RecordingSlave>());
  // Bit 0 clear and a sub-address length of 3.
  EXPECT_EQ(I2cWrite(0, static_cast<std::uint16_t>(0x30 << 9 | 0x1C), 0, {0x01}),
            STATUS_UNSUCCESSFUL);
  // 0x30 << 9 | 0x1C = 0x601C; the trace prints the raw control word for this request.
  EXPECT_EQ(
      bridge_.trace().Lines().back(),
      "i2c.w port=0 addr=0x30 sub=[00 00] [01] cw=0x601C -> STATUS_UNSUCCESSFUL (0xC0000001)");
}

}  // namespace
}  // namespace tvb::sim::testing
