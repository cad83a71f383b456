// The silicon tuners of the pair-table family (chip kinds 2, 3, 4 and 6), as I2C slaves at
// 8-bit address 0xC0 (7-bit 0x60). They share the bus protocol and the way they take a
// frequency; they differ in where they keep the frequency and what their set-up registers
// tell:
//   kind  latch  code       filter  path register          sound trap (0x0A)         inverted
//   2     0x10   0x0E/0x0F  0x0D    0x07: 0x14 analog,     none (one analog set-up)  0x02 bit 4
//                                         0x11/0x12 digital
//   3     0x12   0x10/0x11  0x0F    0x00: 0x03 analog,     0x01 M, 0x21 B/G, 0x31 I,  0x02 bits 5,4
//                                         0x10 digital      0x41 D/K and L
//   4     0x12   0x10/0x11  0x0F    none (one set-up)      none                      0x02 bits 5,4
//   6     0x13   0x11/0x12  0x10    0x00: 0x02 analog,     0x0B M, 0x1B/0x2B B/G,     0x02 bits 5,4
//                                         0x11 digital      0x3B I, 0x4B D/K and L
// Identity (0x16, 0x17): kind 2 0x12, 0x20; kind 3 0x38, 0x31; kind 4 0x48, 0x42; kind 6
// 0x61, 0x69.
//
// Bus protocol:
//   {register, value}        stores the value (further bytes go to the following registers)
//   {register, 0xFB}         selects the register for reading instead (0xFB is never stored);
//                            a read message then returns it and the registers after it
//   {0xFF}                   soft reset: every register back to its power-on value
//   registers 0x16 and 0x17  the chip's identity, read only: the low nibble of 0x16 is 8 on
//                            the later chips of kinds 3 and 4, the low nibble of 0x17 is 9 on
//                            kind 6
// Register 0x01 bit 0 powers the chip. Register 0x02 sets the output: the IF code in bits 3..0
// (1: 4.0 MHz, 3: 4.57 MHz, 4: 5.0 MHz, 5: 5.38 MHz, 6: 6.0 MHz). The frequency is a 16-bit code in
// units of 1/64 MHz (15,625 Hz) in two registers, low byte first, with a bandwidth code beside it:
// 0x49, 0x5A, 0x6F select the analog IF filter of 6, 7 or 8 MHz, 0x95, 0xAA, 0xBF the digital
// one of 6, 7 or 8 MHz, 0x99 the 6 MHz filter of the North-American digital channels; 0x15
// leaves the filter unset. The chip takes code and filter when bit 0 of its latch register
// rises, and tunes nothing while that bit is clear.
//
// Reception: in a TV mode the chip passes a channel whose centre lies within 300 kHz of the
// taken frequency (its AFC's pull-in), in radio mode (analog, IF 4.0 MHz) an FM carrier
// within 50 kHz of 2.15 MHz below it, and on a digital filter a multiplex whose centre lies
// within 500 kHz. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/i2c_slave.h"
#include "sim/receiving_tuner.h"

namespace tvb::sim {

class PairTableTunerChip final : public I2cSlave, public ReceivingTuner {
 public:
  static constexpr std::uint8_t kAddress = 0x60;  // 7-bit; 0xC0 on the bus
  static constexpr std::uint8_t kSoftReset = 0xFF;
  static constexpr std::uint8_t kReadSelect = 0xFB;
  static constexpr std::uint8_t kPower = 0x01;
  static constexpr std::uint8_t kOutput = 0x02;
  static constexpr std::uint8_t kIdentityA = 0x16;
  static constexpr std::uint8_t kIdentityB = 0x17;
  static constexpr std::uint32_t kFrequencyUnit = 15'625;  // Hz per code step
  static constexpr std::uint32_t kRadioCarrierBelow = 2'150'000;

  // Where a kind keeps its frequency and what its set-up registers say.
  struct Facts;

  // The chip of `kind` (2, 3, 4 or 6); none for any other kind.
  static std::unique_ptr<PairTableTunerChip> Make(int kind);

  int kind() const { return kind_; }
  Tuning State() const override;
  // A register's stored value (0x16 and 0x17: the identity).
  std::uint8_t Register(std::uint8_t address) const;

  bool Start(bool read) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void Read(std::span<std::uint8_t> bytes) override;
  void Stop() override;

 private:
  PairTableTunerChip(int kind, const Facts& facts);

  Path PathOf() const;
  Group GroupOf() const;
  // Carries out the write message received since the START.
  void EndMessage();
  void Reset();

  const int kind_;
  const Facts& facts_;
  mutable std::mutex mutex_;
  std::array<std::uint8_t, 256> registers_{};
  std::vector<std::uint8_t> message_;
  bool writing_ = false;
  std::uint8_t pointer_ = 0;
  // What the last rising latch bit took.
  std::uint16_t taken_code_ = 0;
  std::uint8_t taken_filter_ = 0;
  bool taken_ = false;
};

}  // namespace tvb::sim
