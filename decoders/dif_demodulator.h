// The bridge's digital IF demodulator (A/V core registers 0x300 .. 0x398): set-up per video
// standard, the IF frequency with its band-pass filter, FM radio, and the restart after a
// channel change.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/bridge_registers.h"

namespace tvb {

struct BoardFacts;

class DifDemodulator {
 public:
  // The standard of the baseband inputs: the demodulator is switched off.
  static constexpr std::uint32_t kNoStandard = 0xFFFFFFFF;
  // Tuner modes, as the tuner drivers give them.
  static constexpr std::uint32_t kModeTv = 1;
  static constexpr std::uint32_t kModeFm = 2;

  // Starts with NTSC-M in TV mode; nothing is written until the first call.
  DifDemodulator(BridgeRegisters& registers, const BoardFacts& board);
  DifDemodulator(const DifDemodulator&) = delete;
  DifDemodulator& operator=(const DifDemodulator&) = delete;

  // Programs the block for a KS analog video standard bit, or kNoStandard.
  void SetStandard(std::uint32_t standard);
  // The IF carrier frequency in Hz, whether the tuner inverts the spectrum (non-zero) and the
  // tuner mode: the PLL word, the inversion bit and the band-pass filter around the carrier.
  void SetIfFrequency(std::uint32_t frequency_hz, std::uint32_t inverted, std::uint32_t mode);
  // Resynchronizes the demodulator after the tuner changed channel.
  void RestartAfterTuning();

  std::uint32_t Standard() const { return standard_; }
  std::uint32_t TunerMode() const { return tuner_mode_; }
  std::uint32_t FrequencyHz() const { return frequency_hz_; }
  std::uint32_t Inverted() const { return inverted_; }

 private:
  // Register 0x314 for the tuner fitted and the stored standard; the restart uses a variant.
  enum class IfInputVariant : std::uint8_t { kStandard, kRestart };
  void SetIfInput(IfInputVariant variant);
  void SetInputRouting(std::uint32_t standard);
  // The writes for no standard or for a standard's group; each returns the control value to
  // write last, or nothing when 0x33C is to be left alone.
  std::optional<std::uint32_t> SwitchOff();
  std::uint32_t WriteStandardSetup(std::uint32_t standard, std::uint32_t old_control);
  void WriteFilter(std::uint32_t centre_hz);

  BridgeRegisters& registers_;
  const BoardFacts& board_;
  std::uint32_t standard_ = 0x1;  // NTSC-M
  std::uint32_t tuner_mode_ = kModeTv;
  std::uint32_t frequency_hz_ = 0;
  std::uint32_t inverted_ = 0;
};

}  // namespace tvb
