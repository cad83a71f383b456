// Test main: every test runs in virtual time, and a test that leaves a check violation
// (lock order, blocking above passive level) behind fails even if it asserted nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/lock_order.h"

namespace {

class ViolationListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    tvb::Clock::SetMode(tvb::Clock::Mode::kVirtual);
    tvb::LockOrder::Reset();
    tvb::Diagnostics::Take();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    for (const tvb::Violation& violation : tvb::Diagnostics::Take()) {
      ADD_FAILURE() << "unclaimed check violation (" << tvb::ViolationKindName(violation.kind)
                    << "): " << violation.text;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tvb::Clock::SetMode(tvb::Clock::Mode::kVirtual);
  testing::UnitTest::GetInstance()->listeners().Append(new ViolationListener);
  return RUN_ALL_TESTS();
}
