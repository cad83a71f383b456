// Lock status, strength and quality from the demodulator cores' status words.
#include "drx/demod_status.h"

#include <algorithm>

#include "drx/drx_types.h"

namespace tvb::drx {

namespace {

constexpr std::int32_t kStrengthFloor = 20;
constexpr std::int32_t kStrengthPerDb = 2;
constexpr std::uint32_t kMarginPerPoint = 2;

}  // namespace

// The bits are tested from the never-lock bit down through the stages, so the highest stage wins.
// For example, 0x0009 (AGC and FEC) gives kLocked, and 0x8008 gives kNeverLock.
std::uint32_t LockStatusOf(std::uint16_t lock) {
  if ((lock & kLockNever) != 0) return kNeverLock;
  if ((lock & kLockFec) != 0) return kLocked;
  if ((lock & kLockDemod) != 0) return kDemodLocked;
  if ((lock & kLockSync) != 0) return kSyncLocked;
  if ((lock & kLockAgc) != 0) return kAgcLocked;
  return kNotLocked;
}

// The level is promoted to a signed int, so levels below 20 clamp to 0 instead of wrapping. For
// example, 45 dBuV gives (45 - 20) * 2 = 50.
std::uint16_t StrengthOf(std::uint16_t level_dbuv) {
  return static_cast<std::uint16_t>(
      std::clamp<std::int32_t>((level_dbuv - kStrengthFloor) * kStrengthPerDb, 0, 100));
}

// For example, an MER of 300 with 200 needed gives (300 - 200) / 2 = 50.
std::uint16_t QualityIndicator(std::uint16_t lock, std::uint32_t mer, std::uint32_t needed_mer) {
  if ((lock & kLockFec) == 0 || mer <= needed_mer) return 0;
  return static_cast<std::uint16_t>(
      std::min<std::uint32_t>(100, (mer - needed_mer) / kMarginPerPoint));
}

}  // namespace tvb::drx
