// A graph's reference clock (IKsReferenceClock) as a pin sees it: stream time from the platform
// clock, so that time stamps follow virtual time in tests and the host clock on hardware.
#pragma once

#include <cstdint>

namespace tvb::ks {

class ReferenceClock {
 public:
  // The clock reads `offset` + the platform clock's time (100-ns units).
  explicit ReferenceClock(std::int64_t offset = 0) : offset_(offset) {}

  std::int64_t GetTime() const;
  // The clock's time together with the system time it corresponds to.
  std::int64_t GetCorrelatedTime(std::int64_t* system_time) const;

 private:
  std::int64_t offset_;
};

}  // namespace tvb::ks
