// The DRX register access over I2C: the long-address header, the 54/56-byte write chunks and
// 60-byte read chunks, and the one retry over the GPIO-driven bus.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drxj/drxj_types.h"
#include "tests/drxj/drx_rig.h"
#include "tests/regsetup/case_name.h"

namespace tvb::testing {
namespace {

struct HeaderCase {
  std::string name;
  std::uint32_t address;
  std::uint32_t flags;
  std::array<std::uint8_t, 4> header;
};

TEST(DrxHeaderTest, AddressBitsGoWhereTheChipLooks) {
  const HeaderCase cases[] = {
      {"ClockReset", 0x000002, 0xC, {0x05, 0x00, 0xC0, 0x00}},
      {"ProgramBank2", 0x820061, 0xC, {0xC3, 0x82, 0xC0, 0x00}},
      {"Bits7To14", 0x820381, 0xC, {0x03, 0x82, 0xC0, 0x07}},
      {"ProgramBank3", 0x831FFE, 0xC, {0xFD, 0x83, 0xC0, 0x3F}},
      {"DemodulatorBlock", 0x1030000, 0xC, {0x01, 0x03, 0xC1, 0x00}},
      {"NoFlags", 0x400001, 0x0, {0x03, 0x40, 0x00, 0x00}},
  };
  for (const HeaderCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(DrxRegisterAccess::Header(test.address, test.flags), test.header);
    EXPECT_EQ(RegisterLog::AddressOf(test.header), test.address);
  }
}

struct ChunkCase {
  std::string name;
  std::uint32_t address;
  std::size_t bytes;
  // Each message: its length with the header, and the address its header names.
  std::vector<std::pair<std::size_t, std::uint32_t>> messages;
};

class DrxWriteChunkTest : public DrxjRig, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(DrxWriteChunkTest, SplitsAtTheLimitOfTheAddress) {
  const ChunkCase& test = GetParam();
  std::vector<std::uint8_t> data(test.bytes);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(access_->WriteBlock(test.address, data, 0xC), drxj::kOk);

  std::vector<std::pair<std::size_t, std::uint32_t>> messages;
  std::vector<std::uint8_t> carried;
  for (const auto& message : log_->messages()) {
    messages.emplace_back(message.size(), RegisterLog::AddressOf(message));
    EXPECT_EQ(message[2] >> 4, 0xC);
    carried.insert(carried.end(), message.begin() + 4, message.end());
  }
  EXPECT_EQ(messages, test.messages);
  EXPECT_EQ(carried, data);
}

const ChunkCase kChunks[] = {
    // 0x820000 has none of the bits 0xFC30FF80: 56 bytes (28 words) a message.
    {"Short56", 0x820000, 56, {{60, 0x820000}}},
    {"Short58", 0x820000, 58, {{60, 0x820000}, {6, 0x82001C}}},
    {"Short112", 0x820000, 112, {{60, 0x820000}, {60, 0x82001C}}},
    // Bits 7..9 set: 54 bytes (27 words) a message.
    {"Long54", 0x820381, 54, {{58, 0x820381}}},
    {"Long56", 0x820381, 56, {{58, 0x820381}, {6, 0x82039C}}},
    // The limit follows the advanced address: 0x820061 + 56 words reaches bit 7.
    {"ShortThenLong",
     0x820061,
     168,
     {{60, 0x820061}, {60, 0x82007D}, {58, 0x820099}, {6, 0x8200B4}}},
    {"OneWord", 0x000003, 2, {{6, 0x000003}}},
};
INSTANTIATE_TEST_SUITE_P(Chunks, DrxWriteChunkTest, ::testing::ValuesIn(kChunks),
                         regsetup::CaseName());

class DrxRegisterAccessTest : public DrxjRig {
 protected:
  // Writes a word while the port refuses every transfer: each goes again over the GPIO bus.
  void WriteWhileThePortRefuses() {
    bridge_.faults().NakI2c(kPort, sim::DrxjChip::kAddress);
    const std::array<std::uint8_t, 2> value = {0x00, 0x01};
    EXPECT_EQ(access_->WriteBlock(0x400000, value, 0xC), drxj::kOk);
    EXPECT_FALSE(fabric_.DemodAltRoute);
    EXPECT_FALSE(Gpio().empty());
    EXPECT_TRUE(log_->messages().empty());
  }
};

TEST_F(DrxRegisterAccessTest, ReadsGoInSixtyByteChunksEachAfterItsHeader) {
  std::array<std::uint8_t, 64> data{};
  ASSERT_EQ(access_->ReadBlock(0x000000, std::span(data).first(4), 0xC), drxj::kOk);
  EXPECT_EQ(data[0] << 8 | data[1], 0x00D9);  // the identity, low word first
  EXPECT_EQ(data[2] << 8 | data[3], 0x0395);
  log_->Clear();
  ASSERT_EQ(access_->ReadBlock(0x820000, data, 0xC), drxj::kOk);
  EXPECT_EQ(log_->Lines(), (Lines{"r 820000 x30", "r 82001E x2"}));
  ASSERT_EQ(log_->messages().size(), 2u);
  EXPECT_EQ(log_->messages()[1].size(), 4u);
}

TEST_F(DrxRegisterAccessTest, AFailedTransferIsTriedOnceMoreOverTheGpioBus) {
  // The chip on the port does not answer; the retry reaches one on the bit-banged bus.
  auto spare = std::make_unique<sim::DrxjChip>([](sim::Delivery) { return std::nullopt; });
  AttachGpioSlave(sim::DrxjChip::kAddress, std::move(spare));
  WriteWhileThePortRefuses();
  // Reads take the same way: the header and the read each after a failure on the port.
  std::array<std::uint8_t, 2> identity{};
  EXPECT_EQ(access_->ReadBlock(0x000000, identity, 0xC), drxj::kOk);
  EXPECT_EQ(identity[0] << 8 | identity[1], 0x00D9);
  EXPECT_FALSE(fabric_.DemodAltRoute);
}

TEST_F(DrxRegisterAccessTest, TheRetryTakesTheGpioBusResultWhichIsAlwaysSuccess) {
  // Nobody on the bit-banged bus: it reports its transfers done all the same, so the access
  // does too, and the flag is cleared after the retry.
  WriteWhileThePortRefuses();
}

}  // namespace
}  // namespace tvb::testing
