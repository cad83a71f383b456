// The IF demodulator's band-pass filter table: one coefficient set for every 100 kHz of
// filter centre frequency from 3.0 to 16.0 MHz, as the register words for 0x348 .. 0x38C.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvb {

// The words written to 0x348, 0x34C, ..., 0x38C. Each holds two signed 16-bit coefficients
// (1.0 = 32768), the earlier tap in the high half; together they are the first half of a
// symmetric filter, ending with the two taps next to its centre.
using BandPassRow = std::array<std::uint32_t, 18>;

// The filter behind the words: a 72-tap linear-phase FIR (tap n equals tap 71 - n) running at
// the IF sampling rate of 50 MHz. The rows are a windowed-sinc design: the ideal band-pass
// of 3 MHz width centred on the row's frequency, shaped by a Kaiser window (beta 5, about
// 50 dB of stop-band rejection, 2 MHz transition bands) and scaled to a gain of exactly 1 at
// the centre before rounding to 16 bits. The bridge maker's reference settings fix a few
// words of four rows (3.0, 4.0, 7.0 and 16.0 MHz); those words replace the designed ones.
class BandPassTable {
 public:
  static constexpr std::uint32_t kLowestHz = 3'000'000;
  static constexpr std::uint32_t kHighestHz = 16'000'000;
  static constexpr std::uint32_t kStepHz = 100'000;
  static constexpr std::size_t kRowCount = 131;
  static constexpr std::uint16_t kFirstRegister = 0x348;

  static constexpr std::uint32_t kSampleRateHz = 50'000'000;
  static constexpr std::size_t kTapCount = 72;
  static constexpr std::uint32_t kPassBandWidthHz = 3'000'000;

  // The row of a centre frequency in the table (a multiple of 100 kHz from 3.0 to 16.0 MHz),
  // else nullptr.
  static const BandPassRow* Find(std::uint32_t centre_hz);
  // The designed filter for a centre frequency of the table, without the reference words.
  static BandPassRow Design(std::uint32_t centre_hz);
};

}  // namespace tvb
