// The virtual DRX-J 8-VSB / J.83 Annex B demodulator, an I2C slave (7-bit address 0x2A, 8-bit
// 0x54) on the board's demodulator port.
//
// Its I2C protocol: a write message is a 4-byte long-address header followed by data words,
// high byte first, written to consecutive registers; the header alone sets where the next
// reads start, and reads go on from register to register across messages. Header: byte 0 =
// address bits 0..6 above a set bit 0, byte 1 = bits 16..23, byte 2 = bits 24..27 under the
// access flags, byte 3 = bits 7..14. A message shorter than a header moves nothing. A message
// that ends inside a data word is continued by the next message that repeats its first byte
// (a revision-0 bridge sends a long write as independent pieces, each led by that byte).
//
// Its registers (block << 22 | bank << 16 | word offset):
//   0x000000/1 identity 0x039500D9; 0x000002 clock reset (0x000F: the sequencer stops and its
//   program memory is cleared, the host interface and the demodulator go idle, power up);
//   0x000003 power mode (9..16 and 255 power down: no acquisition, no output).
//   0x400000 host interface start (1); 0x400001 host status (never busy);
//   0x430000.. the host interface's program memory, which needs the patch at 0x0300
//   (137 words whose 16-bit sum is 0x1CBC).
//   0x800000 sequencer command (0 stop, 1 run: the program memory is checked against the
//   microcode's program, block by block); 0x800001 sequencer state (0 stopped, 1 running,
//   2 refused); 0x810000..0x83FFFF program memory, written only while the sequencer stands.
//   Block 4 (0x1000000 on), working only once the host interface runs:
//   bank 2: standard (1 8-VSB, 9 Annex B), frequency kHz (2 words), IF kHz, mirror,
//   constellation (0 auto, 64, 256), symbol rate (2 words), start (1);
//   bank 3: lock bits (0 AGC, 1 sync, 2 demodulator, 3 FEC; 15 nothing to lock to), MER in
//   tenths of a dB, RF level in dBuV, constellation found (8, 64, 256);
//   bank 4: output control (bit 0 enable, 1 parity bytes, 2 parallel), bit rate.
//
// It locks when its program and patch are in, it is powered up, the IF is the board's 4 MHz,
// and the tuner brings it a multiplex of the programmed delivery with enough signal to noise;
// the lock comes a lock time after the start. Locked, with its output enabled for serial
// 188-byte packets, it sends the multiplex's transport stream into its transport-stream input.
// Thread-safe; I2C calls come with the bus lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/air.h"
#include "sim/demodulated_stream.h"
#include "sim/i2c_slave.h"
#include "sim/reception.h"

namespace tvb::sim {

class DrxjChip : public I2cSlave {
 public:
  static constexpr std::uint8_t kAddress = 0x2A;  // 7-bit
  static constexpr std::uint32_t kIdentity = 0x039500D9;
  // Lock times from the start of an acquisition, in ms.
  static constexpr std::int64_t kVsbLockTime = 100;
  static constexpr std::int64_t kQamLockTime = 160;

  // The multiplex of a delivery that the tuner brings to the chip now, if any; called with the
  // chip's lock held, so it must not call back into the chip.
  using Receiver = std::function<std::optional<Multiplex>(Delivery)>;

  // While locked with its output enabled, the chip sends the multiplex's transport stream into
  // `output` (none: nowhere); it outlives the chip.
  explicit DrxjChip(Receiver receiver, DemodulatedStream* output = nullptr);
  // The chip on a board: what `reception` receives (it outlives the chip).
  explicit DrxjChip(const Reception& reception, DemodulatedStream* output = nullptr);

  bool Start(bool read) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void Read(std::span<std::uint8_t> bytes) override;
  void Stop() override;

  // The multiplex whose transport stream the chip sends now: locked, output enabled, serial
  // 188-byte packets. Nothing otherwise.
  std::optional<Multiplex> OutputMultiplex() const;
  // True once the sequencer runs a program that passed the check.
  bool Running() const;
  // How many times a program passed the check and ran.
  std::uint32_t ProgramsStarted() const;
  // Replaces both lock times (tests: a lock at the first poll, or never).
  void SetLockTime(std::optional<std::int64_t> ms);

 private:
  enum class Sequencer : std::uint16_t { kStopped = 0, kRunning = 1, kRefused = 2 };
  struct Acquisition {
    std::int64_t start;  // 100 ns
    std::uint16_t standard;
    std::uint16_t intermediate_frequency;
    std::uint16_t constellation;
  };
  struct Status {
    std::uint16_t lock = 0;
    std::uint16_t mer = 0;
    std::uint16_t level = 0;
    std::uint16_t constellation = 0;
    std::optional<Multiplex> multiplex;  // when locked
  };
  // What the acquisition locks on, in time: the multiplex, its signal to noise (dB) and the
  // constellation found.
  struct Locking {
    Multiplex multiplex;
    std::int32_t snr;
    std::uint16_t constellation;
  };

  void EndMessage();
  void Commit(std::uint32_t address, std::span<const std::uint8_t> data);
  void WriteRegister(std::uint32_t address, std::uint16_t value);
  std::uint16_t ReadRegister(std::uint32_t address) const;
  void ResetClocks();
  bool ProgramIntact() const;
  bool PatchIntact() const;
  bool PoweredDown() const;
  std::int64_t LockTime() const;
  std::optional<Locking> LockingOn() const;
  Status Evaluate() const;
  bool OutputUsable() const;
  // Tells the transport-stream input when the stream starts, or that there is none.
  void Announce();

  Receiver receiver_;
  DemodulatedStream* output_;
  mutable std::recursive_mutex mutex_;
  // The message being written, and a write waiting for its next piece.
  std::vector<std::uint8_t> message_;
  bool writing_ = false;
  std::vector<std::uint8_t> pending_;
  // Register file (program memories and plain registers).
  std::map<std::uint32_t, std::uint16_t> registers_;
  std::uint32_t read_address_ = 0;
  bool read_high_next_ = true;
  bool host_running_ = false;
  Sequencer sequencer_ = Sequencer::kStopped;
  std::uint16_t power_mode_ = 0;
  std::optional<Acquisition> acquisition_;
  std::uint32_t programs_started_ = 0;
  std::optional<std::int64_t> lock_time_;
};

}  // namespace tvb::sim
