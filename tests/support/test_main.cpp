// Test main: every test runs in virtual time with the virtual board's firmware files, and a
// test that leaves a check violation (lock order, blocking above passive level) behind fails
// even if it asserted nothing.
#include <gtest/gtest.h>

#include <cstdlib>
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
  // The firmware files of the virtual board, as the build writes them.
  ::setenv("TVB_FIRMWARE_DIR", TVB_VIRTUAL_FIRMWARE_DIR, /*overwrite=*/0);
  testing::UnitTest::GetInstance()->listeners().Append(new ViolationListener);
  return RUN_ALL_TESTS();
}
