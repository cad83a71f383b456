// The type-2 DVB-T demodulator's chip traffic: the field accesses that open Acquire, the
// coefficient block and the words of each bandwidth and tuner, the lock wait against chips
// that lock at once, later or never, and quality from the state and error figure.
#include "demod/cofdm_demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/demod/register_chip_rig.h"

namespace tvb::testing {
namespace {

constexpr std::uint8_t kAddress = 0x20;
constexpr std::uint32_t kFrequency = 514'000'000;
constexpr std::uint8_t kStatePage = 3;
constexpr std::uint8_t kStateRegister = 81;  // bits 6-3
constexpr std::uint8_t kLockedState = 11 << 3;

class CofdmDemodulatorTest : public RegisterChipRig {
 protected:
  void SetUp() override {
    RegisterChipRig::SetUp();
    chip_ = &AttachChip(kAddress, RegisterChipStub::Addressing::kPaged);
  }

  // Bits msb..lsb of the big-endian word from `reg` of `page` of the chip's registers.
  std::uint32_t FieldOf(std::uint8_t page, std::uint8_t reg, int msb, int lsb) {
    std::uint64_t word = 0;
    for (int i = 0; i <= msb / 8; ++i) word = word << 8 | chip_->Stored(page, reg + i);
    return static_cast<std::uint32_t>((word >> lsb) & ((std::uint64_t{1} << (msb - lsb + 1)) - 1));
  }

  // The state reads answer locked from the nth read on (0: never).
  void LockFromRead(int n) {
    chip_->SetScript(kStatePage, kStateRegister, [n](int read) {
      return static_cast<std::uint8_t>(n != 0 && read >= n ? kLockedState : 2 << 3);
    });
  }
};

// Each field write selects the field's page, reads its registers and writes them back with
// the field's bits replaced: the soft reset pulse (page 1, register 1, bit 2), then fields 24
// and 25 (bits 7 and 6 of page 0, register 8) and the 16-bit field 3 (page 1, 143..144).
TEST_F(CofdmDemodulatorTest, AcquireOpensWithTheSoftResetAndTheFirstFields) {
  DemodDriver& demod = MakeOnFreshChip(2);
  LockFromRead(1);
  demod.Acquire(kFrequency, 8);
  const Lines bus = Bus();
  const Lines opening = {
      "W 20 00 01",    "R 20 01 -> 00", "W 20 01 04",    "W 20 00 01",       "R 20 01 -> 04",
      "W 20 01 00",    "W 20 00 00",    "R 20 08 -> 00", "W 20 08 80",       "W 20 00 00",
      "R 20 08 -> 80", "W 20 08 C0",    "W 20 00 01",    "R 20 8F -> 00 00", "W 20 8F 28 00",
  };
  ASSERT_GE(bus.size(), opening.size());
  EXPECT_EQ(Lines(bus.begin(), bus.begin() + static_cast<std::ptrdiff_t>(opening.size())), opening);
  // Acquire ends with the start field (page 0, register 7, bits 7-6 = 1) and one state poll.
  const Lines closing = {"W 20 00 00", "R 20 07 -> 00", "W 20 07 40", "W 20 00 03",
                         "R 20 51 -> 58"};
  EXPECT_EQ(Lines(bus.end() - static_cast<std::ptrdiff_t>(closing.size()), bus.end()), closing);
}

// The bandwidth chooses the coefficient block (page 1, registers 28..59, in writes of 7, 7,
// 7, 7 and 4 bytes), the timing ratio and the sample-rate word; the tuner kind the IF word
// and field 61. Every other bandwidth is taken as 8 MHz.
TEST_F(CofdmDemodulatorTest, BandwidthAndTunerChooseTheBlockAndTheWords) {
  struct Case {
    std::uint32_t bandwidth;
    std::uint32_t tuner_kind;
    Lines block;
    std::uint32_t ratio, rate_word, if_word, shadow_tuner;
  };
  const Lines k6 = {"W 20 00 01",
                    "W 20 1C F5 FF 15 38 5D 6D 52",
                    "W 20 23 07 FA 2F 53 F5 3F CA",
                    "W 20 2A 0B 91 EA 30 63 B2 13",
                    "W 20 31 DA 0B C4 18 7E 16 66",
                    "W 20 38 08 67 19 E0"};
  const Lines k7 = {"W 20 00 01",
                    "W 20 1C E7 CC B5 BA E8 2F 67",
                    "W 20 23 61 00 AF 86 F2 BF 59",
                    "W 20 2A 04 11 B6 33 A4 30 15",
                    "W 20 31 10 0A 42 18 F8 17 D9",
                    "W 20 38 07 22 19 10"};
  const Lines k8 = {"W 20 00 01",
                    "W 20 1C 09 F6 D2 A7 9A C9 27",
                    "W 20 23 77 06 BF EC F4 4F 0B",
                    "W 20 2A FC 01 63 35 54 A7 16",
                    "W 20 31 66 08 B4 19 6E 19 65",
                    "W 20 38 05 C8 19 E0"};
  const Case kCases[] = {
      {6, 4, k6, 17'616'076, 798'916, 3'528'750, 0}, {7, 4, k7, 15'099'494, 757'305, 3'528'750, 0},
      {8, 4, k8, 13'212'057, 715'695, 3'528'750, 0}, {0, 4, k8, 13'212'057, 715'695, 3'528'750, 0},
      {9, 2, k8, 13'212'057, 715'695, 3'528'750, 0}, {6, 5, k6, 17'616'076, 798'916, 3'720'989, 1},
      {7, 5, k7, 15'099'494, 757'305, 3'684'580, 1}, {8, 5, k8, 13'212'057, 715'695, 3'611'762, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.bandwidth << " MHz, tuner kind " << c.tuner_kind);
    board_.TunerKind = c.tuner_kind;
    DemodDriver& demod = MakeOnFreshChip(2);
    LockFromRead(1);
    EXPECT_EQ(demod.Acquire(kFrequency, c.bandwidth), 1u);
    const Lines bus = Bus();
    EXPECT_NE(std::search(bus.begin(), bus.end(), c.block.begin(), c.block.end()), bus.end());
    EXPECT_EQ(FieldOf(1, 159, 27, 2), c.ratio);
    EXPECT_EQ(FieldOf(1, 157, 23, 4), c.rate_word);
    EXPECT_EQ(FieldOf(1, 25, 21, 0), c.if_word);
    EXPECT_EQ(FieldOf(1, 21, 0, 0), c.shadow_tuner);
    EXPECT_EQ(FieldOf(1, 177, 0, 0), 0u);       // not a zero IF
    EXPECT_EQ(FieldOf(0, 17, 15, 0), 59'860u);  // field 176, the last 16-bit one
  }
}

// The chip's fields as its documentation lays them out ("number:page/register/msb-lsb"), and
// the values Acquire's fixed lists give them, in order (some are written twice).
constexpr const char* kFieldMap =
    "0:1/1/2-2 3:1/143/15-0 4:1/166/7-7 5:0/10/2-0 24:0/8/7-7 25:0/8/6-6 27:1/149/7-0 "
    "28:1/150/7-0 29:1/151/7-0 30:1/152/7-0 31:1/153/7-0 32:1/154/7-0 33:1/155/7-0 "
    "34:1/156/7-0 35:1/97/4-4 36:0/9/6-0 37:0/33/3-3 38:2/146/7-0 39:2/147/7-0 40:2/167/7-0 "
    "41:2/169/7-0 42:2/170/7-0 43:2/171/7-0 44:2/172/7-0 45:2/176/7-0 46:2/177/7-0 "
    "47:1/100/3-1 48:1/100/6-4 49:1/101/2-0 53:2/173/9-4 54:1/111/2-0 55:1/112/5-3 "
    "56:1/114/3-0 58:1/117/2-0 59:1/118/7-6 79:0/14/1-1 80:0/14/0-0 82:1/4/6-6 84:1/8/7-0 "
    "85:1/9/7-0 86:1/10/7-0 87:1/11/7-0 92:1/18/7-0 98:1/2/0-0 99:1/3/7-0 100:1/199/5-1 "
    "101:1/4/4-1 102:1/5/7-7 103:1/200/4-0 104:1/6/5-0 105:1/201/5-0 106:1/202/5-0 "
    "107:1/203/7-0 108:1/7/7-0 109:1/205/7-0 110:1/206/7-0 126:1/124/4-4 128:1/125/3-0 "
    "129:1/125/7-4 136:0/185/3-3 140:0/185/5-5 141:0/7/7-6 176:0/17/15-0 181:0/13/7-7";
constexpr const char* kFixedLists =
    "24=1 25=1 3=10240 27=16 28=32 29=32 30=64 31=34 32=50 33=55 34=57 4=0 35=0 36=42 5=6 "
    "37=0 128=8 129=8 38=4 39=176 40=120 41=40 42=89 43=131 44=212 45=101 46=67 47=1 48=4 "
    "49=7 53=10 181=1 54=4 55=7 56=6 58=5 59=1 92=57 98=0 99=50 100=22 101=6 102=1 103=22 "
    "104=53 105=33 106=33 107=0 108=64 109=16 110=16 82=0 84=128 85=127 86=128 87=127 79=0 "
    "80=0 176=59860 25=1 136=0 126=1 128=2 129=2 140=0 141=1";

// After Acquire every field of the fixed lists holds the last value the lists give it (the
// chip answers what was written, so nothing else changed it).
TEST_F(CofdmDemodulatorTest, AcquireLeavesEveryFieldOfTheFixedLists) {
  struct Place {
    int page, reg, msb, lsb;
  };
  std::map<int, Place> fields;
  std::istringstream map(kFieldMap);
  std::string entry;
  while (map >> entry) {
    Place place{};
    int number = 0;
    ASSERT_EQ(std::sscanf(entry.c_str(), "%d:%d/%d/%d-%d", &number, &place.page, &place.reg,
                          &place.msb, &place.lsb),
              5)
        << entry;
    fields[number] = place;
  }
  std::map<int, std::uint32_t> expected;
  std::istringstream lists(kFixedLists);
  while (lists >> entry) {
    const std::size_t equals = entry.find('=');
    expected[std::stoi(entry.substr(0, equals))] =
        static_cast<std::uint32_t>(std::stoul(entry.substr(equals + 1)));
  }
  DemodDriver& demod = MakeOnFreshChip(2);
  LockFromRead(1);
  demod.Acquire(kFrequency, 8);
  for (const auto& [number, value] : expected) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(fields.contains(number));
    const Place& place = fields.at(number);
    EXPECT_EQ(FieldOf(static_cast<std::uint8_t>(place.page), static_cast<std::uint8_t>(place.reg),
                      place.msb, place.lsb),
              value);
  }
  // The soft reset bit ends cleared.
  EXPECT_EQ(FieldOf(1, 1, 2, 2), 0u);
}

// The state is polled until it reads 11, 20 ms apart, at most 50 times; Acquire returns 1
// either way and IsLocked reads the state again.
TEST_F(CofdmDemodulatorTest, AcquirePollsTheStateUntilLockedOrFiftyPolls) {
  struct Case {
    int lock_at;  // 0: never
    int polls;
    bool locked;
  };
  constexpr Case kCases[] = {{1, 1, true}, {6, 6, true}, {50, 50, true}, {0, 50, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lock_at);
    DemodDriver& demod = MakeOnFreshChip(2);
    LockFromRead(c.lock_at);
    EXPECT_EQ(demod.Acquire(kFrequency, 7), 1u);
    const Lines bus = Bus();
    const auto polls = std::count_if(bus.begin(), bus.end(), [](const std::string& line) {
      return line.rfind("R 20 51", 0) == 0;
    });
    EXPECT_EQ(polls, c.polls);
    EXPECT_EQ(std::count(bus.begin(), bus.end(), "sleep 20ms"), c.locked ? c.polls - 1 : 50);
    EXPECT_EQ(Starting(bus, "sleep").size(), static_cast<std::size_t>(c.locked ? c.polls - 1 : 50));
    EXPECT_EQ(demod.IsLocked(), c.locked ? 1u : 0u);
  }
}

// Quality: 0 before the chip has found the signal (state below 10), else from the error
// figure on its logarithmic scale; slot 4 reports the same.
TEST_F(CofdmDemodulatorTest, QualityFollowsStateAndErrorFigure) {
  struct Case {
    std::uint8_t state;
    std::uint32_t figure;
    std::uint32_t quality;
  };
  constexpr Case kCases[] = {{9, 200, 0},      {0, 128, 0},    {10, 8193, 10}, {11, 8193, 10},
                             {11, 0xFFFF, 10}, {11, 8192, 10}, {11, 4096, 25}, {11, 1000, 55},
                             {11, 200, 90},    {11, 135, 99},  {11, 128, 100}, {11, 127, 100},
                             {11, 0, 100},     {15, 3000, 32}};
  DemodDriver& demod = MakeOnFreshChip(2);
  LockFromRead(1);
  demod.Acquire(kFrequency, 8);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << int{c.state} << " / " << c.figure);
    chip_->SetScript(kStatePage, kStateRegister,
                     [&c](int) { return static_cast<std::uint8_t>(c.state << 3); });
    chip_->Set(kStatePage, 78, static_cast<std::uint8_t>(c.figure >> 8));
    chip_->Set(kStatePage, 79, static_cast<std::uint8_t>(c.figure & 0xFF));
    EXPECT_EQ(demod.GetSignalQuality(), c.quality);
    EXPECT_EQ(demod.GetSignalStrength(), c.quality);
  }
  EXPECT_EQ(CofdmDemodulator::QualityOfErrorFigure(128), 100u);
}

}  // namespace
}  // namespace tvb::testing
