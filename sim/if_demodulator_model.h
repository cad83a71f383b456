// The A/V core's digital IF demodulator as far as reception depends on it: whether it runs,
// for which kind of signal, at which IF, and whether it expects an inverted spectrum. A TV
// station comes through only when the demodulator is set for its sound system and vision
// modulation and runs at an IF its band-pass covers.
//
// A/V core registers, as the demodulator uses them:
//   0x300            PLL frequency word: IF x 2^28 / 50 MHz
//   0x32C bits 31..24 vision detector: 0xF2 positive modulation (system L), else negative
//   0x33C bit 31     off; bit 21 the input spectrum is inverted; bits 15..4 all set: FM
//                    radio demodulation of the whole band; bit 0 clear: the 4.5 MHz sound
//                    carrier of systems M and N; bit 0 set: bits 17..16 = 1 the 5.5 MHz carrier
//                    (B/G), 2 the 6.0 or 6.5 MHz carrier (I, D/K, L)
#pragma once

#include <cstdint>

#include "sim/analog_standard.h"
#include "sim/register_file.h"

namespace tvb::sim {

class IfDemodulatorModel {
 public:
  static constexpr std::uint16_t kPllWord = 0x300;
  static constexpr std::uint16_t kVisionDetector = 0x32C;
  static constexpr std::uint16_t kControl = 0x33C;
  static constexpr std::uint32_t kLowestIf = 3'000'000;  // the band-pass's range
  static constexpr std::uint32_t kHighestIf = 16'000'000;

  // The file outlives the model.
  explicit IfDemodulatorModel(const RegisterFile& av_core) : av_core_(av_core) {}

  bool Running() const;
  bool Radio() const;
  bool ExpectsInverted() const;
  // The IF the PLL is set to, in Hz.
  std::uint32_t IfFrequency() const;
  // Whether a station of `standard`, arriving with the spectrum `inverted` or not, comes
  // through as the demodulator is set now.
  bool Passes(AnalogStandard standard, bool inverted) const;

 private:
  const RegisterFile& av_core_;
};

}  // namespace tvb::sim
