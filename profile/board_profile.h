// The board profile: 32-bit values under the "DriverData" subkey of the device's driver key,
// written by the installation and read afresh at every device start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "profile/profile_values.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/registry.h"

namespace tvb {

class BoardProfile {
 public:
  static constexpr std::string_view kSubkey = "DriverData";
  // Data beyond this many bytes does not fit the value the caller reads into.
  static constexpr std::size_t kMaxDataBytes = 4;

  // `driver_key` is the registry path of the device's driver key.
  explicit BoardProfile(std::string driver_key, Registry& registry = Registry::System());

  // Reads a value of any registry type as a little-endian number of up to 4 bytes into
  // `value`. Longer data: STATUS_BUFFER_TOO_SMALL; no "DriverData" subkey:
  // STATUS_UNSUCCESSFUL; a missing driver key or value: the registry's status. On failure
  // `value` keeps what the caller preset (its default). The keys are opened afresh each time.
  NTSTATUS ReadProfileValue(std::string_view name, std::uint32_t& value) const;
  // Stores the value as REG_DWORD; the subkey must exist.
  NTSTATUS WriteProfileValue(std::string_view name, std::uint32_t value) const;

  // The value, or the row's default when it cannot be read, cut to the bits the driver uses.
  std::uint32_t Read(const ProfileValue& row) const;

  // The query buffer for a value name: its UTF-16 bytes plus 28, rounded up to 8. It holds the
  // key-value information header, the name and up to 4 data bytes.
  static std::size_t QueryBufferSize(std::string_view name);

 private:
  NTSTATUS OpenSubkey(RegistryKey* key) const;

  std::string driver_key_;
  Registry& registry_;
};

}  // namespace tvb
