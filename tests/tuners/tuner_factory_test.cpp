// The tuner's kind probe, the demodulator reset lines chosen with the tuner, and the class the
// factory makes for each kind.
#include "tuners/tuner_factory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/tuners/tuner_rig.h"
#include "tuners/first_generation_tuner.h"
#include "tuners/shadow_register_tuner.h"
#include "tuners/tuner_kind.h"
#include "tuners/variant_b_tuner.h"
#include "tuners/variant_c_tuner.h"
#include "tuners/variant_d_tuner.h"

namespace tvb::testing {
namespace {

namespace kind = tuner_kind;

// Builds the trace line the bridge records for one identification read from the chip at port 2,
// address 0x60: the sub-address is the register followed by the stub's 0xFB read-back marker, and
// one byte comes back. For example, IdRead(0x17, 0x09) gives "sub=[17 FB] len=1 -> [09]", with
// both numbers as two upper-case hex digits.
std::string IdRead(int reg, int answer) {
  char text[64];
  std::snprintf(text, sizeof text, "i2c.r port=2 addr=0x60 sub=[%02X FB] len=1 -> [%02X]", reg,
                answer);
  return text;
}

// One probe case. board_kind goes to ProbeTunerKind as the profile's kind. register17 and
// register16 are the answers the stub gives for those registers. kind is the expected result, and
// reads is the exact I2C trace expected.
struct ProbeCase {
  std::string name;
  std::uint32_t board_kind;
  std::uint8_t register17;
  std::uint8_t register16;
  std::uint32_t kind;
  Lines reads;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ProbeCase& c, std::ostream* out) {
  *out << c.name;
}

class ProbeTest : public TunerRig, public ::testing::WithParamInterface<ProbeCase> {};

// The cases show the order. Register 0x17 is read first, and a low nibble of 9 settles variant D
// with no second read. Otherwise 0x16 is read, and a low nibble of 8 gives variant B on a
// first-generation board but variant C on a variant C board. High nibbles do not count: 0x90 and
// 0x80 match nothing.
TEST_P(ProbeTest, IdentificationRegistersChooseTheKind) {
  const ProbeCase& c = GetParam();
  chip_->SetAnswer(0x17, c.register17);
  chip_->SetAnswer(0x16, c.register16);
  // The answers must be set before probing, because the stub answers each read from its register
  // table.
  EXPECT_EQ(ProbeTunerKind(c.board_kind, *tuner_device_), c.kind);
  EXPECT_EQ(I2c(), c.reads);
}

// The last two cases show that shadow-register and no-tuner boards are not probed: the trace stays
// empty and the board's kind comes back.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProbeTest,
    ::testing::Values(
        ProbeCase{"Kind2Register17Nibble9",
                  kind::kFirstGeneration,
                  0x09,
                  0x08,
                  kind::kVariantD,
                  {IdRead(0x17, 0x09)}},
        ProbeCase{"Kind4Register17Nibble9",
                  kind::kVariantC,
                  0xF9,
                  0x00,
                  kind::kVariantD,
                  {IdRead(0x17, 0xF9)}},
        ProbeCase{"Kind2Register16Nibble8",
                  kind::kFirstGeneration,
                  0x00,
                  0x18,
                  kind::kVariantB,
                  {IdRead(0x17, 0x00), IdRead(0x16, 0x18)}},
        ProbeCase{"Kind4Register16Nibble8",
                  kind::kVariantC,
                  0x00,
                  0x08,
                  kind::kVariantC,
                  {IdRead(0x17, 0x00), IdRead(0x16, 0x08)}},
        ProbeCase{"Kind2NoMatch",
                  kind::kFirstGeneration,
                  0x90,
                  0x80,
                  kind::kFirstGeneration,
                  {IdRead(0x17, 0x90), IdRead(0x16, 0x80)}},
        ProbeCase{"Kind4NoMatch",
                  kind::kVariantC,
                  0x08,
                  0x09,
                  kind::kVariantC,
                  {IdRead(0x17, 0x08), IdRead(0x16, 0x09)}},
        ProbeCase{"Kind5NotProbed", kind::kShadowRegister, 0x09, 0x08, kind::kShadowRegister, {}},
        ProbeCase{"Kind1NotProbed", kind::kNone, 0x09, 0x08, kind::kNone, {}}),
    [](const ::testing::TestParamInfo<ProbeCase>& param) { return param.param.name; });

// Fixture for checking what the factory makes and the references it holds.
class TunerFactoryTest : public TunerRig {
 protected:
  // The references the port holds, read by taking one and giving it back.
  std::uint32_t PortReferences() {
    // AddRef's return includes the reference just taken. That offset is the same at every call, so
    // only differences between two readings mean anything.
    const std::uint32_t count = tuner_device_->AddRef();
    tuner_device_->Release();
    return count;
  }
};

// A chip that does not answer is the board profile's kind.
TEST_F(TunerFactoryTest, SilentChipKeepsTheBoardsKind) {
  // With the stub detached, the identification reads get no answer, and the probe must fall back
  // to the board kind it was given.
  bridge_.i2c(2).Detach(0x60);
  EXPECT_EQ(ProbeTunerKind(kind::kFirstGeneration, *tuner_device_), kind::kFirstGeneration);
  EXPECT_EQ(ProbeTunerKind(kind::kVariantC, *tuner_device_), kind::kVariantC);
}

struct ResetPinCase {
  std::string name;
  std::uint32_t kind;
  std::uint32_t front_end_type;
  std::uint32_t dual_demod_mode;
  std::uint32_t pin_a;
  std::uint32_t pin_b;
};

void PrintTo(const ResetPinCase& c, std::ostream* out) {
  *out << c.name;
}

class ResetPinTest : public TunerRig, public ::testing::WithParamInterface<ResetPinCase> {};

// 99 marks a line the combination leaves alone.
TEST_P(ResetPinTest, KindAndFrontEndsChooseTheLines) {
  const ResetPinCase& c = GetParam();
  // Only the digital front-end type and the dual-demodulator mode are varied; the kind comes from
  // the case.
  board_.DigitalFrontEndType = c.front_end_type;
  board_.DualDemodMode = c.dual_demod_mode;
  // Both lines are preset to 99, so a line the combination leaves alone still reads 99 afterwards.
  wiring_.DemodResetPinA = 99;
  wiring_.DemodResetPinB = 99;
  AssignDemodResetPins(c.kind, board_, wiring_);
  EXPECT_EQ(wiring_.DemodResetPinA, c.pin_a);
  EXPECT_EQ(wiring_.DemodResetPinB, c.pin_b);
}

// From the cases: the first generation sets both lines to 25 whatever the front end. Front-end
// types 1 and 4 set line A to 25, and types 2, 3 and 5 set line B to 25. Type 6 sets A to 25 for
// the shadow-register kind and to 23 for variant D. Dual mode 2 then sets B to 23, replacing its
// 25. Type 0, no tuner and kind 7 change nothing.
INSTANTIATE_TEST_SUITE_P(
    Boards, ResetPinTest,
    ::testing::Values(ResetPinCase{"Kind2BothLines", kind::kFirstGeneration, 0, 0, 25, 25},
                      ResetPinCase{"Kind2IgnoresDual", kind::kFirstGeneration, 6, 2, 25, 25},
                      ResetPinCase{"Kind3Type1", kind::kVariantB, 1, 0, 25, 99},
                      ResetPinCase{"Kind4Type4", kind::kVariantC, 4, 0, 25, 99},
                      ResetPinCase{"Kind3Type2", kind::kVariantB, 2, 0, 99, 25},
                      ResetPinCase{"Kind6Type3", kind::kVariantD, 3, 0, 99, 25},
                      ResetPinCase{"Kind5Type5", kind::kShadowRegister, 5, 0, 99, 25},
                      ResetPinCase{"Kind5Type6", kind::kShadowRegister, 6, 0, 25, 99},
                      ResetPinCase{"Kind6Type6", kind::kVariantD, 6, 0, 23, 99},
                      ResetPinCase{"Kind3Type6", kind::kVariantB, 6, 0, 99, 99},
                      ResetPinCase{"Kind4Type6", kind::kVariantC, 6, 0, 99, 99},
                      ResetPinCase{"Kind4Type6Dual", kind::kVariantC, 6, 2, 99, 23},
                      ResetPinCase{"Kind6Type1Dual", kind::kVariantD, 1, 2, 25, 23},
                      ResetPinCase{"Kind3Type2Dual", kind::kVariantB, 2, 2, 99, 23},
                      ResetPinCase{"Kind3Type0", kind::kVariantB, 0, 0, 99, 99},
                      ResetPinCase{"Kind1NoTuner", kind::kNone, 1, 2, 99, 99},
                      ResetPinCase{"Kind7Unknown", 7, 1, 2, 99, 99}),
    [](const ::testing::TestParamInfo<ResetPinCase>& param) { return param.param.name; });

// Each of the four pair-table kinds gets its own class, starts in mode 1 and sends nothing on the
// bus.
TEST_F(TunerFactoryTest, EachPairTableKindHasItsClass) {
  const Pool::Ptr<TunerDriver> first = CreateTuner(kind::kFirstGeneration, Parts());
  const Pool::Ptr<TunerDriver> b = CreateTuner(kind::kVariantB, Parts());
  const Pool::Ptr<TunerDriver> c = CreateTuner(kind::kVariantC, Parts());
  const Pool::Ptr<TunerDriver> d = CreateTuner(kind::kVariantD, Parts());
  EXPECT_NE(dynamic_cast<FirstGenerationTuner*>(first.get()), nullptr);
  EXPECT_NE(dynamic_cast<VariantBTuner*>(b.get()), nullptr);
  EXPECT_NE(dynamic_cast<VariantCTuner*>(c.get()), nullptr);
  EXPECT_NE(dynamic_cast<VariantDTuner*>(d.get()), nullptr);
  for (const auto* tuner : {first.get(), b.get(), c.get(), d.get()}) {
    EXPECT_EQ(tuner->Mode(), 1u);
  }
  // Creation sends nothing to the chip.
  EXPECT_TRUE(I2c().empty());
}

// The shadow-register tuner starts its image with the chip's identity registers 0 and 1.
TEST_F(TunerFactoryTest, ShadowRegisterKindReadsItsIdentity) {
  const Pool::Ptr<TunerDriver> tuner = CreateTuner(kind::kShadowRegister, Parts());
  ASSERT_NE(dynamic_cast<ShadowRegisterTuner*>(tuner.get()), nullptr);
  EXPECT_EQ(tuner->Mode(), 1u);
  // Both reads return 0 because the stub's answer table starts zeroed and this test sets no
  // answers.
  EXPECT_EQ(I2c(), (Lines{"i2c.r port=2 addr=0x60 sub=[00] len=1 -> [00]",
                          "i2c.r port=2 addr=0x60 sub=[01] len=1 -> [00]"}));
}

// Kinds 0, none and 7 yield no tuner. The shadow-register and variant D kinds with front-end type
// 6 set reset line A during creation, to 25 and 23 as in the reset-line table.
TEST_F(TunerFactoryTest, OtherKindsLeaveTheSlotEmptyButSetTheLines) {
  board_.DigitalFrontEndType = 6;
  wiring_.DemodResetPinA = 99;
  for (const std::uint32_t other : {0u, kind::kNone, 7u}) {
    EXPECT_EQ(CreateTuner(other, Parts()), nullptr) << other;
  }
  EXPECT_NE(CreateTuner(kind::kShadowRegister, Parts()), nullptr);
  EXPECT_EQ(wiring_.DemodResetPinA, 25u);
  board_.DigitalFrontEndType = 6;
  EXPECT_NE(CreateTuner(kind::kVariantD, Parts()), nullptr);
  EXPECT_EQ(wiring_.DemodResetPinA, 23u);
}

TEST_F(TunerFactoryTest, FailedAllocationLeavesTheSlotEmpty) {
  // Fault state is cleared before and after, so the failure planned here hits only this creation
  // and does not reach other tests.
  Pool::ResetFaults();
  // Fails the first pool allocation, which is the tuner object itself here; the factory must then
  // return null.
  Pool::FailNth(1);
  EXPECT_EQ(CreateTuner(kind::kFirstGeneration, Parts()), nullptr);
  Pool::ResetFaults();
}

// The tuner holds one reference on its I2C device from creation to destruction.
TEST_F(TunerFactoryTest, TunerHoldsOneI2cReference) {
  const std::uint32_t before = PortReferences();
  // Creation takes one reference on the port, and releasing the pointer gives it back, so the
  // count returns to its earlier value.
  Pool::Ptr<TunerDriver> tuner = CreateTuner(kind::kVariantB, Parts());
  EXPECT_EQ(PortReferences(), before + 1);
  tuner.reset();
  EXPECT_EQ(PortReferences(), before);
}

}  // namespace
}  // namespace tvb::testing
