// The capture filter's private device-access properties (PROPSETID_DeviceAccess), through which
// diagnostic applications reach the bridge's I2C ports, host registers and GPIO pins directly,
// and read the snapshot button. Every request structure follows the 24-byte property header;
// multi-byte fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "bridge/board_facts.h"
#include "bridge/gpio_pins.h"
#include "bridge/i2c_fabric.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/guid.h"
#include "usb/control_channel.h"

namespace tvb {

inline constexpr ks::Guid PROPSETID_DeviceAccess{"{0218F181-0635-466A-BFBB-44B844760DA6}"};
inline constexpr std::uint32_t kDeviceAccessI2cWrite = 0;
inline constexpr std::uint32_t kDeviceAccessI2cRead = 1;
inline constexpr std::uint32_t kDeviceAccessI2cReadAgain = 2;
inline constexpr std::uint32_t kDeviceAccessRegisterRead = 3;
inline constexpr std::uint32_t kDeviceAccessRegisterWrite = 4;
inline constexpr std::uint32_t kDeviceAccessGetI2cSpeed = 5;
inline constexpr std::uint32_t kDeviceAccessSetI2cSpeed = 6;
inline constexpr std::uint32_t kDeviceAccessReloadAudioProgram = 7;
inline constexpr std::uint32_t kDeviceAccessReservedGet = 10;
inline constexpr std::uint32_t kDeviceAccessReservedSet = 11;
inline constexpr std::uint32_t kDeviceAccessReservedQuery = 12;
inline constexpr std::uint32_t kDeviceAccessGpioRead = 13;
inline constexpr std::uint32_t kDeviceAccessGpioWrite = 14;
inline constexpr std::uint32_t kDeviceAccessSnapshotButton = 15;

inline constexpr std::size_t kPropertyHeaderSize = 24;

// I2C request: port, 7-bit address, sub-address length (0..2), two sub-address bytes, data
// length (0..4), four data bytes. A read returns its bytes at the data offset.
inline constexpr std::size_t kI2cRequestSize = 10;
inline constexpr std::size_t kI2cPortOffset = 0;
inline constexpr std::size_t kI2cAddressOffset = 1;
inline constexpr std::size_t kI2cSubAddressLengthOffset = 2;
inline constexpr std::size_t kI2cSubAddressOffset = 3;
inline constexpr std::size_t kI2cDataLengthOffset = 5;
inline constexpr std::size_t kI2cDataOffset = 6;
inline constexpr std::uint8_t kI2cMaxSubAddressLength = 2;
inline constexpr std::uint8_t kI2cMaxDataLength = 4;

// Register request: size (0..4), 16-bit host register address, four register bytes.
inline constexpr std::size_t kRegisterRequestSize = 7;
inline constexpr std::size_t kRegisterSizeOffset = 0;
inline constexpr std::size_t kRegisterAddressOffset = 1;
inline constexpr std::size_t kRegisterDataOffset = 3;

// GPIO request: 32-bit direction mask, four pin-level bytes, byte count (0..4), bank flag.
inline constexpr std::size_t kGpioRequestSize = 10;
inline constexpr std::size_t kGpioMaskOffset = 0;
inline constexpr std::size_t kGpioLevelsOffset = 4;
inline constexpr std::size_t kGpioCountOffset = 8;
inline constexpr std::size_t kGpioBankOffset = 9;

// Declared sizes of the reserved items, and the 64-bit value two of them look at.
inline constexpr std::size_t kReservedGetSize = 40;
inline constexpr std::size_t kReservedSetSize = 24;
inline constexpr std::size_t kReservedQuerySize = 16;
inline constexpr std::size_t kReservedValueSize = 8;

// Snapshot state: pressed (u32), the two hot-key values of the board profile (u32 each).
inline constexpr std::size_t kSnapshotStateSize = 12;
inline constexpr std::size_t kSnapshotPressedOffset = 0;
inline constexpr std::size_t kSnapshotCombinationOffset = 4;
inline constexpr std::size_t kSnapshotCodeOffset = 8;

// The I2C path to the tuner (device address 0x50) is closed around a transfer to that address
// and opened again after it; `set_tuner_programming_bit(on)` does it.
using TunerProgrammingBit = std::function<void(bool on)>;

// I2C write (`read` false) or read. Lengths out of range: STATUS_INVALID_PARAMETER before any
// transfer; a port that does not exist: STATUS_UNSUCCESSFUL; a failed transfer likewise.
NTSTATUS TransferI2c(const I2cFabric& fabric, bool read, std::span<const std::uint8_t> request,
                     std::span<std::uint8_t> data,
                     const TunerProgrammingBit& set_tuner_programming_bit);
// Host register read or write; a size above 4 is STATUS_INVALID_PARAMETER. The channel's
// status otherwise.
NTSTATUS AccessHostRegister(ControlChannel& channel, bool read,
                            std::span<const std::uint8_t> request, std::span<std::uint8_t> data);
// GPIO read or write straight to the bridge, past the pin shadows; a byte count above 4 is
// STATUS_INVALID_PARAMETER.
NTSTATUS AccessGpio(ControlChannel& channel, bool read, std::span<const std::uint8_t> request,
                    std::span<std::uint8_t> data);
// The reserved items 11 and 12: STATUS_INVALID_PARAMETER when the 64-bit value after the header
// is 0 or missing.
NTSTATUS CheckReservedValue(std::span<const std::uint8_t> request);
// The snapshot button on "BoardType" 12: its pin becomes an input in the direction shadow (for
// good: later shadow writes keep it so), then the pin levels are read; a low pin is pressed.
// Other boards: STATUS_UNSUCCESSFUL. A failed read returns its status with only the hot-key
// values written.
NTSTATUS GetSnapshotState(const BoardFacts& board, GpioPins& pins, std::span<std::uint8_t> data);

}  // namespace tvb
