// The analog front end's sequences as register accesses on the virtual bridge.
#include "decoders/analog_front_end.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>

#include "tests/decoders/front_end_rig.h"

namespace tvb {
namespace {

using testing::AfeWrite;
using testing::Concat;
using testing::Lines;

// A PLL start with a lock found at the first check.
Lines PllStart(std::uint8_t low, std::uint8_t control) {
  // Expected trace of one PLL start: the low byte goes to 0x01 and the control byte (0x40 | high
  // bits) to 0x00. Then come writes to 0x05 and 0x08, a single lock read, a reset pulse on 0x02
  // around a 5 ms sleep, and the final 0x52 to 0x0A.
  return {AfeWrite(0x01, low),  AfeWrite(0x00, control), AfeWrite(0x05, 0x0F),
          AfeWrite(0x08, 0x18), "afe.r 0x08 -> 0x18",    AfeWrite(0x02, 0x40),
          "sleep 5ms",          AfeWrite(0x02, 0x00),    AfeWrite(0x0A, 0x52)};
}

// A lock check that succeeds at once. The PowerModes sequences other than power down begin with
// it.
const Lines kLockCheck = {AfeWrite(0x08, 0x18), "afe.r 0x08 -> 0x18"};

// Poke sets register values directly. Tests clear the trace after poking so that only the
// sequence's own accesses are compared.
class AnalogFrontEndTest : public testing::FrontEndRig {
 protected:
  // The PLL as the device start leaves it: enabled and locked.
  void EnablePll() { afe().Poke(0x00, 0x42); }
};

// Construction must only store the start values, with no bridge access at all.
TEST_F(AnalogFrontEndTest, CreatedWithTheStartValues) {
  EXPECT_EQ(front_end_->PllValue(), 0x23Cu);
  EXPECT_EQ(front_end_->InputType(), 2u);
  EXPECT_EQ(front_end_->Mode(), 1u);
  EXPECT_TRUE(bridge_.trace().Lines().empty()) << bridge_.trace().Text();
}

// SetPll programs the value it is given but does not replace PllValue. 0x125 reaches the divider
// while the stored 0x23C stays.
TEST_F(AnalogFrontEndTest, SetPllProgramsChecksResetsAndStarts) {
  EXPECT_EQ(front_end_->SetPll(0x23C), STATUS_SUCCESS);
  EXPECT_EQ(Accesses(), PllStart(0x3C, 0x42));
  EXPECT_EQ(pll_.Divider(), 0x23Cu);
  EXPECT_TRUE(pll_.Locked());
  // The value is the caller's; the stored one stays.
  EXPECT_EQ(front_end_->SetPll(0x125), STATUS_SUCCESS);
  EXPECT_EQ(pll_.Divider(), 0x125u);
  EXPECT_EQ(front_end_->PllValue(), 0x23Cu);
}

// Two failed checks and one success make three lock writes: each check is a write to 0x08 followed
// by a read.
TEST_F(AnalogFrontEndTest, SetPllChecksAgainUntilLocked) {
  pll_.HoldUnlocked(2);
  EXPECT_EQ(front_end_->SetPll(0x23C), STATUS_SUCCESS);
  EXPECT_EQ(Count(AfeWrite(0x08, 0x18)), 3u);
  EXPECT_EQ(Count("afe.r 0x08 -> 0x00"), 2u);
  EXPECT_EQ(Count("afe.r 0x08 -> 0x18"), 1u);
}

// 3 programming writes, 52 write/read pairs and the 4-step reset tail make 111 accesses. After 52
// failed checks the start still goes on and returns success.
TEST_F(AnalogFrontEndTest, PllThatNeverLocksGoesOnAfter52Attempts) {
  pll_.HoldUnlocked();
  EXPECT_EQ(front_end_->SetPll(0x23C), STATUS_SUCCESS);
  const Lines accesses = Accesses();
  ASSERT_EQ(accesses.size(), 3 + 2 * 52 + 4u) << bridge_.trace().Text();
  for (std::size_t attempt = 0; attempt < 52; ++attempt) {
    EXPECT_EQ(accesses[3 + 2 * attempt], AfeWrite(0x08, 0x18));
    EXPECT_EQ(accesses[4 + 2 * attempt], "afe.r 0x08 -> 0x00");
  }
  const Lines tail(accesses.end() - 4, accesses.end());
  EXPECT_EQ(tail,
            (Lines{AfeWrite(0x02, 0x40), "sleep 5ms", AfeWrite(0x02, 0x00), AfeWrite(0x0A, 0x52)}));
}

// A failed lock check or a failed reset write ends SetPll with STATUS_UNSUCCESSFUL before the 0x0A
// write. skip 1 lets the first 0x02 write through so the release can fail. A failed write does not
// count in the trace, which is why the pulse case counts 0.
TEST_F(AnalogFrontEndTest, SetPllEndsAtAFailedCheckOrReset) {
  struct Case {
    const char* name;
    bool read;
    std::uint16_t address;
    int skip;
    std::size_t reset_writes;  // writes of 0x02 carried out
  };
  const Case cases[] = {
      {"lock write", false, 0x08, 0, 0},
      {"lock read", true, 0x08, 0, 0},
      {"reset pulse", false, 0x02, 0, 0},
      {"reset release", false, 0x02, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the injected faults and the trace are reset for each case.
    bridge_.faults().Clear();
    bridge_.trace().Clear();
    FailAccess(c.read, c.address, c.skip);
    EXPECT_EQ(front_end_->SetPll(0x23C), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Count(AfeWrite(0x02, 0x40)), c.reset_writes);
    EXPECT_EQ(Count(AfeWrite(0x0A, 0x52)), 0u);
  }
}

// Unlike the lock check and the reset, failures on 0x01 and 0x05 do not stop the start. The 0x0A
// write still happens and success is returned.
TEST_F(AnalogFrontEndTest, SetPllIgnoresFailedProgrammingWrites) {
  FailAccess(false, 0x01);
  FailAccess(false, 0x05);
  EXPECT_EQ(front_end_->SetPll(0x23C), STATUS_SUCCESS);
  EXPECT_EQ(Count(AfeWrite(0x0A, 0x52)), 1u);
}

// The first call only checks the status. The second call starts from poked values to show the
// masked read-modify-write: 0xFF becomes 0x07 and 0x0D becomes 0x05, because only bits 2..0 are
// kept.
TEST_F(AnalogFrontEndTest, InitChannels) {
  EXPECT_EQ(front_end_->InitChannels(), STATUS_SUCCESS);
  const Lines expected = {
      AfeWrite(0x23, 0),    AfeWrite(0x43, 0),    AfeWrite(0x63, 0),    AfeWrite(0x0B, 2),
      AfeWrite(0x27, 0x17), AfeWrite(0x47, 0x17), AfeWrite(0x67, 0x17), AfeWrite(0x22, 0x10),
      AfeWrite(0x42, 0x10), AfeWrite(0x62, 0x10), "sleep 5ms",          AfeWrite(0x27, 0x07),
      AfeWrite(0x47, 0x07), AfeWrite(0x67, 0x07), AfeWrite(0x29, 0xF0), AfeWrite(0x49, 0xF0),
      AfeWrite(0x69, 0xF0), "afe.r 0x2A -> 0xFF", AfeWrite(0x2A, 0x07), "afe.r 0x4A -> 0x0D",
      AfeWrite(0x4A, 0x05), "afe.r 0x6A -> 0x00", AfeWrite(0x6A, 0x00), AfeWrite(0x26, 3),
      AfeWrite(0x46, 3),    AfeWrite(0x66, 3),
  };
  afe().Poke(0x2A, 0xFF);
  afe().Poke(0x4A, 0x0D);
  bridge_.trace().Clear();
  EXPECT_EQ(front_end_->InitChannels(), STATUS_SUCCESS);
  EXPECT_EQ(Accesses(), expected);
}

// The three channel writes before 0x0B go out, and nothing after the failing write does, including
// the sleep.
TEST_F(AnalogFrontEndTest, InitChannelsStopsAtTheFirstFailure) {
  FailAccess(false, 0x0B);
  EXPECT_EQ(front_end_->InitChannels(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Count(AfeWrite(0x63, 0)), 1u);
  EXPECT_EQ(Count(AfeWrite(0x27, 0x17)), 0u);
  EXPECT_EQ(Count("sleep 5ms"), 0u);
}

// Input type 1 reads channel registers 0x68/0x69; every other type reads 0x28/0x29. Select field 0
// or 1 with range 0 gives 0x210, select 2 with range 1 or 2 gives 0x225, and anything else keeps
// the old value. For example, 0xFD has select bits (0xFD >> 1) & 3 = 2 and 0xF2 has range bits 2,
// giving 0x225.
TEST_F(AnalogFrontEndTest, SelectInputTypeChoosesThePllFromTheChannelSetUp) {
  struct Case {
    std::uint32_t input_type;
    std::uint8_t select;  // channel register 8 (bits 2..1 count)
    std::uint8_t range;   // channel register 9 (bits 1..0 count)
    std::uint32_t pll;
  };
  // The PLL value before each case is 0x1FF, so that a kept value shows.
  const Case cases[] = {
      {1, 0x00, 0x00, 0x210}, {1, 0x02, 0x00, 0x210}, {1, 0x04, 0x01, 0x225},
      {1, 0x04, 0x02, 0x225}, {1, 0x02, 0x01, 0x1FF}, {1, 0x06, 0x03, 0x1FF},
      {1, 0x04, 0x00, 0x1FF}, {1, 0xF9, 0xFC, 0x210}, {1, 0xFD, 0xF2, 0x225},
      {2, 0x02, 0x00, 0x210}, {2, 0x04, 0x02, 0x225}, {0, 0x06, 0x01, 0x1FF},
      {7, 0x00, 0x00, 0x210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "type " << c.input_type << " select " << +c.select << " range " << +c.range);
    // Replaces the front end with one whose stored PLL value is 0x1FF.
    front_end_.emplace(port(0), board_, 0x1FF);
    const std::uint16_t base = c.input_type == 1 ? 0x60 : 0x20;
    const std::uint16_t other = c.input_type == 1 ? 0x20 : 0x60;
    afe().Poke(base + 8, c.select);
    afe().Poke(base + 9, c.range);
    // The unread channel gets complemented values, so reading the wrong channel would change the
    // result.
    afe().Poke(other + 8, static_cast<std::uint8_t>(~c.select));
    afe().Poke(other + 9, static_cast<std::uint8_t>(~c.range));
    bridge_.trace().Clear();
    EXPECT_EQ(front_end_->SelectInputType(c.input_type), STATUS_SUCCESS);
    EXPECT_EQ(front_end_->InputType(), c.input_type);
    EXPECT_EQ(front_end_->PllValue(), c.pll);
    char select_read[32];
    char range_read[32];
    std::snprintf(select_read, sizeof select_read, "afe.r 0x%02X -> 0x%02X", base + 8, c.select);
    std::snprintf(range_read, sizeof range_read, "afe.r 0x%02X -> 0x%02X", base + 9, c.range);
    // After the two reads the PLL is always restarted with the chosen or kept value. For example,
    // 0x225 is programmed as low 0x25 and control 0x42.
    EXPECT_EQ(Accesses(), Concat({{select_read, range_read},
                                  PllStart(static_cast<std::uint8_t>(c.pll & 0xFF),
                                           static_cast<std::uint8_t>(0x40 | c.pll >> 8))}));
  }
}

// A failed range read keeps both the stored value and the divider at 0x23C, and SelectInputType
// still succeeds.
TEST_F(AnalogFrontEndTest, SelectInputTypeKeepsThePllWhenTheChannelCannotBeRead) {
  afe().Poke(0x28, 0x00);
  afe().Poke(0x29, 0x00);
  FailAccess(true, 0x29);
  EXPECT_EQ(front_end_->SelectInputType(2), STATUS_SUCCESS);
  EXPECT_EQ(front_end_->PllValue(), 0x23Cu);
  EXPECT_EQ(pll_.Divider(), 0x23Cu);
}

// Registers 0x40 to 0x6F are zeroed before each case, so each read-modify-write shows only the
// bits it sets. Writes omits the reads.
TEST_F(AnalogFrontEndTest, ModeSequences) {
  struct Case {
    std::uint32_t mode;
    Lines writes;
  };
  // From registers that are all 0: every field shows its value in place.
  const Case cases[] = {
      {0,
       {AfeWrite(0x61, 0x01), AfeWrite(0x61, 0x00), AfeWrite(0x69, 0x00), AfeWrite(0x68, 0x02),
        AfeWrite(0x67, 0x04), AfeWrite(0x66, 0x03), AfeWrite(0x65, 0x04), AfeWrite(0x64, 0x06),
        AfeWrite(0x64, 0x46), AfeWrite(0x63, 0x20)}},
      {1, {AfeWrite(0x43, 0x00)}},
      {2,
       {AfeWrite(0x61, 0x01), AfeWrite(0x61, 0x00), AfeWrite(0x69, 0x01), AfeWrite(0x68, 0x04),
        AfeWrite(0x67, 0x00), AfeWrite(0x67, 0x03), AfeWrite(0x66, 0x07), AfeWrite(0x65, 0x02),
        AfeWrite(0x65, 0x02), AfeWrite(0x64, 0x03), AfeWrite(0x64, 0x33), AfeWrite(0x63, 0x20)}},
      {3,
       {AfeWrite(0x61, 0x01), AfeWrite(0x61, 0x00), AfeWrite(0x69, 0x02), AfeWrite(0x68, 0x04),
        AfeWrite(0x67, 0x00), AfeWrite(0x67, 0x02), AfeWrite(0x66, 0x07), AfeWrite(0x65, 0x02),
        AfeWrite(0x65, 0x02), AfeWrite(0x64, 0x02), AfeWrite(0x64, 0x22), AfeWrite(0x63, 0x20)}},
      {4,
       {AfeWrite(0x61, 0x01), AfeWrite(0x61, 0x00), AfeWrite(0x69, 0x03), AfeWrite(0x68, 0x06),
        AfeWrite(0x67, 0x00), AfeWrite(0x67, 0x01), AfeWrite(0x66, 0x07), AfeWrite(0x65, 0x00),
        AfeWrite(0x65, 0x00), AfeWrite(0x64, 0x00), AfeWrite(0x64, 0x00), AfeWrite(0x63, 0x20)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (std::uint16_t address = 0x40; address < 0x70; ++address) afe().Poke(address, 0);
    bridge_.trace().Clear();
    front_end_->SetMode(c.mode);
    EXPECT_EQ(Writes(), c.writes);
    EXPECT_EQ(front_end_->Mode(), c.mode);
  }
}

// Starting from all-ones shows which bits each step clears. Mode 1 writes 0xFF & ~0x50 = 0xAF. For
// mode 4, 0x65 starts at 0xFD so that its bit 1 stays clear.
TEST_F(AnalogFrontEndTest, ModeStepsKeepTheOtherBits) {
  struct Case {
    std::uint32_t mode;
    Lines accesses;  // those of registers 0x43 and 0x65
  };
  const Case cases[] = {
      // Mode 1 clears bits 6 and 4 of 0x43.
      {1, {"afe.r 0x43 -> 0xFF", AfeWrite(0x43, 0xAF)}},
      // Bit 0 cleared, bit 1 ORed in (already set), then bit 2 cleared.
      {2, {"afe.r 0x65 -> 0xFF", AfeWrite(0x65, 0xFE), "afe.r 0x65 -> 0xFE", AfeWrite(0x65, 0xFA)}},
      // Bit 1 unchanged: still clear.
      {4, {"afe.r 0x65 -> 0xFD", AfeWrite(0x65, 0xFC), "afe.r 0x65 -> 0xFC", AfeWrite(0x65, 0xF8)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    afe().Poke(0x43, 0xFF);
    afe().Poke(0x65, c.mode == 4 ? 0xFD : 0xFF);
    bridge_.trace().Clear();
    front_end_->SetMode(c.mode);
    Lines accesses;
    for (const std::string& line : Accesses()) {
      if (line.find(" 0x43 ") != std::string::npos || line.find(" 0x65 ") != std::string::npos) {
        accesses.push_back(line);
      }
    }
    EXPECT_EQ(accesses, c.accesses);
  }
}

// Mode 5 has no register sequence, so the call only records the mode.
TEST_F(AnalogFrontEndTest, ModeWithoutSequenceOnlyStores) {
  front_end_->SetMode(5);
  EXPECT_TRUE(Accesses().empty()) << bridge_.trace().Text();
  EXPECT_EQ(front_end_->Mode(), 5u);
}

// On tuner input type 1, a new mode picks the PLL again from channel 3's 0x68/0x69, which the mode
// sequence has just written. Mode 2's 0x04/0x01 select 0x225 and mode 0's 0x02/0x00 select 0x210.
// Repeating mode 2 starts the PLL again.
TEST_F(AnalogFrontEndTest, NewModeOnTheTunerInputChoosesThePllOnce) {
  EXPECT_EQ(front_end_->SelectInputType(1), STATUS_SUCCESS);
  bridge_.trace().Clear();
  front_end_->SetMode(2);
  // Mode 2 leaves channel 3 set up for the wide PLL value.
  EXPECT_EQ(front_end_->PllValue(), 0x225u);
  EXPECT_EQ(Count(AfeWrite(0x01, 0x25)), 1u);
  bridge_.trace().Clear();
  front_end_->SetMode(2);
  EXPECT_EQ(Count(AfeWrite(0x01, 0x25)), 0u);
  EXPECT_EQ(Count(AfeWrite(0x0A, 0x52)), 0u);
  front_end_->SetMode(0);
  EXPECT_EQ(front_end_->PllValue(), 0x210u);
  EXPECT_EQ(Count(AfeWrite(0x01, 0x10)), 1u);
}

// Input type 2 is the start value, and on it a new mode changes neither the stored PLL value nor
// the PLL itself.
TEST_F(AnalogFrontEndTest, NewModeOnABasebandInputLeavesThePll) {
  EXPECT_EQ(front_end_->InputType(), 2u);
  front_end_->SetMode(0);
  EXPECT_EQ(front_end_->Mode(), 0u);
  EXPECT_EQ(Count(AfeWrite(0x0A, 0x52)), 0u);
  EXPECT_EQ(front_end_->PllValue(), 0x23Cu);
}

// Power mode 16 powers the channels down and sets the low bits of 0x08 (0x18 becomes 0x1F). 32 and
// 48 power a channel set chosen by board type, with all-on for boards 3, 6, 7 and 12. Modes 0, 1
// and 64 access nothing.
TEST_F(AnalogFrontEndTest, PowerModes) {
  struct Case {
    std::uint16_t board_type;
    std::uint32_t power_mode;
    Lines accesses;
  };
  const Lines power_down = {AfeWrite(0x23, 0x70), AfeWrite(0x43, 0x70), AfeWrite(0x63, 0x70),
                            "afe.r 0x08 -> 0x18", AfeWrite(0x08, 0x1F)};
  const Lines all_on =
      Concat({kLockCheck, {AfeWrite(0x23, 0), AfeWrite(0x43, 0), AfeWrite(0x63, 0)}});
  const Lines tuner =
      Concat({kLockCheck, {AfeWrite(0x23, 0x40), AfeWrite(0x43, 0x40), AfeWrite(0x63, 0)}});
  const Lines baseband =
      Concat({kLockCheck, {AfeWrite(0x23, 0), AfeWrite(0x43, 0), AfeWrite(0x63, 0x40)}});
  const Case cases[] = {
      {13, 16, power_down}, {3, 16, power_down}, {13, 32, tuner},   {2, 32, tuner},
      {5, 32, tuner},       {13, 32, tuner},     {3, 32, all_on},   {6, 32, all_on},
      {12, 32, all_on},     {13, 48, baseband},  {4, 48, baseband}, {7, 48, all_on},
      {13, 0, {}},          {13, 1, {}},         {13, 64, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "board " << c.board_type << " mode " << c.power_mode);
    board_.BoardType = c.board_type;
    // The PLL is enabled and 0x08 reads 0x18, so each lock check passes at its first read.
    EnablePll();
    afe().Poke(0x08, 0x18);
    bridge_.trace().Clear();
    front_end_->SetPowerMode(c.power_mode);
    EXPECT_EQ(Accesses(), c.accesses);
  }
}

// Under a PLL that never locks, the power sequence gives up after 52 checks and still writes the
// channels.
TEST_F(AnalogFrontEndTest, PowerModeWaitsForThePllAtMost52Times) {
  board_.BoardType = 13;
  pll_.HoldUnlocked();
  front_end_->SetPowerMode(AnalogFrontEnd::kPowerAnalogTuner);
  EXPECT_EQ(Count(AfeWrite(0x08, 0x18)), 52u);
  EXPECT_EQ(Count(AfeWrite(0x23, 0x40)), 1u);
}

// When the read of 0x08 fails, the channels are still powered down, but no value is written back
// to 0x08.
TEST_F(AnalogFrontEndTest, TransportStreamModeDoesNotWriteBackAnUnreadLockRegister) {
  FailAccess(true, 0x08);
  front_end_->SetPowerMode(AnalogFrontEnd::kPowerTransportStream);
  EXPECT_EQ(Count(AfeWrite(0x63, 0x70)), 1u);
  for (const std::string& line : Writes()) EXPECT_EQ(line.find("afe.w 0x08"), std::string::npos);
}

// Tuner drivers run the front end under the device mutex, the video decoder under the A/V
// core's lock: both orders are those of the driver's lock hierarchy.
TEST_F(AnalogFrontEndTest, SequencesUnderTheCallersLocks) {
  // All four sequences run while the test holds both locks, device mutex first. The test passes
  // only if none of the sequences waits on either lock.
  std::lock_guard device(device_mutex_);
  std::lock_guard core(*registers_);
  EXPECT_EQ(front_end_->SelectInputType(1), STATUS_SUCCESS);
  front_end_->SetMode(0);
  front_end_->SetPowerMode(AnalogFrontEnd::kPowerAnalogBaseband);
  EXPECT_EQ(front_end_->InitChannels(), STATUS_SUCCESS);
}

}  // namespace
}  // namespace tvb
