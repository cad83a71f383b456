// The facts of one board that the device start reads from its USB identity, its board profile
// and its strap record, before it builds the hardware objects. Read-only from then on: the
// objects that depend on them keep a const reference.
#pragma once

#include <cstdint>

namespace tvb {

struct BoardFacts {
  // From the USB device descriptor.
  std::uint32_t IdVendor = 0;
  std::uint32_t IdProduct = 0;
  std::uint32_t TunerKind = 0;
  std::uint32_t AnalogFrontEndType = 0;
  std::uint32_t DigitalFrontEndType = 0;
  std::uint32_t DualDemodMode = 0;
  // 8-bit I2C address of the analog tuner: 0xC0 on the products that say so, else 0.
  std::uint32_t BoardTunerAddress = 0;
  std::uint32_t SecondTunerAddress = 0;

  // The device's number among the driver's devices; also the Id of every medium it has.
  std::uint32_t DeviceInstanceNumber = 0;

  // Board model code ("BoardType", low 16 bits); 3, 6 and 7 route the tuner's I2C specially.
  std::uint16_t BoardType = 0;
  // "TunerType"; 40 reads the tuner without a sub-address.
  std::uint32_t TunerType = 0;
  std::uint8_t SoftwareEncoder = 0;  // 1: no hardware MPEG encoder ("Enable_SW_Encoder")
  std::uint32_t AudioVolume = 36;    // "Audio_Volume"
  std::uint32_t NoOfTuners = 1;
  // 3: the tuner sits on I2C port 1, otherwise on port 2.
  std::uint8_t TunerI2CMaster = 2;
  // 2: the demodulator sits on I2C port 2, otherwise on port 1.
  std::uint8_t DemodI2CMaster = 3;
  // I2C speed code 0..3 of the bridge's I2C masters, as applied ("I2CSpeed").
  std::uint8_t I2cSpeed = 1;
  std::uint32_t DisableAudioOutPin = 0;
  std::uint32_t EnableHANCAudioOut = 0;
  std::uint32_t EnableSliceCC = 0;
  std::uint32_t GpioPinStatusMask = 0xFFFFFFFF;
  std::uint32_t CtrlPinStatusMask = 0xFFFFFFFF;
  std::uint32_t QuikSnapHotKeyCombination = 0;
  std::uint32_t QuikSnapHotKeyCode = 0;

  // From the strap record.
  std::uint8_t StrapSpeed = 0;      // 1: high speed
  std::uint8_t StrapPowerType = 1;  // byte 1 of the record

  // Capture pins that carry the standard-dependent data ranges.
  std::uint32_t VbiDataRangePin = 4;
  std::uint32_t VideoDataRangePin = 2;
};

// The board model with the hardware MPEG encoder behind the bridge's GPIO host port.
inline constexpr std::uint16_t kEncoderBoardType = 11;

// The boards whose tuner has a reset line and an FM sound-IF switch on GPIO pins.
constexpr bool HasTunerResetPins(std::uint16_t board_type) {
  return board_type == 3 || board_type == 6 || board_type == 7;
}

}  // namespace tvb
