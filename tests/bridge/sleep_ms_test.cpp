// The millisecond sleep: a relative wait at passive level, nothing above it.
#include "bridge/sleep_ms.h"

#include <gtest/gtest.h>

#include "platform/kernel/clock.h"
#include "platform/kernel/irql.h"
#include "sim/request_trace.h"

namespace tvb {
namespace {

TEST(SleepMs, WaitsAtPassiveLevelAndIsTraced) {
  sim::RequestTrace trace;
  const std::int64_t start = Clock::Now();
  SleepMs(5);
  // The clock moves by exactly the requested time, so 5 ms must be 5 * kTicksPerMs ticks with
  // nothing added.
  EXPECT_EQ(Clock::Now() - start, 5 * kTicksPerMs);
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"sleep 5ms"}));
}

TEST(SleepMs, ReturnsAtOnceAbovePassiveLevel) {
  sim::RequestTrace trace;
  const std::int64_t start = Clock::Now();
  {
    // Both dispatch and APC level count as above passive, so neither 50 ms sleep may move the
    // clock or leave a trace line.
    IrqlScope raised(Irql::kDispatch);
    SleepMs(50);
  }
  {
    IrqlScope raised(Irql::kApc);
    SleepMs(50);
  }
  EXPECT_EQ(Clock::Now(), start);
  EXPECT_TRUE(trace.Lines().empty()) << trace.Text();
}

}  // namespace
}  // namespace tvb
