// The virtual DRX-J 8-VSB / J.83 Annex B demodulator, a DRX chip (drx_chip.h) on the board's
// demodulator port.
//
// Its own registers (block << 22 | bank << 16 | word offset):
//   0x000000/1 identity 0x039500D9.
//   0x430000.. the host interface's program memory, which needs the patch at 0x0300
//   (137 words whose 16-bit sum is 0x1CBC); the clock reset clears it.
//   0x810000..0x83FFFF the sequencer's program memory.
//   Block 4 bank 2: standard (1 8-VSB, 9 Annex B), frequency kHz (2 words), IF kHz, mirror,
//   constellation (0 auto, 64, 256), symbol rate (2 words), start (1) at 0x0008.
//   Constellation found: 8, 64, 256.
//
// It locks when its program and patch are in, the IF is the board's 4 MHz, and the tuner brings
// it a multiplex of the programmed delivery with enough signal to noise.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sim/drx_chip.h"

namespace tvb::sim {

class DrxjChip : public DrxChip {
 public:
  static constexpr std::uint32_t kIdentity = 0x039500D9;
  // Lock times from the start of an acquisition, in ms.
  static constexpr std::int64_t kVsbLockTime = 100;
  static constexpr std::int64_t kQamLockTime = 160;

  // While locked with its output enabled, the chip sends the multiplex's transport stream into
  // `output` (none: nowhere); it outlives the chip.
  explicit DrxjChip(Receiver receiver, DemodulatedStream* output = nullptr);
  // The chip on a board: what `reception` receives (it outlives the chip).
  explicit DrxjChip(const Reception& reception, DemodulatedStream* output = nullptr);

 protected:
  bool IsProgramMemory(std::uint32_t address) const override;
  bool ClearedByReset(std::uint32_t address) const override;
  bool ExtraProgramIntact() const override;
  std::int64_t LockTimeOf(const Channel& channel) const override;
  std::optional<Locking> LockingOn(const Channel& channel) const override;
  std::span<const Delivery> Carriers() const override;
};

}  // namespace tvb::sim
