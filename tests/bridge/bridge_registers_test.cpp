// The audio/video core accessor against the virtual bridge: what travels on port 0 and what
// the core's registers hold afterwards.
#include "bridge/bridge_registers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>

#include "tests/bridge/i2c_test_rig.h"

namespace tvb {
namespace {

using testing::Lines;

// Each test starts with the accessor already built on port 0 and the trace cleared, so the
// construction traffic checked in the first test does not show up in the others.
class BridgeRegistersTest : public testing::I2cRig {
 protected:
  void SetUp() override {
    I2cRig::SetUp();
    registers_.emplace(port(0));
    bridge_.trace().Clear();
  }
  void TearDown() override {
    // Resetting the accessor before the rig's teardown gives back its hold on the port while the
    // bus still exists, matching the reference count that the first test checks.
    registers_.reset();
    I2cRig::TearDown();
  }

  // Peek and Poke reach the simulated register file directly, so they set up or inspect state
  // without adding I2C lines to the trace.
  sim::RegisterFile& core() { return bridge_.blocks().av_core(); }

  std::optional<BridgeRegisters> registers_;
};

TEST_F(BridgeRegistersTest, CreationHaltsTheAudioProcessorAndHoldsThePort) {
  // Made again here to see its traffic.
  bridge_.trace().Clear();
  // Building the accessor takes one reference to the bus, and leaving the scope gives it back, so
  // the count returns to this baseline.
  const std::uint32_t references = bus_->ReferenceCount();
  {
    BridgeRegisters registers(port(0));
    // The sub-address is the register address with its low byte first, so 0x800 gives [00 08]. The
    // value goes out least significant byte first, so 0x03000000 becomes [00 00 00 03].
    EXPECT_EQ(I2c(), (Lines{"i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 03]"}));
    EXPECT_EQ(core().Peek(0x800), 0x03000000u);
    EXPECT_EQ(registers.RunState(), BridgeRegisters::AudioRunState::kNoProgram);
    EXPECT_EQ(bus_->ReferenceCount(), references + 1);
  }
  EXPECT_EQ(bus_->ReferenceCount(), references);
}

TEST_F(BridgeRegistersTest, WriteDwordLeastSignificantByteFirst) {
  EXPECT_EQ(registers_->WriteDword(0x800, 0x13000000), STATUS_SUCCESS);
  EXPECT_EQ(I2c(), (Lines{"i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 13]"}));
  EXPECT_EQ(core().Peek(0x800), 0x13000000u);
}

TEST_F(BridgeRegistersTest, ReadDword) {
  core().Poke(0x498, 0x87654321);
  std::uint32_t value = 0;
  EXPECT_EQ(registers_->ReadDword(0x498, value), STATUS_SUCCESS);
  EXPECT_EQ(value, 0x87654321u);
  // Register 0x498 is sent as [98 04]. The four bytes read, [21 43 65 87], are put together low
  // byte first to give 0x87654321.
  EXPECT_EQ(I2c(), (Lines{"i2c.r port=0 addr=0x44 sub=[98 04] len=4 -> [21 43 65 87]"}));
}

TEST_F(BridgeRegistersTest, ByteAddressIsALaneOfTheAlignedRegister) {
  core().Poke(0x414, 0x11223344);
  // Byte address 0x415 is lane 1 of register 0x414, so 0xAB replaces bits 15..8 and only that one
  // byte travels. Later, 0x417 reads lane 3, which is 0x11.
  EXPECT_EQ(registers_->WriteByte(0x415, 0xAB), STATUS_SUCCESS);
  EXPECT_EQ(core().Peek(0x414), 0x1122AB44u);
  std::uint8_t byte = 0;
  EXPECT_EQ(registers_->ReadByte(0x417, byte), STATUS_SUCCESS);
  EXPECT_EQ(byte, 0x11);
  EXPECT_EQ(I2c(), (Lines{"i2c.w port=0 addr=0x44 sub=[15 04] [AB]",
                          "i2c.r port=0 addr=0x44 sub=[17 04] len=1 -> [11]"}));
}

TEST_F(BridgeRegistersTest, SetFieldChangesOnlyItsBits) {
  struct Case {
    std::uint32_t before;
    std::uint32_t value;
    std::uint32_t after;
  };
  const Case cases[] = {
      {0x00000000, 3, 0x01800000}, {0xFFFFFFFF, 0, 0xFE7FFFFF}, {0xA5A5A5A5, 1, 0xA4A5A5A5},
      {0xA5A5A5A5, 2, 0xA525A5A5}, {0x5A5A5A5A, 3, 0x5BDA5A5A},
  };
  for (const Case& c : cases) {
    core().Poke(0x104, c.before);
    // The field covers bits 23..24, which is mask 0x01800000. For example, 0xA5A5A5A5 with value 1
    // is cleared to 0xA425A5A5, then OR-ed with 1<<23, giving 0xA4A5A5A5.
    EXPECT_EQ(registers_->SetField(0x104, 23, 24, c.value), STATUS_SUCCESS);
    EXPECT_EQ(core().Peek(0x104), c.after) << std::hex << c.before << " " << c.value;
  }
}

TEST_F(BridgeRegistersTest, SetFieldValueIsNotMasked) {
  // Callers place values that fit; a wider one spills into the bits above the field.
  core().Poke(0x104, 0);
  // In the one-bit field at bit 0, value 3 also sets bit 1, because SetField only shifts the value
  // and does not mask it.
  EXPECT_EQ(registers_->SetField(0x104, 0, 0, 3), STATUS_SUCCESS);
  EXPECT_EQ(core().Peek(0x104), 3u);
}

TEST_F(BridgeRegistersTest, SetFieldWholeRegister) {
  core().Poke(0x104, 0x12345678);
  // A field running from bit 0 to bit 31 replaces the whole register, so no old bit survives.
  EXPECT_EQ(registers_->SetField(0x104, 0, 31, 0xCAFEF00D), STATUS_SUCCESS);
  EXPECT_EQ(core().Peek(0x104), 0xCAFEF00Du);
}

TEST_F(BridgeRegistersTest, SetFieldBeyondBit31FailsWithoutTransfer) {
  // A high bit of 32 or more is rejected before any read, so the trace stays empty.
  EXPECT_EQ(registers_->SetField(0x104, 23, 32, 1), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(registers_->SetField(0x104, 32, 33, 1), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(bridge_.trace().Lines().empty()) << bridge_.trace().Text();
}

TEST_F(BridgeRegistersTest, ModifyDwordClearsMaskAndOrsBits) {
  core().Poke(0x134, 0xFFFF00FF);
  // ModifyDword reads the register once and writes it once: 0xFFFF00FF with 0xFFF0 cleared is
  // 0xFFFF000F, and OR-ing 0x1230 gives 0xFFFF123F.
  registers_->ModifyDword(0x134, 0x0000FFF0, 0x00001230);
  EXPECT_EQ(core().Peek(0x134), 0xFFFF123Fu);
  EXPECT_EQ(I2c(), (Lines{"i2c.r port=0 addr=0x44 sub=[34 01] len=4 -> [FF 00 FF FF]",
                          "i2c.w port=0 addr=0x44 sub=[34 01] [3F 12 FF FF]"}));
}

// The core does not acknowledge: every attempt of the read fails, and nothing is written.
TEST_F(BridgeRegistersTest, ModifyDwordWhoseReadFailsWritesNothing) {
  core().Poke(0x134, 0x11111111);
  // Every transfer to the core on port 0 is refused, so each retry of the read fails too.
  bridge_.faults().NakI2c(0, BridgeRegisters::kI2cAddress);
  registers_->ModifyDword(0x134, 0xFF, 0x22);
  const Lines lines = I2c();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 is a prefix check, so each traced line must be a read.
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("i2c.r ", 0), 0u) << line;
  EXPECT_EQ(core().Peek(0x134), 0x11111111u);
}

TEST_F(BridgeRegistersTest, FailedReadsReportUnsuccessful) {
  bridge_.faults().NakI2c(0, BridgeRegisters::kI2cAddress);
  std::uint32_t value = 0xDEAD;
  EXPECT_EQ(registers_->ReadDword(0x40C, value), STATUS_UNSUCCESSFUL);
  std::uint8_t byte = 0;
  EXPECT_EQ(registers_->ReadByte(0x40C, byte), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(registers_->WriteDword(0x40C, 1), STATUS_UNSUCCESSFUL);
  // A field whose read fails is not written.
  bridge_.trace().Clear();
  // SetField reads before it writes, so a failed read ends it with no write line.
  EXPECT_EQ(registers_->SetField(0x104, 0, 3, 1), STATUS_UNSUCCESSFUL);
  for (const std::string& line : I2c()) EXPECT_EQ(line.rfind("i2c.r ", 0), 0u) << line;
}

TEST_F(BridgeRegistersTest, SequencesHoldTheRecursiveLock) {
  // The lock is recursive: the same thread takes it again through lock_guard, and ModifyDword runs
  // inside it without deadlocking. WriteDwordHeld is the variant meant for a caller that already
  // holds the lock.
  registers_->Lock();
  {
    std::lock_guard again(*registers_);
    EXPECT_EQ(registers_->WriteDwordHeld(0x800, 0x13000000), STATUS_SUCCESS);
    registers_->ModifyDword(0x800, 0xFF000000, 0x03000000);
  }
  registers_->Unlock();
  // 0x13000000 with its top byte cleared and 0x03000000 OR-ed in leaves 0x03000000.
  EXPECT_EQ(core().Peek(0x800), 0x03000000u);
}

}  // namespace
}  // namespace tvb
