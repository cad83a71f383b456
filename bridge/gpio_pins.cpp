// Pin changes as GPIO vendor requests carrying both shadows.
#include "bridge/gpio_pins.h"

#include <array>

#include "usb/control_channel.h"

namespace tvb {

namespace {

// Valid pins are 0 to 31. kNoPin (255) and any other higher number fail here, which turns the
// public setters into successful no-ops.
constexpr bool IsPin(std::uint32_t pin) {
  return pin < GpioPins::kPinCount;
}
// Called only after IsPin, so the shift stays below 32.
constexpr std::uint32_t Bit(std::uint32_t pin) {
  return std::uint32_t{1} << pin;
}

// Byte 0 carries bits 0 to 7, so 0x12345678 becomes 78 56 34 12; ReadLevels puts them back
// together in the same order.
constexpr std::array<std::uint8_t, 4> LittleEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace

GpioPins::GpioPins(ControlChannel& channel, const PinNumbers& pins)
    : channel_(channel), pins_(pins) {}

NTSTATUS GpioPins::SetDirection(std::uint32_t pin, bool output) {
  if (!IsPin(pin)) return STATUS_SUCCESS;
  std::lock_guard guard(mutex_);
  // Only the shadow changes here. The request that follows also carries the current levels, so the
  // bridge gets both whole words.
  directions_ = output ? directions_ | Bit(pin) : directions_ & ~Bit(pin);
  return WriteShadows();
}

NTSTATUS GpioPins::SetLevel(std::uint32_t pin, bool level) {
  if (!IsPin(pin)) return STATUS_SUCCESS;
  std::lock_guard guard(mutex_);
  // The pin is driven with its old level before the new level is sent. The second write
  // carries the complete state, so its status is the one that counts.
  if ((directions_ & Bit(pin)) == 0) {
    directions_ |= Bit(pin);
    WriteShadows();
  }
  levels_ = level ? levels_ | Bit(pin) : levels_ & ~Bit(pin);
  return WriteShadows();
}

std::uint8_t GpioPins::TunerI2cEnablePin() {
  return pins_.tuner_i2c_enable;
}

std::uint8_t GpioPins::IfSelectPin() {
  return pins_.if_select;
}

std::uint8_t GpioPins::FurtherPinA() {
  return pins_.further_a;
}

std::uint8_t GpioPins::FurtherPinB() {
  return pins_.further_b;
}

std::uint8_t GpioPins::IfSelectPinAgain() {
  return pins_.if_select;
}

void GpioPins::SetIfSelectPin(std::uint8_t pin) {
  // Changes this object's copy of the pin numbers, because the constructor copies PinNumbers into
  // a member.
  pins_.if_select = pin;
}

std::uint32_t GpioPins::IsOutput(std::uint32_t pin) {
  if (!IsPin(pin)) return 0xFFFFFFFF;
  std::lock_guard guard(mutex_);
  // Returns the pin's bit itself, not 1: pin 5 as an output gives 0x20.
  return directions_ & Bit(pin);
}

NTSTATUS GpioPins::WriteParallel(std::uint32_t bits, std::uint32_t levels) {
  std::lock_guard guard(mutex_);
  // Clears the directions of pins 10 to 25 and ORs in `bits`. For example, 0x0000FC00 makes pins
  // 10 to 15 outputs and 16 to 25 inputs, and the new directions stay in the shadow for later
  // requests.
  directions_ = (directions_ & ~kParallelBusMask) | bits;
  return WriteWithLevels(levels);
}

NTSTATUS GpioPins::ReadParallel(std::uint32_t bits, std::uint32_t& levels) {
  std::lock_guard guard(mutex_);
  directions_ = (directions_ & ~kParallelBusMask) | bits;
  return ReadLevels(levels);
}

NTSTATUS GpioPins::WriteShadows() {
  return WriteWithLevels(levels_);
}

NTSTATUS GpioPins::WriteWithLevels(std::uint32_t levels) {
  const std::array<std::uint8_t, 4> bytes = LittleEndian(levels);
  // The direction shadow goes with every request, and the levels go as four little-endian bytes.
  return channel_.WriteGpio(directions_, bytes, false);
}

NTSTATUS GpioPins::ReadLevels(std::uint32_t& levels) {
  std::array<std::uint8_t, 4> bytes{};
  const NTSTATUS status = channel_.ReadGpio(directions_, bytes, false);
  if (!NT_SUCCESS(status)) return status;
  // `levels` is assigned only after a successful read.
  levels = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return STATUS_SUCCESS;
}

}  // namespace tvb
