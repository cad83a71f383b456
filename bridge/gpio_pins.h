// The bridge's 32 general-purpose pins: shadow copies of the pin directions and output levels,
// both written to the bridge with every change, and the pin numbers the board profile assigns.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class ControlChannel;

class GpioPins {
 public:
  static constexpr std::uint32_t kPinCount = 32;
  // A pin number of the board profile meaning that the pin is not fitted.
  static constexpr std::uint8_t kNoPin = 255;
  // Pins 10 to 25 form the parallel host bus of the external MPEG encoder.
  static constexpr std::uint32_t kParallelBusMask = 0x03FFFC00;

  // Pin numbers from the board profile; kNoPin where nothing is fitted.
  struct PinNumbers {
    std::uint8_t demod_reset = kNoPin;       // "demod_reset_gpio_bit"
    std::uint8_t tuner_i2c_enable = kNoPin;  // "tuner_i2c_enable_gpio_bit"
    std::uint8_t if_select = kNoPin;         // "if_select_gpio_bit"
    std::uint8_t further_a = kNoPin;         // not assigned by any board yet
    std::uint8_t further_b = kNoPin;
    std::uint8_t snapshot = kNoPin;  // "QUIKSNAPGPIOPin"
    std::uint8_t i2c_clock = 0;      // "XC_GPIO_I2C_SCL"
    std::uint8_t i2c_data = 0;       // "XC_GPIO_I2C_SDA"
  };

  // Exclusive use of the pins for a sequence of changes, such as a whole bit-banged I2C
  // transaction: holds the pins' mutex and works on the shadows directly.
  class Session {
   public:
    explicit Session(GpioPins& pins) : pins_(pins), guard_(pins.mutex_) {}

    std::uint32_t& Directions() { return pins_.directions_; }
    std::uint32_t& Levels() { return pins_.levels_; }
    // Sends both shadows.
    NTSTATUS Write() { return pins_.WriteShadows(); }
    // Reads the 32 pin levels; `levels` is left alone when the request fails.
    NTSTATUS ReadLevels(std::uint32_t& levels) { return pins_.ReadLevels(levels); }

   private:
    GpioPins& pins_;
    std::lock_guard<Mutex> guard_;
  };

  GpioPins(ControlChannel& channel, const PinNumbers& pins);
  GpioPins(const GpioPins&) = delete;
  GpioPins& operator=(const GpioPins&) = delete;

  // Callers select operations by slot: the order of these declarations is the interface.
  // Slot 0. Pins 32 and above (kNoPin among them) are ignored.
  virtual NTSTATUS SetDirection(std::uint32_t pin, bool output);
  // Slot 1: makes the pin an output first when it is an input (one more request).
  virtual NTSTATUS SetLevel(std::uint32_t pin, bool level);
  // Slots 2 to 7.
  virtual std::uint8_t TunerI2cEnablePin();
  virtual std::uint8_t IfSelectPin();
  virtual std::uint8_t FurtherPinA();
  virtual std::uint8_t FurtherPinB();
  // The same query as IfSelectPin, in a second slot.
  virtual std::uint8_t IfSelectPinAgain();
  virtual void SetIfSelectPin(std::uint8_t pin);
  // Slot 8: non-zero when the pin is an output; 0xFFFFFFFF for pins 32 and above.
  virtual std::uint32_t IsOutput(std::uint32_t pin);

  virtual ~GpioPins() = default;

  // The encoder's parallel bus: pins 10 to 25 take their directions from `bits`; the given
  // levels are sent as they are and the level shadow is left unchanged.
  NTSTATUS WriteParallel(std::uint32_t bits, std::uint32_t levels);
  // The same direction change, then the 32 pin levels; `levels` is left alone on failure.
  NTSTATUS ReadParallel(std::uint32_t bits, std::uint32_t& levels);

  std::uint8_t DemodResetPin() const { return pins_.demod_reset; }
  std::uint8_t SnapshotPin() const { return pins_.snapshot; }
  void SetSnapshotPin(std::uint8_t pin) { pins_.snapshot = pin; }
  std::uint8_t I2cClockPin() const { return pins_.i2c_clock; }
  std::uint8_t I2cDataPin() const { return pins_.i2c_data; }

 private:
  NTSTATUS WriteShadows();
  NTSTATUS WriteWithLevels(std::uint32_t levels);
  NTSTATUS ReadLevels(std::uint32_t& levels);

  ControlChannel& channel_;
  PinNumbers pins_;
  std::uint32_t directions_ = 0;  // bit n set: pin n is an output
  std::uint32_t levels_ = 0;
  Mutex mutex_{LockClass::kGpioPins};
};

}  // namespace tvb
