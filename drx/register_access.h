// How the DRX libraries reach their chip: block writes and reads of 16-bit registers from a
// register address on. The program that uses the library supplies it (over I2C, through the
// chip's long-address header); the library never touches a bus itself.
#pragma once

#include <cstdint>
#include <span>

namespace tvb::drx {

class RegisterAccess {
 public:
  // Access flags for the top nibble of the address on the wire: a normal access.
  static constexpr std::uint32_t kNormalAccess = 0xC;

  virtual ~RegisterAccess() = default;
  // Writes `data` (whole words, high byte first) to consecutive registers from `address` on.
  // Results: kOk, or kError when the chip could not be reached.
  virtual int WriteBlock(std::uint32_t address, std::span<const std::uint8_t> data,
                         std::uint32_t flags) = 0;
  // Reads consecutive registers from `address` on into `data` (high byte first).
  virtual int ReadBlock(std::uint32_t address, std::span<std::uint8_t> data,
                        std::uint32_t flags) = 0;
};

}  // namespace tvb::drx
