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
enum class ResetLine : std::uint8_t { kNone, kA, kB };
// GPIO pin 13 before a digital re-initialization (variants B and D).
enum class Pin13 : std::uint8_t { kUntouched, kHigh, kLow };

struct ChannelPlan {
  // Re-initialization. init_mode 0: the chip is not initialized.
  ResetLine reset = ResetLine::kNone;
  Pin13 pin13 = Pin13::kUntouched;
  std::uint8_t init_mode = 0;
  std::uint32_t if_hz = 0;  // the chip's output IF
  bool inverted = false;    // the chip inverts the spectrum of its output
  // The bridge's IF demodulator (analog cases): its IF and inversion flag.
  std::uint32_t dif_hz = 0;
  std::uint32_t dif_inverted = 0;
  // RF programming. tune_code 0: nothing is programmed.
  std::int32_t rf_offset_hz = 0;
  std::uint32_t bandwidth_mhz = 0;     // 0: Tune's bandwidth argument
  bool listed_bandwidth_only = false;  // an argument other than 6, 7 or 8 programs nothing
  std::uint8_t tune_code = 0;
};

}  // namespace tvb
