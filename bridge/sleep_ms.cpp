// The millisecond sleep over the platform clock.
#include "bridge/sleep_ms.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/irql.h"

namespace tvb {

void SleepMs(std::uint32_t ms) {
  if (CurrentIrql() != Irql::kPassive) return;
  Clock::Delay(Timeout::RelativeMs(ms));
}

}  // namespace tvb
