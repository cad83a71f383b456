// How a pair-table tuner receives one kind of channel: the reception case chosen from the
// mode, the standard's group or the active front end, and per case what the re-initialization
// and the RF programming do.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvb {

enum class ChannelCase : std::uint8_t {
  kFmRadio,
  // Analog TV by the standard's group: M (NTSC-M, NTSC-M Japan, NTSC-4.43, PAL-M, PAL-N,
  // PAL-N combination), B/G (PAL-B, PAL-G, SECAM-B), H (PAL-H, SECAM-H), I (PAL-I), D/K
  // (PAL-D, SECAM-D, SECAM-K, SECAM-K1), L (SECAM-L, SECAM-L1), and the standards of no group.
  kGroupM,
  kGroupBG,
  kGroupH,
  kGroupI,
  kGroupDK,
  kGroupL,
  kNoGroup,
  // Digital reception by the active demodulator's front-end type.
  kFrontEndType1,
  kFrontEndType2,
  kFrontEndType3,
  kFrontEndType4,
  kFrontEndType5,
  kFrontEndType6,
  // A mode or front-end type no tuner programs.
  kNone,
};

inline constexpr std::size_t kPlannedCases = static_cast<std::size_t>(ChannelCase::kNone);

// The demodulator reset line pulsed before a digital re-initialization.
enum class ResetLine : std::uint8_t { kNoLine, kLineA, kLineB };
// GPIO pin 13 before a digital re-initialization (variants B and D).
enum class Pin13 : std::uint8_t { kAsIs, kHigh, kLow };

// One row of a tuner's plan table; frequencies in kHz.
struct ChannelPlan {
  // Re-initialization: the demodulator's reset line and pin 13 (digital), the chip's init mode
  // (0: the chip is not initialized), its output IF and whether it inverts the spectrum, and
  // the carrier and inversion flag the bridge's IF demodulator is given (analog).
  ResetLine reset = ResetLine::kNoLine;
  Pin13 pin13 = Pin13::kAsIs;
  std::uint8_t init_mode = 0;
  std::uint32_t if_khz = 0;
  bool inverted = false;
  std::uint32_t dif_khz = 0;
  std::uint32_t dif_inverted = 0;
  // RF programming: the offset added to the tuned frequency, the bandwidth in MHz (0: Tune's
  // argument; with listed_bandwidth_only an argument other than 6, 7 or 8 programs nothing)
  // and the tune code (0: nothing is programmed).
  std::int32_t rf_offset_khz = 0;
  std::uint32_t bandwidth_mhz = 0;
  bool listed_bandwidth_only = false;
  std::uint8_t tune_code = 0;
};

}  // namespace tvb
