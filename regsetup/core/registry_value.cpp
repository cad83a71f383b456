/*
 * Turns registry values into the raw bytes handed to the registry: a string becomes its characters
 * plus one zero byte, and a number becomes four bytes, lowest first.
 */
#include "regsetup/core/registry_value.h"

namespace regsetup {

RegistryValue RegistryValue::String(std::string_view name, std::string_view text) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return RegistryValue(name, kTypeString, std::move(data));
}

RegistryValue RegistryValue::Dword(std::string_view name, std::uint32_t number) {
  std::vector<std::uint8_t> data;
  // 0x12345678 becomes the bytes 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) {
    data.push_back(static_cast<std::uint8_t>(number >> shift));
  }
  return RegistryValue(name, kTypeDword, std::move(data));
}

}  // namespace regsetup
