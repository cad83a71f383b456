// The demodulator factory: the class of each digital front-end type, the receivers of a
// board, the I2C reference each object holds, and a failed allocation.
#include "demod/demod_factory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "demod/cofdm_demodulator.h"
#include "demod/drxj_demodulator.h"
#include "demod/drxk_demodulator.h"
#include "demod/fixed_if_cofdm_demodulator.h"
#include "demod/vsb_qam_demodulator.h"
#include "demod/word_register_demodulator.h"
#include "platform/kernel/pool.h"
#include "tests/demod/demod_rig.h"

namespace tvb::testing {
namespace {

// Adds nothing to DemodRig; the tests use its demod_device_, board_ and the Parts() it builds.
class DemodFactoryTest : public DemodRig {};

TEST_F(DemodFactoryTest, MakesTheClassOfEachFrontEndType) {
  // kNone stands for a null pointer from the factory.
  enum class Class { kNone, kWordRegister, kCofdm, kFixedIfCofdm, kDrxj, kDrxk, kVsbQam };
  struct Case {
    std::uint32_t type;
    Class made;
  };
  // Types without a class in the library make nothing, as type 0 and unknown types do.
  constexpr Case kCases[] = {
      {0, Class::kNone},         {1, Class::kWordRegister}, {2, Class::kCofdm},
      {3, Class::kFixedIfCofdm}, {4, Class::kDrxj},         {5, Class::kDrxk},
      {6, Class::kVsbQam},       {7, Class::kNone},         {255, Class::kNone}};
  // For example, type 4 matches only the DrxjDemodulator cast, so made ends as kDrxj; each
  // matching cast overwrites made, so a later cast in the list wins.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    Pool::Ptr<DemodDriver> demod = CreateDemodulator(c.type, Parts(demod_device_));
    Class made = Class::kNone;
    if (dynamic_cast<WordRegisterDemodulator*>(demod.get()) != nullptr) made = Class::kWordRegister;
    if (dynamic_cast<CofdmDemodulator*>(demod.get()) != nullptr) made = Class::kCofdm;
    if (dynamic_cast<FixedIfCofdmDemodulator*>(demod.get()) != nullptr) made = Class::kFixedIfCofdm;
    if (dynamic_cast<DrxjDemodulator*>(demod.get()) != nullptr) made = Class::kDrxj;
    if (dynamic_cast<DrxkDemodulator*>(demod.get()) != nullptr) made = Class::kDrxk;
    if (dynamic_cast<VsbQamDemodulator*>(demod.get()) != nullptr) made = Class::kVsbQam;
    EXPECT_EQ(made, c.made);
    // DemodulatorClassExists must agree with the factory case by case: a null pointer exactly
    // where it reports false.
    EXPECT_EQ(demod != nullptr, DemodulatorClassExists(c.type));
    if (demod) {
      // Every object the factory makes answers Option() with 1.
      EXPECT_EQ(demod->Option(), 1u);
    }
    if (made == Class::kWordRegister) {
      // A freshly made type-1 object starts at modulation 0.
      EXPECT_EQ(dynamic_cast<WordRegisterDemodulator&>(*demod).Modulation(), 0u);
    }
  }
}

// Types 4 and 5 carry the DRX chips, driven through their libraries.
TEST_F(DemodFactoryTest, MakesTheDrxClasses) {
  // Each DRX type gets its own class, and the type-5 object answers Option() with 1 like the
  // others.
  const Pool::Ptr<DemodDriver> drxj = CreateDemodulator(4, Parts(demod_device_));
  const Pool::Ptr<DemodDriver> drxk = CreateDemodulator(5, Parts(demod_device_));
  EXPECT_NE(dynamic_cast<DrxjDemodulator*>(drxj.get()), nullptr);
  EXPECT_NE(dynamic_cast<DrxkDemodulator*>(drxk.get()), nullptr);
  EXPECT_EQ(drxk->Option(), 1u);
}

// The primary receiver follows "DigitalFrontEndType", the second "DualDemodMode".
TEST_F(DemodFactoryTest, MakesOneObjectPerReceiver) {
  struct Case {
    std::uint32_t digital_front_end;
    std::uint32_t dual_demod_mode;
    bool primary;
    bool second;
  };
  // Worked cases: {0, 2} still makes a second receiver with no primary, so any nonzero
  // DualDemodMode counts; type 7 makes no primary, as in the type table above.
  constexpr Case kCases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true},
                             {1, 1, true, true},   {0, 2, false, true}, {5, 0, true, false},
                             {7, 0, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.digital_front_end << "/" << c.dual_demod_mode);
    board_.DigitalFrontEndType = c.digital_front_end;
    board_.DualDemodMode = c.dual_demod_mode;
    const Demodulators made = CreateDemodulators(Parts(demod_device_));
    EXPECT_EQ(made.Primary != nullptr, c.primary);
    EXPECT_EQ(made.Second != nullptr, c.second);
    if (made.Primary && made.Second) {
      // Both receivers must be separate objects, not one object shared.
      EXPECT_NE(made.Primary.get(), made.Second.get());
    }
  }
}

// Each object holds a reference on the I2C device; a failed allocation makes nothing and
// takes none.
TEST_F(DemodFactoryTest, ObjectsHoldAnI2cReferenceAndAllocationFailureMakesNothing) {
  // AddRef returns the count after it, so base is the resting count plus one; the Release straight
  // after undoes it.
  const std::uint32_t base = demod_device_->AddRef();
  demod_device_->Release();
  {
    Pool::Ptr<DemodDriver> first = CreateDemodulator(1, Parts(demod_device_));
    Pool::Ptr<DemodDriver> second = CreateDemodulator(1, Parts(demod_device_));
    // Two live objects raise the count by exactly two, one reference each.
    EXPECT_EQ(demod_device_->AddRef(), base + 2);
    demod_device_->Release();
  }
  Pool::ResetFaults();
  // The pool fails the next allocation, so the factory must return null.
  Pool::FailNth(1);
  EXPECT_EQ(CreateDemodulator(1, Parts(demod_device_)), nullptr);
  Pool::ResetFaults();
  // Back at base: the block's objects gave up their references when destroyed, and the failed call
  // took none.
  EXPECT_EQ(demod_device_->AddRef(), base);
  demod_device_->Release();
  // A null I2C device still yields an object.
  EXPECT_NE(CreateDemodulator(1, Parts(nullptr)), nullptr);
}

}  // namespace
}  // namespace tvb::testing
