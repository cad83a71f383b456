// The bit-banged I2C protocol: start and stop conditions, bytes sent and read most significant
// bit first, the slave's acknowledge clock (with clock stretching) and the master's
// acknowledge. "Release" makes a pin an input, so that its pull-up takes the line high.
#include "bridge/gpio_i2c_bus.h"

#include <mutex>

#include "bridge/gpio_pins.h"
#include "bridge/sleep_ms.h"

namespace tvb {

namespace {

constexpr std::uint32_t PinMask(std::uint8_t pin) {
  return pin < GpioPins::kPinCount ? std::uint32_t{1} << pin : 0;
}

// One transaction on the two lines, under the pins' mutex. Each step reports whether its
// GPIO requests went through (and, for the acknowledge, whether the clock came back).
class BitBang {
 public:
  explicit BitBang(GpioPins& pins)
      : session_(pins), clock_(PinMask(pins.I2cClockPin())), data_(PinMask(pins.I2cDataPin())) {}

  bool Start() {
    Levels() |= clock_ | data_;
    Directions() |= clock_ | data_;
    if (!Write()) return false;
    Levels() &= ~data_;  // data falls while the clock is high
    if (!Write()) return false;
    Levels() &= ~(clock_ | data_);
    return Write();
  }

  bool SendByte(std::uint8_t byte) {
    Directions() |= clock_ | data_;
    // The data line only moves when the bit changes; the first bit always sets it.
    bool first = true;
    bool previous = false;
    for (int bit = 7; bit >= 0; --bit) {
      const bool one = ((byte >> bit) & 1) != 0;
      if (first || one != previous) {
        Levels() = one ? (Levels() | data_) & ~clock_ : Levels() & ~(clock_ | data_);
        if (!Write()) return false;
      }
      first = false;
      previous = one;
      if (!PulseClock()) return false;
    }
    return true;
  }

  // The ninth clock: both lines released, the clock polled until the slave lets it go high.
  // The acknowledge bit on the data line is not looked at.
  bool WaitAcknowledge() {
    const std::uint32_t remembered = Levels();
    Directions() &= ~(clock_ | data_);
    if (!Write()) return false;
    int poll = 0;
    for (; poll < GpioI2cBus::kAcknowledgePolls; ++poll) {
      SleepMs(GpioI2cBus::kAcknowledgePollMs);
      if (!NT_SUCCESS(session_.ReadLevels(Levels()))) continue;
      if ((Levels() & clock_) != 0) break;
    }
    if (poll >= GpioI2cBus::kAcknowledgeDeadlinePolls) return false;
    Directions() |= clock_;
    Levels() = remembered & ~clock_;
    return Write();
  }

  bool ReadByte(std::uint8_t& byte) {
    byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      Levels() &= ~clock_;
      if (!Write()) return false;
      Levels() |= clock_;
      if (!Write()) return false;
      std::uint32_t pins = 0;
      if (!NT_SUCCESS(session_.ReadLevels(pins))) return false;
      byte = static_cast<std::uint8_t>(byte << 1 | ((pins & data_) != 0 ? 1 : 0));
    }
    Levels() &= ~clock_;
    return Write();
  }

  // Data held low for one clock: more bytes wanted.
  bool Acknowledge() {
    Directions() |= data_;
    if (!Write()) return false;
    Levels() &= ~(clock_ | data_);
    if (!Write()) return false;
    if (!PulseClock()) return false;
    Directions() &= ~data_;
    return Write();
  }

  // Data left high for one clock: the last byte.
  bool NotAcknowledge() {
    Directions() = (Directions() & ~data_) | clock_;
    if (!Write()) return false;
    Levels() &= ~clock_;
    if (!Write()) return false;
    Levels() |= clock_;
    return Write();
  }

  bool Stop() {
    Directions() |= clock_ | data_;
    Levels() &= ~(clock_ | data_);
    if (!Write()) return false;
    Levels() |= clock_;  // data rises while the clock is high
    if (!Write()) return false;
    Directions() &= ~(clock_ | data_);
    return Write();
  }

 private:
  std::uint32_t& Directions() { return session_.Directions(); }
  std::uint32_t& Levels() { return session_.Levels(); }
  bool Write() { return NT_SUCCESS(session_.Write()); }

  bool PulseClock() {
    Levels() |= clock_;
    if (!Write()) return false;
    Levels() &= ~clock_;
    return Write();
  }

  GpioPins::Session session_;
  std::uint32_t clock_;
  std::uint32_t data_;
};

// Address, data bytes each acknowledged, stop. The address byte's acknowledge is not required;
// any other failure breaks off without a stop condition.
void WriteTransaction(BitBang& bus, std::uint8_t address, std::uint32_t length,
                      const std::uint8_t* data) {
  if (!bus.Start() || !bus.SendByte(address)) return;
  bus.WaitAcknowledge();
  for (std::uint32_t i = 0; i < length; ++i) {
    if (!bus.SendByte(data[i]) || !bus.WaitAcknowledge()) return;
  }
  bus.Stop();
}

// Address with the read flag, then each byte acknowledged by the master except the last.
void ReadTransaction(BitBang& bus, std::uint8_t address, std::uint32_t length,
                     std::uint8_t* buffer) {
  if (!bus.Start() || !bus.SendByte(static_cast<std::uint8_t>(address + 1)) ||
      !bus.WaitAcknowledge()) {
    return;
  }
  for (std::uint32_t i = 0; i < length; ++i) {
    if (!bus.ReadByte(buffer[i])) return;
    const bool last = i + 1 == length;
    if (!(last ? bus.NotAcknowledge() : bus.Acknowledge())) return;
  }
  bus.Stop();
}

}  // namespace

GpioI2cBus::GpioI2cBus(GpioPins& pins, RecursiveMutex& i2c_lock)
    : pins_(pins), i2c_lock_(i2c_lock) {}

bool GpioI2cBus::Read(std::uint8_t address, std::uint32_t length, std::uint8_t* buffer) {
  std::lock_guard guard(i2c_lock_);
  if (length == 0) return true;
  BitBang bus(pins_);
  ReadTransaction(bus, address, length, buffer);
  return true;
}

bool GpioI2cBus::Write(std::uint8_t address, std::uint32_t length, const std::uint8_t* data) {
  std::lock_guard guard(i2c_lock_);
  if (length == 0) return true;
  BitBang bus(pins_);
  WriteTransaction(bus, address, length, data);
  return true;
}

}  // namespace tvb
