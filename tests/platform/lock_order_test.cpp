// The lock-order checker: the documented chain and orders seen at run time.
#include "platform/kernel/lock_order.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/kernel/diagnostics.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/spin_lock.h"

namespace tvb {
namespace {

// The checker is compiled only into builds with the test checks (TVB_CHECKS).
class LockOrderTest : public ::testing::Test {
 protected:
  // Without the checks, Diagnostics would record no violations, and the tests that expect one
  // would fail. Skipping reports those tests as not run instead.
  void SetUp() override {
    if (!kChecksEnabled) GTEST_SKIP() << "lock-order checks are compiled out (TVB_CHECKS off)";
  }
};

TEST_F(LockOrderTest, DocumentedOrderIsClean) {
  // Locks are taken here in declaration order. The recursive transport lock is taken twice, which
  // shows that re-entering a lock on the same thread raises no order report.
  Mutex power(LockClass::kPowerMutex);
  Mutex device(LockClass::kDeviceMutex);
  Mutex i2c(LockClass::kI2cLock);
  Mutex channel(LockClass::kControlChannel);
  RecursiveMutex transport(LockClass::kTransportLock);
  {
    std::lock_guard p(power);
    std::lock_guard d(device);
    std::lock_guard a(i2c);
    std::lock_guard b(channel);
    std::lock_guard c(transport);
    std::lock_guard again(transport);
  }
  EXPECT_TRUE(Diagnostics::Take().empty());
}

TEST_F(LockOrderTest, WrongOrderNamesBothClasses) {
  Mutex i2c(LockClass::kI2cLock);
  Mutex gpio(LockClass::kGpioPins);
  {
    std::lock_guard a(i2c);
    // This nesting records i2c before gpio as an order that has been seen. Reversing it below
    // produces exactly one violation.
    std::lock_guard b(gpio);  // right order, remembered
  }
  EXPECT_TRUE(Diagnostics::Take().empty());
  {
    std::lock_guard b(gpio);
    std::lock_guard a(i2c);
  }
  const auto violations = Diagnostics::Take();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].kind, ViolationKind::kLockOrder);
  // The message uses the checker's own class names, so kGpioPins appears as GpioPinsMutex.
  EXPECT_NE(violations[0].text.find("I2cLock must be taken before GpioPinsMutex"),
            std::string::npos)
      << violations[0].text;
  // Both stacks: this thread's and the one where the right order was seen.
  EXPECT_NE(violations[0].text.find("[GpioPinsMutex -> I2cLock]"), std::string::npos);
  EXPECT_NE(violations[0].text.find("[I2cLock -> GpioPinsMutex]"), std::string::npos);
}

TEST_F(LockOrderTest, UnrankedLocksInBothOrdersAreReported) {
  Mutex first_sink(LockClass::kSinkLock);
  Mutex other(LockClass::kOther);
  {
    // These two classes are not on the documented chain. The first nesting only records an order,
    // and the reversed nesting below is reported once as seeing both orders.
    std::lock_guard a(first_sink);
    std::lock_guard b(other);
  }
  {
    std::lock_guard b(other);
    std::lock_guard a(first_sink);
  }
  const auto violations = Diagnostics::Take();
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_NE(violations[0].text.find("both orders"), std::string::npos);
}

TEST_F(LockOrderTest, MutexUnderSpinLockIsReported) {
  SpinLock spin;
  Mutex sink(LockClass::kSinkLock);
  {
    // Holding a spin lock while taking a mutex must produce a lock-order violation. Violations of
    // other kinds may be reported too, so the loop only checks that at least one has kind
    // kLockOrder.
    std::lock_guard a(spin);
    std::lock_guard b(sink);
  }
  bool order_reported = false;
  for (const Violation& violation : Diagnostics::Take()) {
    order_reported |= violation.kind == ViolationKind::kLockOrder;
  }
  EXPECT_TRUE(order_reported);
}

}  // namespace
}  // namespace tvb
