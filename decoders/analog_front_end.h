// The bridge's analog front end: its sampling PLL, the set-up of its three input channels,
// the channel routing per input type, the mode sequences the tuner drivers ask for, and the
// channel power states of the device's power modes.
#pragma once

#include <cstdint>

#include "bridge/afe_registers.h"
#include "bridge/i2c_port.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

struct BoardFacts;

class AnalogFrontEnd {
 public:
  static constexpr std::uint32_t kInitialPll = 0x23C;
  static constexpr std::uint32_t kInitialInputType = 2;
  static constexpr std::uint32_t kInitialMode = 1;
  // The PLL lock check gives up after this many write-and-read attempts and goes on.
  static constexpr int kPllAttempts = 52;
  // Device power modes: transport stream, analog tuner, analog baseband.
  static constexpr std::uint32_t kPowerTransportStream = 16;
  static constexpr std::uint32_t kPowerAnalogTuner = 32;
  static constexpr std::uint32_t kPowerAnalogBaseband = 48;

  // Nothing is written until the first call.
  AnalogFrontEnd(I2cPort& port, const BoardFacts& board, std::uint32_t pll_value = kInitialPll,
                 std::uint32_t input_type = kInitialInputType, std::uint32_t mode = kInitialMode);
  AnalogFrontEnd(const AnalogFrontEnd&) = delete;
  AnalogFrontEnd& operator=(const AnalogFrontEnd&) = delete;

  // Programs the PLL with a 10-bit value and starts it. The value is not stored.
  NTSTATUS SetPll(std::uint32_t value);
  // Sets up the three channels after power-up; stops at the first failed access.
  NTSTATUS InitChannels();
  // Chooses the PLL value from how the input's channel is set up and runs SetPll with it.
  NTSTATUS SelectInputType(std::uint32_t input_type);
  // Runs the sequence of mode 0..4 (another mode has none); a new mode on the tuner input
  // chooses the PLL again.
  void SetMode(std::uint32_t mode);
  // The channel power settings of a device power mode; other modes change nothing.
  void SetPowerMode(std::uint32_t power_mode);

  // The front end's register block, for the video decoder's channel source selection.
  AfeRegisters& Registers() { return registers_; }
  std::uint32_t PllValue() const { return pll_value_; }
  std::uint32_t InputType() const { return input_type_; }
  std::uint32_t Mode() const { return mode_; }

 private:
  // Writes 0x18 to the lock register and reads it back until it reads 0x18, at most
  // kPllAttempts times; a failed access ends it with that failure.
  NTSTATUS WaitForPll();

  AfeRegisters registers_;
  const BoardFacts& board_;
  std::uint32_t pll_value_;
  std::uint32_t input_type_;
  std::uint32_t mode_;
};

}  // namespace tvb
