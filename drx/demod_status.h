// The status words of the DRX demodulator cores as our chips report them, read the same way by
// both libraries:
//   lock             bit 0 AGC settled, bit 1 synchronised, bit 2 demodulator locked, bit 3 FEC
//                    and transport stream locked, bit 15 nothing to lock to
//   MER              modulation error ratio in tenths of a dB
//   RF level         dBuV at the chip's input
#pragma once

#include <cstdint>

namespace tvb::drx {

inline constexpr std::uint16_t kLockAgc = 0x0001;
inline constexpr std::uint16_t kLockSync = 0x0002;
inline constexpr std::uint16_t kLockDemod = 0x0004;
inline constexpr std::uint16_t kLockFec = 0x0008;
inline constexpr std::uint16_t kLockNever = 0x8000;

// The library's lock status (drx_types.h) of a lock word.
std::uint32_t LockStatusOf(std::uint16_t lock);
// The 0..100 signal strength of an RF level: 0 at 20 dBuV, 100 from 70 dBuV on.
std::uint16_t StrengthOf(std::uint16_t level_dbuv);
// The 0..100 quality indicator: the MER's margin above what the constellation needs (tenths of
// a dB), 100 at 20 dB above; 0 while the transport stream is not locked.
std::uint16_t QualityIndicator(std::uint16_t lock, std::uint32_t mer, std::uint32_t needed_mer);

}  // namespace tvb::drx
