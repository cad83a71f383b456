// Reference clock readings.
#include "platform/ks/reference_clock.h"

#include "platform/kernel/clock.h"

namespace tvb::ks {

// For example, an offset of 100 and a platform time of 5000 read as 5100.
std::int64_t ReferenceClock::GetTime() const {
  return offset_ + Clock::Now();
}

std::int64_t ReferenceClock::GetCorrelatedTime(std::int64_t* system_time) const {
  // The platform clock is read once, so both values describe the same instant.
  const std::int64_t now = Clock::Now();
  if (system_time != nullptr) *system_time = now;
  return offset_ + now;
}

}  // namespace tvb::ks
