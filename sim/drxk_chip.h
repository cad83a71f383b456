// The virtual DRX-K DVB-T / DVB-C (J.83 Annex A) demodulator, a DRX chip (drx_chip.h) on the
// board's demodulator port.
//
// Its own registers (block << 22 | bank << 16 | word offset):
//   0x000000/1 identity 0x0392004B.
//   Program memories, written only while the sequencer stands and cleared by the clock reset:
//   the sequencer's 0x820000..0x83FFFF, the COFDM core's 0x3820000..0x383FFFF and the QAM
//   core's 0x3C20000..0x3C3FFFF.
//   Block 4 bank 2: 0x0000 standard (0 DVB-T, 8 Annex A); 0x0001/2 frequency kHz; 0x0003 IF
//   kHz; 0x0004 mirror (0 normal, 1 mirrored, 2 automatic); 0x0005 DVB-T bandwidth MHz;
//   0x0006 DVB-C constellation (0 automatic, 16..256); 0x0007/8 DVB-C symbol rate;
//   0x0009 DVB-T priority; 0x000A start (1).
//   Constellation found: 64 for DVB-T, the multiplex's for DVB-C.
//
// It locks when its program is in, the IF is the board's 4 MHz and the mirror is mirrored or
// automatic (the board's tuner inverts the spectrum), on a DVB-T multiplex of the programmed
// bandwidth, or on a DVB-C multiplex of the programmed symbol rate and constellation (or any
// constellation when automatic), with enough signal to noise.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sim/drx_chip.h"

namespace tvb::sim {

class DrxkChip : public DrxChip {
 public:
  static constexpr std::uint32_t kIdentity = 0x0392004B;
  // Lock times from the start of an acquisition, in ms.
  static constexpr std::int64_t kDvbTLockTime = 200;
  static constexpr std::int64_t kDvbCLockTime = 120;

  explicit DrxkChip(Receiver receiver, DemodulatedStream* output = nullptr);
  // The chip on a board: what `reception` receives (it outlives the chip).
  explicit DrxkChip(const Reception& reception, DemodulatedStream* output = nullptr);

 protected:
  bool IsProgramMemory(std::uint32_t address) const override;
  std::int64_t LockTimeOf(const Channel& channel) const override;
  std::optional<Locking> LockingOn(const Channel& channel) const override;
  std::span<const Delivery> Carriers() const override;
};

}  // namespace tvb::sim
