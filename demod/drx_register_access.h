// The DRX libraries' register access over the board's demodulator I2C device: every transfer
// goes to 8-bit address 0x54 and starts with the chip's 4-byte long-address header; writes carry
// at most 54 data bytes (56 at addresses the chip's short form could reach), reads at most 60;
// longer blocks go on with a new header at the address advanced by the words already moved.
// A transfer that fails is tried once more over the GPIO-driven bus.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "drx/register_access.h"

namespace tvb {

class I2cDevice;

class DrxRegisterAccess : public drx::RegisterAccess {
 public:
  static constexpr std::uint8_t kAddress = 0x54;
  static constexpr std::size_t kHeaderSize = 4;
  static constexpr std::size_t kWriteChunk = 54;
  static constexpr std::size_t kShortAddressWriteChunk = 56;
  static constexpr std::size_t kReadChunk = 60;
  // Address bits outside the chip's short form; without any of them a write carries 56 bytes.
  static constexpr std::uint32_t kLongAddressBits = 0xFC30FF80;

  // `alt_route` is the device's DemodAltRoute flag: set around the one retry of a failed
  // transfer. Both outlive the object; callers hold the device mutex.
  DrxRegisterAccess(I2cDevice& device, bool& alt_route) : device_(device), alt_route_(alt_route) {}

  int WriteBlock(std::uint32_t address, std::span<const std::uint8_t> data,
                 std::uint32_t flags) override;
  int ReadBlock(std::uint32_t address, std::span<std::uint8_t> data, std::uint32_t flags) override;

  // The long-address header of `address` with the access flags in its top nibble.
  static std::array<std::uint8_t, kHeaderSize> Header(std::uint32_t address, std::uint32_t flags);

 private:
  // Runs `transfer`; when it fails, once more with the alternative route.
  template <typename Transfer>
  bool WithRetry(Transfer transfer);

  I2cDevice& device_;
  bool& alt_route_;
};

}  // namespace tvb
