// GPIO levels and directions of the board, and the A/V core's pin control.
#include "driver/board_pins.h"

#include <mutex>

namespace tvb {

namespace {

// Offset of the A/V core's pin control register, which ApplyControlPinMask changes with a
// read-modify-write.
constexpr std::uint16_t kPinControlRegister = 0x120;

}  // namespace

void SetInitialGpioLevels(GpioPins& pins, const BoardProfile& profile, std::uint32_t status_mask) {
  const std::uint32_t reset_pin = profile.Read(Profile("tuner_reset_gpio_bit"));
  const std::uint32_t clock_pin = profile.Read(Profile("XC_GPIO_I2C_SCL"));
  const std::uint32_t data_pin = profile.Read(Profile("XC_GPIO_I2C_SDA"));
  for (std::uint32_t pin = 0; pin < GpioPins::kPinCount; ++pin) {
    // The loop ends at the first of these pins. For example, with the clock pin at 4 and
    // status_mask 0b0101, pins 1 and 3 are driven low, pins 0 and 2 are not written, and pins 4
    // and above are left alone.
    if (pin == clock_pin || pin == data_pin || pin == reset_pin) return;
    // A pin whose mask bit is 1 is not written here at all; it is not driven high.
    if ((status_mask & (1u << pin)) == 0) pins.SetLevel(pin, false);
  }
}

void SetBoardPinDirections(GpioPins& pins, const TunerResetPins* reset_pins) {
  pins.SetDirection(pins.IfSelectPin(), true);
  pins.SetDirection(pins.TunerI2cEnablePin(), true);
  if (reset_pins == nullptr) return;
  pins.SetDirection(reset_pins->ResetPin(), true);
  pins.SetDirection(reset_pins->FmSoundIfPin(), true);
}

void ApplyControlPinMask(BridgeRegisters& registers, std::uint32_t mask) {
  // The register object is held locked for the whole modify, so no other locked access can come
  // between the read and the write.
  std::lock_guard guard(registers);
  // For a mask of 0x0000000F, bits 4..31 are set and bits 0..3 keep their old values.
  registers.ModifyDword(kPinControlRegister, 0, ~mask);
}

}  // namespace tvb
