// The type-3 DVB-T demodulator's chip traffic: the reset pulse and register list that open
// Acquire (the same for every bandwidth), the IF word, the lock wait and its window test,
// quality and the read-only status pages.
#include "demod/fixed_if_cofdm_demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/demod/register_chip_rig.h"

namespace tvb::testing {
namespace {

constexpr std::uint8_t kAddress = 0x3E;
constexpr std::uint32_t kFrequency = 514'000'000;
// The signal figure (page 8, 62..63) and the status word (page 9, 45..46), low byte first.
constexpr std::uint8_t kFigurePage = 8;
constexpr std::uint8_t kFigure = 62;
constexpr std::uint8_t kStatusPage = 9;
constexpr std::uint8_t kStatus = 45;

// Gives protected field access to the read-only page test.
class ExposedFixedIfCofdmDemodulator : public FixedIfCofdmDemodulator {
 public:
  using FixedIfCofdmDemodulator::FixedIfCofdmDemodulator;
  using FixedIfCofdmDemodulator::ReadField;
  using FixedIfCofdmDemodulator::WriteField;
};

class FixedIfCofdmDemodulatorTest : public RegisterChipRig {
 protected:
  void SetUp() override {
    RegisterChipRig::SetUp();
    chip_ = &AttachChip(kAddress, RegisterChipStub::Addressing::kPaged);
  }

  void SetFigures(std::uint32_t figure, std::uint32_t status) {
    chip_->Set(kFigurePage, kFigure, static_cast<std::uint8_t>(figure & 0xFF));
    chip_->Set(kFigurePage, kFigure + 1, static_cast<std::uint8_t>(figure >> 8));
    chip_->Set(kStatusPage, kStatus, static_cast<std::uint8_t>(status & 0xFF));
    chip_->Set(kStatusPage, kStatus + 1, static_cast<std::uint8_t>(status >> 8));
  }

  // The status word reads "locked" (with figure 57) from the nth read of its high byte on.
  void LockFromRead(int n) {
    SetFigures(57, 0);
    chip_->SetScript(kStatusPage, kStatus + 1, [n](int read) {
      return static_cast<std::uint8_t>(n != 0 && read >= n ? 0x00 : 0x80);
    });
  }
};

// Acquire: the reset pulse of field 0 (page 0, register 4, bit 0: 0 then 1), each register of
// pages 0 to 4 read and written one at a time, then the list; the bandwidth changes nothing.
TEST_F(FixedIfCofdmDemodulatorTest, AcquireWritesTheSameListForEveryBandwidth) {
  Lines first;
  for (const std::uint32_t bandwidth : {8u, 7u, 6u, 0u}) {
    SCOPED_TRACE(bandwidth);
    DemodDriver& demod = MakeOnFreshChip(3);
    LockFromRead(1);
    EXPECT_EQ(demod.Acquire(kFrequency, bandwidth), 0u);
    const Lines bus = Bus();
    if (first.empty()) first = bus;
    EXPECT_EQ(bus, first);
  }
  const Lines opening = {
      "W 3E 00 00", "R 3E 04 -> 00", "W 3E 04 00", "W 3E 00 00", "R 3E 04 -> 00", "W 3E 04 01",
      "W 3E 00 00", "R 3E 01 -> 00", "W 3E 01 01", "W 3E 00 00", "R 3E 02 -> 00", "W 3E 02 00",
  };
  ASSERT_GE(first.size(), opening.size());
  EXPECT_EQ(Lines(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(opening.size())),
            opening);
  // The IF word 927 (page 1, 50..51, low byte first) is written byte by byte; the start bits
  // close the list, then the settling sleep and the lock test's block reads of pages 8 and 9.
  const Lines if_word = {"W 3E 00 01", "R 3E 32 -> 00", "R 3E 33 -> 00", "W 3E 32 9F",
                         "W 3E 33 03"};
  EXPECT_NE(std::search(first.begin(), first.end(), if_word.begin(), if_word.end()), first.end());
  const Lines closing = {"W 3E 00 04", "R 3E 52 -> 00",    "W 3E 52 01", "sleep 200ms",
                         "W 3E 00 08", "R 3E 3E -> 39 00", "W 3E 00 09", "R 3E 2D -> 00 00"};
  EXPECT_EQ(Lines(first.end() - static_cast<std::ptrdiff_t>(closing.size()), first.end()), closing);
  EXPECT_EQ(FixedIfCofdmDemodulator::IfWord(), 927u);
}

// The chip's set-up list as its documentation gives it, "page/register/msb-lsb=value".
constexpr const char* kSetupList =
    "0/1/0-0=1 0/2/4-4=0 0/3/2-0=0 0/14/5-5=1 0/17/3-3=0 0/18/1-0=1 0/22/2-0=3 0/25/7-0=25 "
    "0/27/7-0=204 0/31/7-0=5 0/32/2-2=1 0/32/3-3=0 1/3/7-0=56 1/49/1-1=0 1/103/7-0=72 "
    "1/104/7-0=16 1/127/3-2=1 1/218/7-7=1 1/219/7-0=5 2/27/7-0=30 2/30/7-0=58 2/33/7-0=63 "
    "2/36/6-5=0 2/49/7-0=53 2/50/7-0=63 2/90/7-0=5 2/91/7-0=8 2/92/7-0=8 2/94/7-5=5 "
    "2/112/0-0=0 2/119/0-0=1 2/122/7-0=47 2/129/3-2=2 2/141/7-0=119 2/142/7-4=8 "
    "2/147/7-0=255 2/148/7-0=3 2/157/7-0=255 2/158/7-0=3 2/168/7-0=255 2/169/7-0=3 "
    "2/163/2-2=1 3/1/7-0=0 3/4/7-0=32 3/9/7-0=16 3/20/7-0=228 3/21/7-0=98 3/22/7-0=140 "
    "3/23/7-0=17 3/27/7-0=64 3/28/7-0=20 3/35/7-0=64 3/36/7-0=214 3/43/7-0=96 3/44/7-0=22 "
    "3/51/7-0=64 3/59/7-0=68 3/67/7-0=65 3/75/7-0=64 3/83/7-0=74 3/88/7-0=30 3/91/7-0=90 "
    "3/95/7-0=240 4/2/5-0=6 4/3/5-0=9 4/4/5-0=11 4/5/5-0=13 4/7/2-1=3 4/7/4-3=2 4/47/7-0=0 "
    "4/49/7-0=128 4/48/7-0=32 4/62/0-0=0 4/62/1-1=1 4/62/5-2=0 4/63/5-0=16 4/74/0-0=1";

// After Acquire each entry's bits hold its value, and each entry and field selected its page
// before its read and write.
TEST_F(FixedIfCofdmDemodulatorTest, AcquireLeavesEveryEntryOfTheSetupList) {
  DemodDriver& demod = MakeOnFreshChip(3);
  LockFromRead(1);
  demod.Acquire(kFrequency, 8);
  std::istringstream list(kSetupList);
  std::string entry;
  int entries = 0;
  while (list >> entry) {
    SCOPED_TRACE(entry);
    int page = 0, reg = 0, msb = 0, lsb = 0;
    unsigned value = 0;
    ASSERT_EQ(std::sscanf(entry.c_str(), "%d/%d/%d-%d=%u", &page, &reg, &msb, &lsb, &value), 5);
    const unsigned stored =
        chip_->Stored(static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(reg));
    EXPECT_EQ((stored >> lsb) & ((1u << (msb - lsb + 1)) - 1), value);
    ++entries;
  }
  EXPECT_EQ(entries, 77);
  // Reset released, core running (fields 5 and 4 clear), the start bits set.
  EXPECT_EQ(chip_->Stored(0, 4) & 1, 1);
  EXPECT_EQ(chip_->Stored(1, 49) & 3, 0);
  EXPECT_EQ(chip_->Stored(1, 106) & 1, 0);
  EXPECT_EQ(chip_->Stored(4, 80) & 0x80, 0x80);
  EXPECT_EQ(chip_->Stored(4, 81) & 0x1F, 1);
  EXPECT_EQ(chip_->Stored(4, 82) & 0x1F, 1);
  const Lines bus = Bus();
  // Page selections: the 2 reset writes, the 77 entries and the 7 fields after them, then
  // the lock test's pages 8 and 9.
  EXPECT_EQ(Starting(bus, "W 3E 00 ").size(), 2u + 77u + 7u + 2u);
}

// The lock test: signal figure / 4 within 1..39 and status bit 15 clear.
TEST_F(FixedIfCofdmDemodulatorTest, LockIsAWindowOnTheFigureAndAClearStatusBit) {
  struct Case {
    std::uint32_t figure;
    std::uint32_t status;
    std::uint32_t locked;
    std::uint32_t quality;
  };
  constexpr Case kCases[] = {
      {3, 0, 0, 0},   {4, 0, 1, 10},    {8, 0, 1, 10},      {11, 0, 1, 10},      {12, 0, 1, 12},
      {57, 0, 1, 57}, {100, 0, 1, 100}, {101, 0, 1, 100},   {140, 0, 1, 100},    {159, 0, 1, 100},
      {160, 0, 0, 0}, {511, 0, 0, 0},   {57, 0x8000, 0, 0}, {57, 0x7FFF, 1, 57}, {57, 0xFFFF, 0, 0},
  };
  DemodDriver& demod = MakeOnFreshChip(3);
  LockFromRead(1);
  demod.Acquire(kFrequency, 8);
  chip_->SetScript(kStatusPage, kStatus + 1, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.figure << " / " << c.status);
    SetFigures(c.figure, c.status);
    EXPECT_EQ(demod.IsLocked(), c.locked);
    EXPECT_EQ(demod.GetSignalQuality(), c.quality);
    EXPECT_EQ(demod.GetSignalStrength(), c.quality);
  }
}

// After the 200 ms settling sleep the lock test runs up to 20 times, 10 ms apart; Acquire
// returns 0 either way.
TEST_F(FixedIfCofdmDemodulatorTest, AcquireTestsTheLockUpToTwentyTimes) {
  struct Case {
    int lock_at;  // 0: never
    int tests;
    bool locked;
  };
  constexpr Case kCases[] = {{1, 1, true}, {4, 4, true}, {20, 20, true}, {0, 20, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lock_at);
    DemodDriver& demod = MakeOnFreshChip(3);
    LockFromRead(c.lock_at);
    EXPECT_EQ(demod.Acquire(kFrequency, 8), 0u);
    const Lines bus = Bus();
    EXPECT_EQ(std::count(bus.begin(), bus.end(), "sleep 200ms"), 1);
    EXPECT_EQ(std::count_if(bus.begin(), bus.end(),
                            [](const std::string& line) { return line.rfind("R 3E 2D", 0) == 0; }),
              c.tests);
    EXPECT_EQ(std::count(bus.begin(), bus.end(), "sleep 10ms"), c.locked ? c.tests - 1 : 20);
    EXPECT_EQ(demod.IsLocked(), c.locked ? 1u : 0u);
  }
}

// Pages 5 to 9 are read in blocks and never written; a field there reads but does not write.
TEST_F(FixedIfCofdmDemodulatorTest, StatusPagesAreReadInBlocksAndNeverWritten) {
  ExposedFixedIfCofdmDemodulator demod(Parts(demod_device_));
  SetFigures(0x1A5, 0);
  bridge_.trace().Clear();
  EXPECT_EQ(demod.ReadField(14), 0x1A5u);
  EXPECT_FALSE(demod.WriteField(14, 1));
  EXPECT_EQ(Bus(), (Lines{"W 3E 00 08", "R 3E 3E -> A5 01", "W 3E 00 08", "R 3E 3E -> A5 01"}));
  EXPECT_FALSE(demod.ReadField(24));
  EXPECT_FALSE(demod.WriteField(24, 0));
}

}  // namespace
}  // namespace tvb::testing
