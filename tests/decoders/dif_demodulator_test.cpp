// The IF demodulator's sequences as register accesses on the virtual bridge.
#include "decoders/dif_demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "decoders/band_pass_table.h"
#include "tests/decoders/front_end_rig.h"

namespace tvb {
namespace {

using testing::Concat;
using testing::CoreWrite;
using testing::Lines;

// KS analog video standard bits.
constexpr std::uint32_t kNtscM = 0x1;
constexpr std::uint32_t kNtscMJ = 0x2;
constexpr std::uint32_t kNtsc433 = 0x4;
constexpr std::uint32_t kPalB = 0x10;
constexpr std::uint32_t kPalD = 0x20;
constexpr std::uint32_t kPalG = 0x40;
constexpr std::uint32_t kPalH = 0x80;
constexpr std::uint32_t kPalI = 0x100;
constexpr std::uint32_t kPalM = 0x200;
constexpr std::uint32_t kPalN = 0x400;
constexpr std::uint32_t kPal60 = 0x800;
constexpr std::uint32_t kSecamB = 0x1000;
constexpr std::uint32_t kSecamD = 0x2000;
constexpr std::uint32_t kSecamG = 0x4000;
constexpr std::uint32_t kSecamH = 0x8000;
constexpr std::uint32_t kSecamK = 0x10000;
constexpr std::uint32_t kSecamK1 = 0x20000;
constexpr std::uint32_t kSecamL = 0x40000;
constexpr std::uint32_t kSecamL1 = 0x80000;
// Bit 20, one above SECAM-L1. These one-hot values go straight into SetStandard and come back from
// Standard().
constexpr std::uint32_t kPalNCombination = 0x100000;
// Taken from the class itself, so the expectations follow its own values for no standard and the
// two tuner modes.
constexpr std::uint32_t kNone = DifDemodulator::kNoStandard;
constexpr std::uint32_t kTv = DifDemodulator::kModeTv;
constexpr std::uint32_t kFm = DifDemodulator::kModeFm;

// Builds the expected trace lines in the order given, formatted by CoreWrite so they compare equal
// to the rig's trace.
Lines CoreWrites(std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> writes) {
  Lines lines;
  for (const auto& [address, value] : writes) lines.push_back(CoreWrite(address, value));
  return lines;
}

// The fields of 0x104 (from 0) for a standard's code and the board's tuner path; the
// 525-line code also writes 0x124.
Lines Routing(std::uint32_t code, std::uint32_t path) {
  // Four writes to 0x104, each adding one field to the previous value: bit 30, then the path at
  // bit 23, then the code at bit 15, then bit 9. Example: Routing(11, 1) gives 0x40000000,
  // 0x40800000, 0x40858000, 0x40858200, then 0x124 = 3. The values assume 0x104 starts at 0, which
  // is why the tests poke it to 0 first.
  const std::uint32_t top = 1u << 30;
  const std::uint32_t with_path = top | path << 23;
  const std::uint32_t with_code = with_path | code << 15;
  Lines lines = CoreWrites(
      {{0x104, top}, {0x104, with_path}, {0x104, with_code}, {0x104, with_code | 1u << 9}});
  if (code == 11) lines.push_back(CoreWrite(0x124, 3));
  return lines;
}

// Each group's setup is compared as an exact ordered list. kPalDiWrites differs from kPalWrites
// only in 0x334. The PAL-M set changes 0x304, 0x318 to 0x320 and 0x334 and ends with 0x398 instead
// of 0x394. The PAL-N set is the PAL-M set without 0x318.
const Lines kPalWrites = CoreWrites({{0x304, 0x6503BC0C},
                                     {0x308, 0xBD038C85},
                                     {0x30C, 0x1DB4640A},
                                     {0x310, 0x8800},
                                     {0x318, 0xDA302600},
                                     {0x31C, 0xDA260000},
                                     {0x320, 0xDA260000},
                                     {0x324, 0x26001700},
                                     {0x328, 0x2660},
                                     {0x32C, 0x72500800},
                                     {0x330, 0x27000100},
                                     {0x334, 0x3F3530EC},
                                     {0x338, 0},
                                     {0x340, 0x1BEFBF06},
                                     {0x344, 0x35E8},
                                     {0x394, 0}});
const Lines kPalDiWrites = CoreWrites({{0x304, 0x6503BC0C},
                                       {0x308, 0xBD038C85},
                                       {0x30C, 0x1DB4640A},
                                       {0x310, 0x8800},
                                       {0x318, 0xDA302600},
                                       {0x31C, 0xDA260000},
                                       {0x320, 0xDA260000},
                                       {0x324, 0x26001700},
                                       {0x328, 0x2660},
                                       {0x32C, 0x72500800},
                                       {0x330, 0x27000100},
                                       {0x334, 0x3F3934EA},
                                       {0x338, 0},
                                       {0x340, 0x1BEFBF06},
                                       {0x344, 0x35E8},
                                       {0x394, 0}});
const Lines kPalMWrites = CoreWrites({{0x304, 0xFF01FF0C},
                                      {0x308, 0xBD038C85},
                                      {0x30C, 0x1DB4640A},
                                      {0x310, 0x8800},
                                      {0x318, 0xC2262600},
                                      {0x31C, 0xC2260000},
                                      {0x320, 0xC2260000},
                                      {0x324, 0x26001700},
                                      {0x328, 0x2660},
                                      {0x32C, 0x72500800},
                                      {0x330, 0x27000100},
                                      {0x334, 0x012C405D},
                                      {0x338, 0},
                                      {0x340, 0x1BEFBF06},
                                      {0x344, 0x35E8},
                                      {0x398, 0}});
const Lines kPalNWrites = CoreWrites({{0x304, 0xFF01FF0C},
                                      {0x308, 0xBD038C85},
                                      {0x30C, 0x1DB4640A},
                                      {0x310, 0x8800},
                                      {0x31C, 0xC2260000},
                                      {0x320, 0xC2260000},
                                      {0x324, 0x26001700},
                                      {0x328, 0x2660},
                                      {0x32C, 0x72500800},
                                      {0x330, 0x27000100},
                                      {0x334, 0x012C405D},
                                      {0x338, 0},
                                      {0x340, 0x1BEFBF06},
                                      {0x344, 0x35E8},
                                      {0x398, 0}});
// Unlike PAL, the SECAM sets write 0x32C last. The two SECAM sets differ only in that final value.
const Lines kSecamWrites = CoreWrites({{0x304, 0x6503BC0C},
                                       {0x308, 0xBD038C85},
                                       {0x30C, 0x1DB4640A},
                                       {0x310, 0x8800},
                                       {0x318, 0xE0262600},
                                       {0x31C, 0xC2170000},
                                       {0x320, 0xC2260000},
                                       {0x324, 0x26001700},
                                       {0x328, 0x2660},
                                       {0x330, 0x27000100},
                                       {0x334, 0x3F3530EC},
                                       {0x338, 0},
                                       {0x340, 0x1BEFBF06},
                                       {0x344, 0x35E8},
                                       {0x394, 0},
                                       {0x32C, 0xF4000000}});
const Lines kSecamLWrites = CoreWrites({{0x304, 0x6503BC0C},
                                        {0x308, 0xBD038C85},
                                        {0x30C, 0x1DB4640A},
                                        {0x310, 0x8800},
                                        {0x318, 0xE0262600},
                                        {0x31C, 0xC2170000},
                                        {0x320, 0xC2260000},
                                        {0x324, 0x26001700},
                                        {0x328, 0x2660},
                                        {0x330, 0x27000100},
                                        {0x334, 0x3F3530EC},
                                        {0x338, 0},
                                        {0x340, 0x1BEFBF06},
                                        {0x344, 0x35E8},
                                        {0x394, 0},
                                        {0x32C, 0xF2560000}});
// The NTSC set writes 0x318 to 0x320 at the end and has no 0x394 or 0x398 write.
const Lines kNtscWrites = CoreWrites({{0x304, 0x6503BC0C},
                                      {0x308, 0xBD038C85},
                                      {0x30C, 0x1DB4640A},
                                      {0x310, 0x8800},
                                      {0x324, 0x26001700},
                                      {0x328, 0x2660},
                                      {0x32C, 0x04000800},
                                      {0x330, 0x27000100},
                                      {0x334, 0x01296E1F},
                                      {0x338, 0},
                                      {0x340, 0x1BEFBF06},
                                      {0x344, 0x35E8},
                                      {0x318, 0xC2182600},
                                      {0x31C, 0xC2260000},
                                      {0x320, 0xC2260000}});
// Repeats the PAL values for 0x318 to 0x320; they follow the group's setup when in FM mode.
const Lines kFmSoundWrites =
    CoreWrites({{0x318, 0xDA302600}, {0x31C, 0xDA260000}, {0x320, 0xDA260000}});

// The filter row's writes for a centre frequency, then the filter control.
Lines FilterWrites(std::uint32_t centre_hz) {
  // A centre frequency without a row, such as 0 or 7.05 MHz, yields no lines, so tuning cases with
  // no row expect no filter writes. Otherwise the row words go to consecutive registers from 0x348
  // in steps of 4, the last reference word landing at 0x38C, followed by the single write to
  // 0x390.
  const BandPassRow* row = BandPassTable::Find(centre_hz);
  if (row == nullptr) return {};
  Lines lines;
  for (std::size_t i = 0; i < row->size(); ++i) {
    lines.push_back(CoreWrite(static_cast<std::uint16_t>(0x348 + 4 * i), (*row)[i]));
  }
  lines.push_back(CoreWrite(0x390, 0x110D0000));
  return lines;
}

class DifDemodulatorTest : public testing::FrontEndRig {
 protected:
  // Replaces the demodulator with a newly made one and clears the trace. CreatedForNtscInTvMode
  // shows such an object starts in NTSC-M and TV mode and makes no bridge accesses.
  void Fresh() {
    dif_.emplace(*registers_, board_);
    bridge_.trace().Clear();
  }
  // Returns lines.size() when the line is absent. An EXPECT_LT against std::ssize therefore
  // catches a missing line, and two missing lines compare equal and fail an ordering check.
  std::ptrdiff_t IndexOf(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  }
};

// Construction alone must not access the bridge.
TEST_F(DifDemodulatorTest, CreatedForNtscInTvMode) {
  EXPECT_EQ(dif_->Standard(), kNtscM);
  EXPECT_EQ(dif_->TunerMode(), kTv);
  EXPECT_TRUE(bridge_.trace().Lines().empty()) << bridge_.trace().Text();
}

// The same NTSC-M code gives path 1 on board type 13 and path 3 on board type 6. Only the leading
// routing writes are checked, not the rest of the sequence.
TEST_F(DifDemodulatorTest, FrontEndFieldsOf525LineStandards) {
  struct Case {
    std::uint16_t board_type;
    Lines writes;
  };
  const Case cases[] = {
      {13, CoreWrites({{0x104, 0x40000000},
                       {0x104, 0x40800000},
                       {0x104, 0x40858000},
                       {0x104, 0x40858200},
                       {0x124, 3}})},
      {6, CoreWrites({{0x104, 0x40000000},
                      {0x104, 0x41800000},
                      {0x104, 0x41858000},
                      {0x104, 0x41858200},
                      {0x124, 3}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board_type);
    board_.BoardType = c.board_type;
    // Starts 0x104 from zero so the expected field values carry no bits from earlier cases.
    core().Poke(0x104, 0);
    bridge_.trace().Clear();
    dif_->SetStandard(kNtscM);
    const Lines writes = Writes();
    // Guards the sub-range built on the next line against running past the end of writes.
    ASSERT_GE(writes.size(), c.writes.size());
    EXPECT_EQ(Lines(writes.begin(), writes.begin() + c.writes.size()), c.writes);
  }
}

// Each standard produces its routing writes (none for NTSC-4.43, PAL-H, PAL-60 and SECAM-H), its
// group's setup, then one control write to 0x33C. Code 11 serves NTSC-M/J, PAL-M and the PAL-N
// pair, code 14 PAL-B/G, and code 15 PAL-D/I and the SECAM group. Board types 13 give path 1;
// types 7, 3 and 6 give path 3.
TEST_F(DifDemodulatorTest, SetStandardPerGroup) {
  struct Case {
    std::uint32_t standard;
    std::uint16_t board_type;
    Lines routing;
    // A reference is enough here because every setup it names is a namespace-scope constant that
    // outlives the cases.
    const Lines& setup;
    std::uint32_t control;
  };
  const Case cases[] = {
      {kNtscM, 13, Routing(11, 1), kNtscWrites, 0x0A003F10},
      {kNtscMJ, 7, Routing(11, 3), kNtscWrites, 0x0A003F10},
      {kNtsc433, 13, {}, kNtscWrites, 0x0A003F10},
      {kPalH, 13, {}, kNtscWrites, 0x0A003F10},
      {kPal60, 13, {}, kNtscWrites, 0x0A003F10},
      {kSecamH, 13, {}, kNtscWrites, 0x0A003F10},
      {kPalB, 13, Routing(14, 1), kPalWrites, 0x0A013F11},
      {kPalG, 3, Routing(14, 3), kPalWrites, 0x0A013F11},
      {kPalD, 13, Routing(15, 1), kPalDiWrites, 0x0A023F11},
      {kPalI, 13, Routing(15, 1), kPalDiWrites, 0x0A023F11},
      // Bit 19 of the PAL-M and PAL-N control values is cleared.
      {kPalM, 13, Routing(11, 1), kPalMWrites, 0x0A023F10},
      {kPalN, 13, Routing(11, 1), kPalNWrites, 0x0A013F10},
      {kPalNCombination, 13, Routing(11, 1), kPalNWrites, 0x0A013F10},
      {kSecamB, 13, Routing(15, 1), kSecamWrites, 0x0A023F11},
      {kSecamD, 13, Routing(15, 1), kSecamWrites, 0x0A023F11},
      {kSecamG, 13, Routing(15, 1), kSecamWrites, 0x0A023F11},
      {kSecamK, 13, Routing(15, 1), kSecamWrites, 0x0A023F11},
      {kSecamK1, 13, Routing(15, 1), kSecamWrites, 0x0A023F11},
      {kSecamL, 13, Routing(15, 1), kSecamLWrites, 0x0A023F11},
      {kSecamL1, 6, Routing(15, 3), kSecamLWrites, 0x0A023F11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "standard 0x" << c.standard);
    Fresh();
    board_.BoardType = c.board_type;
    // Both registers start at zero, so the control value seen is the one derived from zero, e.g.
    // 0x0A003F10 for the NTSC group.
    core().Poke(0x104, 0);
    core().Poke(0x33C, 0);
    dif_->SetStandard(c.standard);
    // The whole write trace must match exactly, in this order, with nothing extra.
    EXPECT_EQ(Writes(), Concat({c.routing, c.setup, {CoreWrite(0x33C, c.control)}}));
    EXPECT_EQ(dif_->Standard(), c.standard);
  }
}

// With PAL-B, the write of 0x304 must come straight after a read that returns the poked
// 0x12345678. Switching to NTSC-M afterwards must not read back the value PAL-B left, even though
// the NTSC set also writes 0x304.
TEST_F(DifDemodulatorTest, StarredGroupsWriteFieldsOfAllBits) {
  core().Poke(0x304, 0x12345678);
  dif_->SetStandard(kPalB);
  const Lines accesses = Accesses();
  const std::ptrdiff_t write = IndexOf(accesses, CoreWrite(0x304, 0x6503BC0C));
  ASSERT_LT(write, std::ssize(accesses));
  // Ensures accesses[write - 1] on the next line is in range.
  ASSERT_GT(write, 0);
  EXPECT_EQ(accesses[write - 1], "core.r 0x304 -> 0x12345678");
  bridge_.trace().Clear();
  dif_->SetStandard(kNtscM);
  EXPECT_EQ(Count("core.r 0x304 -> 0x6503BC0C"), 0u);
}

// The control starts with bits 21 and 19 set (0x0A283F10). Every standard clears bit 19, and all
// but PAL-N keep bit 21. For example, NTSC-M yields 0x0A203F10 where a zero start gives
// 0x0A003F10, while PAL-N yields 0x0A013F10 either way.
TEST_F(DifDemodulatorTest, InversionCarriesOverExceptForPalN) {
  struct Case {
    std::uint32_t standard;
    std::uint32_t control;
  };
  const Case cases[] = {{kNtscM, 0x0A203F10},  {kPalB, 0x0A213F11}, {kPalD, 0x0A223F11},
                        {kPalM, 0x0A223F10},   {kPalN, 0x0A013F10}, {kSecamB, 0x0A223F11},
                        {kSecamL, 0x0A223F11}, {kPal60, 0x0A203F10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "standard 0x" << c.standard);
    core().Poke(0x33C, 0x0A283F10);
    bridge_.trace().Clear();
    dif_->SetStandard(c.standard);
    EXPECT_EQ(core().Peek(0x33C), c.control);
  }
}

// Reads the control, writes 0x340, reads again, then writes twice: first with bit 31 set
// (0x0A2A3F10 becomes 0x8A2A3F10), then with bit 19 also cleared (0x8A223F10).
TEST_F(DifDemodulatorTest, NoStandardWritesTheControlTwice) {
  core().Poke(0x33C, 0x0A2A3F10);
  dif_->SetStandard(kNone);
  EXPECT_EQ(Accesses(), (Lines{"core.r 0x33C -> 0x0A2A3F10", CoreWrite(0x340, 0x0DF7DF83),
                               "core.r 0x33C -> 0x0A2A3F10", CoreWrite(0x33C, 0x8A2A3F10),
                               CoreWrite(0x33C, 0x8A223F10)}));
  EXPECT_EQ(dif_->Standard(), kNone);
}

TEST_F(DifDemodulatorTest, NoStandardLeavesAnUnreadControlAlone) {
  // After FailAccess on 0x33C, the 0x340 write still happens exactly once, but no write of 0x33C
  // may follow.
  FailAccess(true, 0x33C);
  dif_->SetStandard(kNone);
  EXPECT_EQ(Count(CoreWrite(0x340, 0x0DF7DF83)), 1u);
  for (const std::string& line : Writes()) EXPECT_EQ(line.find("core.w 0x33C"), std::string::npos);
}

// In FM mode, PAL-B is routed with code 11 instead of 14, gets the FM sound values and FM control
// 0x4A08FFF0, and rewrites 0x314 in two steps. Clearing the standard then sets bit 31 and clears
// bit 19 of that control (0xCA08FFF0, then 0xCA00FFF0) and writes the radio 0x314 value again.
TEST_F(DifDemodulatorTest, FmRadioTakesThe525LineFieldsAndItsOwnControl) {
  board_.TunerKind = 2;
  dif_->SetIfFrequency(7'000'000, 0, kFm);
  core().Poke(0x104, 0);
  core().Poke(0x314, 0);
  bridge_.trace().Clear();
  dif_->SetStandard(kPalB);
  EXPECT_EQ(Writes(),
            Concat({Routing(11, 1), kPalWrites, kFmSoundWrites,
                    CoreWrites({{0x33C, 0x4A08FFF0}, {0x314, 0xC7000200}, {0x314, 0xC74C0200}})}));

  bridge_.trace().Clear();
  core().Poke(0x33C, 0x4A08FFF0);
  dif_->SetStandard(kNone);
  EXPECT_EQ(
      Writes(),
      CoreWrites(
          {{0x340, 0x0DF7DF83}, {0x33C, 0xCA08FFF0}, {0x33C, 0xCA00FFF0}, {0x314, 0xC74C0200}}));
}

TEST_F(DifDemodulatorTest, IfInputByTunerKind) {
  struct Case {
    std::uint32_t tuner_kind;
    std::uint32_t standard;
    bool restart;
    // 0x314 is poked to all ones first, so the expected value shows exactly which bits the code
    // replaced.
    std::optional<std::uint32_t> if_input;  // from 0xFFFFFFFF; nothing: not touched
  };
  // Tuner kinds 0 and 1 never read or write 0x314. The same kind and standard can differ by path:
  // kind 6 with NTSC-M gives 0xCAFFF300 from SetStandard but 0xC9FFF300 from a restart.
  const Case cases[] = {
      {2, kNtscM, false, 0xC7FFF200},   {2, kSecamL, false, 0xC9FFF2D0},
      {3, kSecamL1, false, 0xC9FFF2D0}, {4, kPalB, false, 0xC7FFF200},
      {4, kNone, false, 0xC7FFF200},    {5, kSecamL, false, 0xC9FFF300},
      {5, kPalD, false, 0xC7FFF200},    {6, kPalB, false, 0xCAFFF200},
      {6, kPalD, false, 0xCAFFF200},    {6, kSecamB, false, 0xCAFFF200},
      {6, kSecamD, false, 0xCAFFF200},  {6, kSecamK, false, 0xCAFFF200},
      {6, kSecamK1, false, 0xCAFFF200}, {6, kPalI, false, 0xCAFFF250},
      {6, kSecamL1, false, 0xCAFFF2D0}, {6, kPalG, false, 0xCAFFF300},
      {6, kNtscM, false, 0xCAFFF300},   {6, kSecamG, false, 0xCAFFF300},
      {0, kNtscM, false, std::nullopt}, {1, kSecamL, false, std::nullopt},
      {6, kNtscM, true, 0xC9FFF300},    {6, kPalG, true, 0xC9FFF300},
      {6, kPalI, true, 0xCAFFF250},     {6, kPalB, true, 0xCAFFF200},
      {2, kNtscM, true, 0xC7FFF200},    {5, kPalB, true, 0xC7FFF200},
      {1, kNtscM, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.tuner_kind << std::hex << " standard 0x"
                                      << c.standard << (c.restart ? " restart" : ""));
    Fresh();
    board_.TunerKind = c.tuner_kind;
    // Restart cases set the standard before the poke and clear, so only the write made by the
    // restart is counted.
    if (c.restart) dif_->SetStandard(c.standard);
    core().Poke(0x314, 0xFFFFFFFF);
    bridge_.trace().Clear();
    if (c.restart) {
      dif_->RestartAfterTuning();
    } else {
      dif_->SetStandard(c.standard);
    }
    if (c.if_input) {
      EXPECT_EQ(Count(CoreWrite(0x314, *c.if_input)), 1u) << bridge_.trace().Text();
    } else {
      EXPECT_EQ(Count("core.r 0x314 -> 0xFFFFFFFF"), 0u);
    }
    // The register's final value must match too; untouched cases still hold all ones.
    EXPECT_EQ(core().Peek(0x314), c.if_input.value_or(0xFFFFFFFF));
  }
}

TEST_F(DifDemodulatorTest, SetIfFrequencyChoosesAndClampsTheFilterRow) {
  struct Case {
    std::uint32_t frequency_hz;
    std::uint32_t inverted;
    std::uint32_t mode;
    std::uint32_t pll_word;
    std::uint32_t centre_hz;  // 0: no row
  };
  // In TV mode, 5.38 MHz selects the 5.7 MHz row when not inverted and the 4.9 MHz row when
  // inverted. Requests outside the table clamp to 3 MHz or 16 MHz. In FM mode the frequency picks
  // the row directly, and the PLL word is the same for 7.0 and 7.05 MHz.
  const Case cases[] = {
      {5'380'000, 1, kTv, 0x01B8BAC7, 4'900'000},
      {5'380'000, 0, kTv, 0x01B8BAC7, 5'700'000},
      {2'000'000, 0, kTv, 0x00A3D70A, 3'000'000},
      {16'500'000, 0, kTv, 0x0547AE14, 16'000'000},
      {16'500'000, 1, kTv, 0x0547AE14, 16'000'000},
      // An inverted IF below the filter offset clamps to the lowest row.
      {300'000, 1, kTv, 0x00189374, 3'000'000},
      {7'000'000, 0, kFm, 0x905A1CAC, 7'000'000},
      {7'000'000, 1, kFm, 0x905A1CAC, 7'000'000},
      {7'050'000, 0, kFm, 0x905A1CAC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.frequency_hz << " inverted " << c.inverted << " mode " << c.mode);
    Fresh();
    // In the mode already, so that only the tuning shows.
    dif_->SetIfFrequency(c.frequency_hz, c.inverted, c.mode);
    // Bit 21 is poked opposite to the requested inversion so that a TV-mode tuning must toggle it:
    // set for inverted, clear otherwise. FM tuning does not write 0x33C at all.
    const std::uint32_t old_control = c.inverted != 0 ? 0x0A003F10 : 0x0A203F10;
    core().Poke(0x33C, old_control);
    bridge_.trace().Clear();
    dif_->SetIfFrequency(c.frequency_hz, c.inverted, c.mode);
    Lines expected = {CoreWrite(0x300, c.pll_word)};
    if (c.mode == kTv) expected.push_back(CoreWrite(0x33C, old_control ^ 0x00200000));
    // Every tuning ends with a 2 ms sleep, after the filter writes.
    expected = Concat({expected, FilterWrites(c.centre_hz), {"sleep 2ms"}});
    EXPECT_EQ(Writes(), expected);
    EXPECT_EQ(dif_->FrequencyHz(), c.frequency_hz);
    EXPECT_EQ(dif_->Inverted(), c.inverted);
  }
}

TEST_F(DifDemodulatorTest, SwitchingToFmSetsTheBlockUpForRadio) {
  dif_->SetIfFrequency(7'000'000, 0, kFm);
  // The switch first writes the radio control, 0x338, 0x334 and 0x314 and the FM sound values, and
  // only then the PLL word, filter row and sleep.
  EXPECT_EQ(
      Writes(),
      Concat(
          {CoreWrites({{0x33C, 0x4A08FFF0}, {0x338, 0}, {0x334, 0x01312B13}, {0x314, 0xC74C0200}}),
           kFmSoundWrites,
           {CoreWrite(0x300, 0x905A1CAC)},
           FilterWrites(7'000'000),
           {"sleep 2ms"}}));
  EXPECT_EQ(dif_->TunerMode(), kFm);
}

TEST_F(DifDemodulatorTest, SwitchingBackToTvRunsTheStoredStandard) {
  dif_->SetStandard(kPalB);
  dif_->SetIfFrequency(7'000'000, 0, kFm);
  bridge_.trace().Clear();
  // Returning to TV replays the stored PAL-B setup: its 0x334 value appears once, and the PAL-B
  // control is written before the PLL word for 38.9 MHz.
  dif_->SetIfFrequency(38'900'000, 0, kTv);
  const Lines writes = Writes();
  EXPECT_EQ(Count(CoreWrite(0x334, 0x3F3530EC)), 1u);
  EXPECT_LT(IndexOf(writes, CoreWrite(0x33C, 0x0A013F11)),
            IndexOf(writes, CoreWrite(0x300, 0x0C72B020)));
  EXPECT_EQ(dif_->TunerMode(), kTv);
}

TEST_F(DifDemodulatorTest, SameModeDoesNotRunTheStandardAgain) {
  // A TV tuning on a demodulator already in TV mode does not run the standard, so 0x304 is never
  // written.
  dif_->SetIfFrequency(5'380'000, 0, kTv);
  EXPECT_EQ(Count("core.w 0x304 = 0x6503BC0C"), 0u);
  dif_->SetIfFrequency(7'000'000, 0, kFm);
  bridge_.trace().Clear();
  // A second FM tuning skips the radio setup: no 0x334 radio write, and the PLL word comes first.
  dif_->SetIfFrequency(7'100'000, 0, kFm);
  EXPECT_EQ(Count(CoreWrite(0x334, 0x01312B13)), 0u);
  EXPECT_EQ(Writes().front(), CoreWrite(0x300, 0x905A1CAC));
}

TEST_F(DifDemodulatorTest, RestartAfterTuning) {
  board_.TunerKind = 2;
  core().Poke(0x33C, 0x0A003F10);
  dif_->RestartAfterTuning();
  // Updates 0x314 for the tuner kind, then reads the control and writes a hold value, waits 10 ms,
  // and steps through three intermediate values before restoring the value it read. The 400 ms
  // sleep closes the sequence.
  EXPECT_EQ(Accesses(),
            (Lines{"core.r 0x314 -> 0x00000000", CoreWrite(0x314, 0xC7000200),
                   "core.r 0x33C -> 0x0A003F10", CoreWrite(0x33C, 0x02000001), "sleep 10ms",
                   CoreWrite(0x33C, 0x0A000001), CoreWrite(0x33C, 0x1A000001),
                   CoreWrite(0x33C, 0x3A000001), CoreWrite(0x33C, 0x0A003F10), "sleep 400ms"}));
}

// On SECAM-L, a restart programs the IF input, the standard (its 0x32C write), the PLL word and
// the filter row, in that order, all before the hold write.
TEST_F(DifDemodulatorTest, RestartOnSecamLProgramsStandardAndFrequencyAgain) {
  board_.TunerKind = 6;
  dif_->SetStandard(kSecamL);
  dif_->SetIfFrequency(5'380'000, 1, kTv);
  bridge_.trace().Clear();
  dif_->RestartAfterTuning();
  const Lines writes = Writes();
  const std::ptrdiff_t if_input = IndexOf(writes, CoreWrite(0x314, 0xCA0002D0));
  const std::ptrdiff_t standard = IndexOf(writes, CoreWrite(0x32C, 0xF2560000));
  const std::ptrdiff_t frequency = IndexOf(writes, CoreWrite(0x300, 0x01B8BAC7));
  const std::ptrdiff_t filter = IndexOf(writes, FilterWrites(4'900'000).front());
  const std::ptrdiff_t hold = IndexOf(writes, CoreWrite(0x33C, 0x02000001));
  EXPECT_LT(if_input, standard);
  EXPECT_LT(standard, frequency);
  EXPECT_LT(frequency, filter);
  EXPECT_LT(filter, hold);
  // Confirms the hold write was found, since a missing line would sit at writes.size().
  EXPECT_LT(hold, std::ssize(writes));
  EXPECT_EQ(writes.back(), "sleep 400ms");
}

TEST_F(DifDemodulatorTest, RestartInFmKeepsTheRadioIfInput) {
  board_.TunerKind = 5;
  dif_->SetIfFrequency(7'000'000, 0, kFm);
  core().Poke(0x314, 0);
  bridge_.trace().Clear();
  dif_->RestartAfterTuning();
  const Lines writes = Writes();
  // In FM, the restart writes the TV-mode 0x314 value and then the radio value straight away.
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0], CoreWrite(0x314, 0xC7000200));
  EXPECT_EQ(writes[1], CoreWrite(0x314, 0xC74C0200));
}

TEST_F(DifDemodulatorTest, RestartLeavesAnUnreadControlAlone) {
  // When the control access fails, the restart writes no 0x33C value but still ends with the 400
  // ms sleep.
  FailAccess(true, 0x33C);
  dif_->RestartAfterTuning();
  for (const std::string& line : Writes()) EXPECT_EQ(line.find("core.w 0x33C"), std::string::npos);
  EXPECT_EQ(Writes().back(), "sleep 400ms");
}

// The tuning path holds the device mutex, the video decoder the A/V core's lock.
TEST_F(DifDemodulatorTest, SequencesUnderTheCallersLocks) {
  // Both locks are held across all four calls. The test only completes if none of these sequences
  // takes either lock again itself.
  std::lock_guard device(device_mutex_);
  std::lock_guard core_lock(*registers_);
  dif_->SetStandard(kSecamL);
  dif_->SetIfFrequency(5'380'000, 1, kTv);
  dif_->RestartAfterTuning();
  dif_->SetStandard(kNone);
}

}  // namespace
}  // namespace tvb
