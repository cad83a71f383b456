// The interface through which the digital TV filter drives a board's demodulator chip: select
// the modulation, acquire a channel, poll lock and signal values and stop the chip. Callers
// hold the device mutex around every call; the objects have no lock of their own. Chip drivers
// do not look at I2C results: a chip error shows as a missing lock or a quality of 0.
#pragma once

#include <cstdint>

#include "demod/demod_parts.h"

namespace tvb {

class DemodDriver {
 public:
  // Takes a reference on the I2C device, when there is one, for the object's lifetime.
  explicit DemodDriver(const DemodParts& parts);
  DemodDriver(const DemodDriver&) = delete;
  DemodDriver& operator=(const DemodDriver&) = delete;

  // Callers select operations by slot: the order of these declarations is the interface.
  // Slot 0 (Destroy): releases the I2C device reference; the owner's deleter frees the object.
  virtual ~DemodDriver();
  // Slot 1: once per digital filter instance before its first tune; always 1.
  virtual std::uint32_t Open();
  // Slot 2: non-zero when the chip has locked on the channel.
  virtual std::uint32_t IsLocked() = 0;
  // Slot 3: the value the digital filter reports as signal quality and strength.
  virtual std::uint32_t GetSignalQuality() = 0;
  // Slot 4: a second signal measure, not used by the digital filter.
  virtual std::uint32_t GetSignalStrength() = 0;
  // Slot 5: programs the chip for the stored modulation and the bandwidth (MHz) and waits a
  // bounded time for lock; the caller then reads lock with IsLocked. The result is
  // class-specific and not used by the digital filter.
  virtual std::uint32_t Acquire(std::uint32_t frequency, std::uint32_t bandwidth) = 0;
  // Slot 6: puts the chip into reset or idle and forgets what was acquired; 1.
  virtual std::uint32_t Stop() = 0;
  // Slot 7: told of a state change of the digital filter; 1.
  virtual std::uint32_t FilterStateChanged();
  // Slot 8: 1 unless a class gives it a meaning.
  virtual std::uint32_t Reserved();
  // Slot 9: keeps the modulation (BDA ModulationType) for the next Acquire where the class
  // uses one; the symbol rate is in symbols per second. 1.
  virtual std::uint32_t SetModulation(std::uint32_t modulation, std::uint32_t symbol_rate) = 0;

  // Set to 1 at creation; no operation reads it.
  std::uint32_t Option() const { return option_; }

 protected:
  // Null when the board has no demodulator I2C slot.
  I2cDevice* i2c() const { return i2c_; }
  GpioPins* gpio() const { return gpio_; }
  const BoardFacts& board() const { return board_; }
  TunerWiring& wiring() const { return wiring_; }
  bool& alt_route() const { return alt_route_; }

 private:
  I2cDevice* i2c_;
  GpioPins* gpio_;
  const BoardFacts& board_;
  TunerWiring& wiring_;
  bool& alt_route_;
  std::uint32_t option_ = 1;
};

}  // namespace tvb
