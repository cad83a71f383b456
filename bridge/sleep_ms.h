// The millisecond sleep of every programming sequence; it does not wait above passive level.
#pragma once

#include <cstdint>

namespace tvb {

// Waits `ms` milliseconds (relative, non-alertable). A caller at raised interrupt request
// level may not block: the call then returns at once.
void SleepMs(std::uint32_t ms);

}  // namespace tvb
