// What the virtual DRX demodulators (the DRX-J and the DRX-K) share: an I2C slave at 7-bit
// address 0x2A (8-bit 0x54) with 16-bit registers behind the family's long-address header, the
// system, host-interface and sequencer blocks, the program check, the lock timeline and the
// transport-stream output. The chips differ in their identity, their program memories and
// microcode, the channel registers of their standards and what those lock on.
//
// I2C protocol: a write message is a 4-byte long-address header followed by data words, high
// byte first, written to consecutive registers; the header alone sets where the next reads
// start, and reads go on from register to register across messages. Header: byte 0 = address
// bits 0..6 above a set bit 0, byte 1 = bits 16..23, byte 2 = bits 24..27 under the access
// flags, byte 3 = bits 7..14. A message shorter than a header moves nothing. A message that ends
// inside a data word is continued by the next message that repeats its first byte (a
// revision-0 bridge sends a long write as independent pieces, each led by that byte).
//
// Registers (block << 22 | bank << 16 | word offset):
//   0x000000/1 identity; 0x000002 clock reset (0x000F: the sequencer stops and its program
//   memories are cleared, the host interface and the demodulator go idle, power up);
//   0x000003 power mode (9..16 and 255 power down: no acquisition, no output).
//   0x400000 host interface start (1); 0x400001 host status (never busy).
//   0x800000 sequencer command (0 stop, 1 run: the program memories are checked against the
//   microcode's program, block by block); 0x800001 sequencer state (0 stopped, 1 running,
//   2 refused). Program memories are written only while the sequencer stands.
//   Block 4 (0x1000000 on), working only once the host interface runs: bank 2 the channel
//   (offset 0 the standard; the rest is the chip's own); bank 3 status: lock bits (0 AGC, 1
//   sync, 2 demodulator, 3 FEC; 15 nothing to lock to), MER in tenths of a dB, RF level in
//   dBuV, constellation found; bank 4 output control (bit 0 enable, 1 parity bytes,
//   2 parallel) and bit rate.
//
// An acquisition starts when the chip's start register is written 1; it locks when the program
// runs, the chip is powered up and the tuner brings it what the channel asks for with enough
// signal to noise, a lock time after the start. Locked, with its output enabled for serial
// 188-byte packets, it sends the multiplex's transport stream into its transport-stream input.
// Thread-safe; I2C calls come with the bus lock held.
#pragma once

#include <array>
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
#include "sim/microcode_writer.h"
#include "sim/reception.h"

namespace tvb::sim {

class DrxChip : public I2cSlave {
 public:
  static constexpr std::uint8_t kAddress = 0x2A;  // 7-bit

  static constexpr std::uint32_t At(std::uint32_t block, std::uint32_t bank, std::uint32_t offset) {
    return block << 22 | bank << 16 | offset;
  }
  static constexpr std::uint32_t BlockOf(std::uint32_t address) { return address >> 22 & 0x3F; }
  static constexpr std::uint32_t BankOf(std::uint32_t address) { return address >> 16 & 0x3F; }

  // The multiplex of a delivery that the tuner brings to the chip now, if any; called with the
  // chip's lock held, so it must not call back into the chip.
  using Receiver = std::function<std::optional<Multiplex>(Delivery)>;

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
  // Replaces the lock times (tests: a lock at the first poll, or never).
  void SetLockTime(std::optional<std::int64_t> ms);

 protected:
  // The channel registers (block 4, bank 2) as they stood when the acquisition started.
  using Channel = std::array<std::uint16_t, 16>;
  // What an acquisition locks on: the multiplex, its signal to noise (dB) and the constellation
  // the chip reports.
  struct Locking {
    Multiplex multiplex;
    std::int32_t snr;
    std::uint16_t constellation;
  };

  // `start` is the chip's start register in bank 2; `program` its microcode's program blocks.
  DrxChip(Receiver receiver, DemodulatedStream* output, std::uint32_t identity, std::uint32_t start,
          std::vector<MicrocodeBlock> program);

  // Whether `address` lies in a program memory (written only while the sequencer stands, and
  // cleared by the clock reset).
  virtual bool IsProgramMemory(std::uint32_t address) const = 0;
  // Whether the clock reset clears `address`: the program memories and what else holds program.
  virtual bool ClearedByReset(std::uint32_t address) const { return IsProgramMemory(address); }
  // Further program the chip needs before it works (the DRX-J's host interface patch).
  virtual bool ExtraProgramIntact() const { return true; }
  // The lock time of the acquisition of `channel`, in ms.
  virtual std::int64_t LockTimeOf(const Channel& channel) const = 0;
  // What the acquisition of `channel` locks on now, if anything.
  virtual std::optional<Locking> LockingOn(const Channel& channel) const = 0;
  // The deliveries whose carrier settles the chip's AGC.
  virtual std::span<const Delivery> Carriers() const = 0;

  // The multiplex the tuner brings for `delivery`; its signal to noise at the chip, in dB.
  std::optional<Multiplex> Receive(Delivery delivery) const { return receiver_(delivery); }
  static std::int32_t SnrOf(const Multiplex& multiplex);
  // A stored register (0 when never written).
  std::uint16_t Stored(std::uint32_t address) const;

 private:
  enum class Sequencer : std::uint16_t { kStopped = 0, kRunning = 1, kRefused = 2 };
  struct Acquisition {
    std::int64_t start;  // 100 ns
    Channel channel;
  };
  struct Status {
    std::uint16_t lock = 0;
    std::uint16_t mer = 0;
    std::uint16_t level = 0;
    std::uint16_t constellation = 0;
    std::optional<Multiplex> multiplex;  // when locked
  };

  void EndMessage();
  void Commit(std::uint32_t address, std::span<const std::uint8_t> data);
  void WriteRegister(std::uint32_t address, std::uint16_t value);
  std::uint16_t ReadRegister(std::uint32_t address) const;
  void ResetClocks();
  bool ProgramIntact() const;
  bool PoweredDown() const;
  std::int64_t LockTime() const;
  std::optional<Locking> LockingNow() const;
  Status Evaluate() const;
  bool OutputUsable() const;
  // Tells the transport-stream input when the stream starts, or that there is none.
  void Announce();

  Receiver receiver_;
  DemodulatedStream* output_;
  const std::uint32_t identity_;
  const std::uint32_t start_;
  const std::vector<MicrocodeBlock> program_;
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
