// One registry value as the helper writes it: name, type and the exact bytes handed to the
// ANSI registry call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace regsetup {

class RegistryValue {
 public:
  // Value types as the registry numbers them.
  static constexpr std::uint32_t kTypeString = 1;  // REG_SZ
  static constexpr std::uint32_t kTypeDword = 4;   // REG_DWORD, little-endian

  // A string value: its characters and the terminating zero, so "6.0.111.16" is 11 bytes.
  static RegistryValue String(std::string_view name, std::string_view text);
  // A 32-bit number in the byte order of the registry's DWORD.
  static RegistryValue Dword(std::string_view name, std::uint32_t number);

  const std::string& Name() const { return name_; }
  std::uint32_t Type() const { return type_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }

  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;

 private:
  RegistryValue(std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data)
      : name_(name), type_(type), data_(std::move(data)) {}

  std::string name_;
  std::uint32_t type_;
  std::vector<std::uint8_t> data_;
};

}  // namespace regsetup
