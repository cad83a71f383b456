// Maintainer access through the capture filter's private device-access property set: the
// bridge's host registers, I2C transfers on its ports and its GPIO pins, each request passed
// to the bridge as it is. For people who debug boards; applications never need it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

class DeviceAccess {
 public:
  static constexpr ks::Guid kSet{"{0218F181-0635-466A-BFBB-44B844760DA6}"};
  // Register and I2C transfers carry at most four bytes, I2C sub-addresses at most two.
  static constexpr std::size_t kMaxBytes = 4;
  static constexpr std::size_t kMaxSubAddress = 2;

  explicit DeviceAccess(ks::FilterHandle& filter) : filter_(filter) {}

  // `size` bytes (1 to 4) of the host register at `address`, least significant first.
  NTSTATUS ReadRegister(std::uint16_t address, std::uint8_t size, std::uint32_t* value);
  NTSTATUS WriteRegister(std::uint16_t address, std::uint8_t size, std::uint32_t value);
  // `length` bytes from the device at 7-bit `address` on bridge I2C port `port`, after the
  // sub-address bytes (none, one or two, first byte first).
  NTSTATUS ReadI2c(std::uint8_t port, std::uint8_t address, std::span<const std::uint8_t> sub,
                   std::uint8_t length, std::vector<std::uint8_t>* bytes);
  NTSTATUS GetI2cSpeed(std::uint8_t* code);
  // The 32 pin levels; `direction` is the direction mask the request carries (bit n set: pin n
  // is an output), `bank` the alternate request pair.
  NTSTATUS ReadGpio(std::uint32_t direction, bool bank, std::uint32_t* levels);
  NTSTATUS WriteGpio(std::uint32_t direction, std::uint32_t levels, bool bank);

 private:
  ks::FilterHandle& filter_;
};

}  // namespace tvb::cli
