// An opened registry key: a light handle (registry and path) with typed value access.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/reg_value.h"
#include "platform/kernel/registry.h"

namespace tvb {

// The handle names its key by path, so it stays safe to use when the key is deleted meanwhile:
// every operation then reports STATUS_OBJECT_NAME_NOT_FOUND. A default-constructed handle is
// not open and every operation reports STATUS_INVALID_DEVICE_STATE.
//
// Typed queries return STATUS_OBJECT_NAME_NOT_FOUND for a missing value and
// STATUS_OBJECT_TYPE_MISMATCH for a value of another type or of a malformed size (a DWORD must be
// 4 bytes, a QWORD 8). QueryValue returns any value as it is stored.
class RegistryKey {
 public:
  RegistryKey() = default;

  bool IsOpen() const { return registry_ != nullptr; }
  // The path spelled as the keys were created, root in long form.
  const std::string& path() const { return path_; }

  // Subkey paths are relative to this key and may have several components ("DriverData\XBarPin0").
  NTSTATUS OpenSubkey(std::string_view relative, RegistryKey* key) const;
  NTSTATUS CreateSubkey(std::string_view relative, RegistryKey* key) const;
  // Deletes this key with its subkeys; the handle then refers to a missing key.
  NTSTATUS DeleteKey() const;

  NTSTATUS QueryValue(std::string_view name, RegValue* value) const;
  NTSTATUS QueryDword(std::string_view name, std::uint32_t* value) const;
  NTSTATUS QueryQword(std::string_view name, std::uint64_t* value) const;
  // REG_SZ or REG_EXPAND_SZ (not expanded), up to the first zero character, as UTF-8.
  NTSTATUS QueryString(std::string_view name, std::string* value) const;
  NTSTATUS QueryMultiString(std::string_view name, std::vector<std::string>* value) const;
  NTSTATUS QueryBinary(std::string_view name, std::vector<std::uint8_t>* value) const;

  NTSTATUS SetValue(std::string_view name, RegType type, std::span<const std::uint8_t> data) const;
  NTSTATUS SetDword(std::string_view name, std::uint32_t value) const;
  NTSTATUS SetQword(std::string_view name, std::uint64_t value) const;
  // Stores UTF-8 text as REG_SZ (or REG_EXPAND_SZ) data.
  NTSTATUS SetString(std::string_view name, std::string_view value,
                     RegType type = RegType::kSz) const;
  NTSTATUS SetMultiString(std::string_view name, const std::vector<std::string>& value) const;
  NTSTATUS SetBinary(std::string_view name, std::span<const std::uint8_t> value) const;
  NTSTATUS DeleteValue(std::string_view name) const;

  NTSTATUS EnumerateSubkeys(std::vector<std::string>* names) const;
  NTSTATUS EnumerateValues(std::vector<RegValue>* values) const;

 private:
  friend class Registry;
  RegistryKey(Registry* registry, std::string path) : registry_(registry), path_(std::move(path)) {}

  std::string SubkeyPath(std::string_view relative) const;
  // Queries the value and checks its type (and, when size is not 0, its size).
  NTSTATUS QueryTyped(std::string_view name, std::span<const RegType> types, std::size_t size,
                      RegValue* value) const;

  Registry* registry_ = nullptr;
  std::string path_;
};

}  // namespace tvb
