// The demodulator factory: the class of each digital front-end type, the receivers of a
// board, the I2C reference each object holds, and a failed allocation.
#include "demod/demod_factory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "demod/drxj_demodulator.h"
#include "demod/drxk_demodulator.h"
#include "demod/word_register_demodulator.h"
#include "platform/kernel/pool.h"
#include "tests/demod/demod_rig.h"

namespace tvb::testing {
namespace {

class DemodFactoryTest : public DemodRig {};

TEST_F(DemodFactoryTest, MakesTheClassOfEachFrontEndType) {
  struct Case {
    std::uint32_t type;
    bool word_register;
  };
  // Types without a class in the library make nothing, as type 0 and unknown types do.
  constexpr Case kCases[] = {{0, false}, {1, true},  {2, false},  {3, false},
                             {6, false}, {7, false}, {255, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    Pool::Ptr<DemodDriver> demod = CreateDemodulator(c.type, Parts(demod_device_));
    EXPECT_EQ(dynamic_cast<WordRegisterDemodulator*>(demod.get()) != nullptr, c.word_register);
    EXPECT_EQ(demod != nullptr, DemodulatorClassExists(c.type));
    if (demod) {
      EXPECT_EQ(demod->Option(), 1u);
      EXPECT_EQ(dynamic_cast<WordRegisterDemodulator&>(*demod).Modulation(), 0u);
    }
  }
}

// Types 4 and 5 carry the DRX chips, driven through their libraries.
TEST_F(DemodFactoryTest, MakesTheDrxClasses) {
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
  constexpr Case kCases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true},
                             {1, 1, true, true},   {5, 0, true, false}, {7, 0, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.digital_front_end << "/" << c.dual_demod_mode);
    board_.DigitalFrontEndType = c.digital_front_end;
    board_.DualDemodMode = c.dual_demod_mode;
    const Demodulators made = CreateDemodulators(Parts(demod_device_));
    EXPECT_EQ(made.Primary != nullptr, c.primary);
    EXPECT_EQ(made.Second != nullptr, c.second);
    if (made.Primary && made.Second) {
      EXPECT_NE(made.Primary.get(), made.Second.get());
    }
  }
}

// Each object holds a reference on the I2C device; a failed allocation makes nothing and
// takes none.
TEST_F(DemodFactoryTest, ObjectsHoldAnI2cReferenceAndAllocationFailureMakesNothing) {
  const std::uint32_t base = demod_device_->AddRef();
  demod_device_->Release();
  {
    Pool::Ptr<DemodDriver> first = CreateDemodulator(1, Parts(demod_device_));
    Pool::Ptr<DemodDriver> second = CreateDemodulator(1, Parts(demod_device_));
    EXPECT_EQ(demod_device_->AddRef(), base + 2);
    demod_device_->Release();
  }
  Pool::ResetFaults();
  Pool::FailNth(1);
  EXPECT_EQ(CreateDemodulator(1, Parts(demod_device_)), nullptr);
  Pool::ResetFaults();
  EXPECT_EQ(demod_device_->AddRef(), base);
  demod_device_->Release();
  EXPECT_NE(CreateDemodulator(1, Parts(nullptr)), nullptr);
}

}  // namespace
}  // namespace tvb::testing
