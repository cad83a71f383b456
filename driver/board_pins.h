// The board's GPIO set-up, made at device start and again after every power-up: the initial
// output levels, the directions of the tuner and IF switch pins, and the control-pin mask of
// the A/V core.
#pragma once

#include <cstdint>

#include "bridge/board_facts.h"
#include "bridge/bridge_registers.h"
#include "bridge/gpio_pins.h"
#include "driver/tuner_reset_pins.h"
#include "profile/board_profile.h"

namespace tvb {

// Drives low each pin whose bit in `status_mask` ("gpio_pin_status_mask") is 0, from pin 0 up
// to the first pin that is the bit-banged bus's clock or data pin or the tuner reset pin
// (read afresh from the profile): the pins beyond are left alone.
void SetInitialGpioLevels(GpioPins& pins, const BoardProfile& profile, std::uint32_t status_mask);

// Makes outputs of the IF select and tuner I2C enable pins and, on boards that have them, of
// the tuner reset and FM sound-IF pins.
void SetBoardPinDirections(GpioPins& pins, const TunerResetPins* reset_pins);

// ORs the complement of "ctrl_pin_status_mask" into the A/V core's pin control register.
void ApplyControlPinMask(BridgeRegisters& registers, std::uint32_t mask);

}  // namespace tvb
