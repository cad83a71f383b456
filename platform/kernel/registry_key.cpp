// Typed value access on an opened registry key.
#include "platform/kernel/registry_key.h"

#include <algorithm>
#include <array>

namespace tvb {

namespace {

// The accepted types for each typed query; a string query takes REG_SZ or REG_EXPAND_SZ, and each
// of the other kinds takes exactly one type.
constexpr std::array<RegType, 1> kDwordTypes = {RegType::kDword};
constexpr std::array<RegType, 1> kQwordTypes = {RegType::kQword};
constexpr std::array<RegType, 2> kStringTypes = {RegType::kSz, RegType::kExpandSz};
constexpr std::array<RegType, 1> kMultiStringTypes = {RegType::kMultiSz};
constexpr std::array<RegType, 1> kBinaryTypes = {RegType::kBinary};

// Reads the bytes as a little-endian integer by walking from the last byte to the first and
// shifting the running value left by one byte each step: {0x78, 0x56, 0x34, 0x12} gives
// 0x12345678, and empty data gives 0.
std::uint64_t LittleEndian(const std::vector<std::uint8_t>& data) {
  std::uint64_t value = 0;
  // The post-decrement test checks i before it is lowered, so an empty vector never enters the
  // loop and the unsigned index does not wrap.
  for (std::size_t i = data.size(); i-- > 0;) value = value << 8 | data[i];
  return value;
}

}  // namespace

// The relative path is appended after a single backslash with no checks of its own; any validation
// happens in the Registry call that receives the joined path.
std::string RegistryKey::SubkeyPath(std::string_view relative) const {
  return path_ + '\\' + std::string(relative);
}

// Opening cannot create anything, so the joined full path is enough here, unlike CreateSubkey.
NTSTATUS RegistryKey::OpenSubkey(std::string_view relative, RegistryKey* key) const {
  if (!IsOpen()) return STATUS_INVALID_DEVICE_STATE;
  return registry_->OpenKey(SubkeyPath(relative), key);
}

// Passes this key's path and the relative part separately so Registry can insist that this key
// still exists; a handle to a deleted key therefore cannot bring it back.
NTSTATUS RegistryKey::CreateSubkey(std::string_view relative, RegistryKey* key) const {
  if (!IsOpen()) return STATUS_INVALID_DEVICE_STATE;
  return registry_->CreateSubkey(path_, relative, key);
}

// The handle keeps its path afterwards, so later calls on it report the key as missing rather than
// failing as unopened.
NTSTATUS RegistryKey::DeleteKey() const {
  if (!IsOpen()) return STATUS_INVALID_DEVICE_STATE;
  return registry_->DeleteKey(path_);
}

NTSTATUS RegistryKey::QueryValue(std::string_view name, RegValue* value) const {
  if (!IsOpen()) return STATUS_INVALID_DEVICE_STATE;
  return registry_->QueryValue(path_, name, value);
}

// The raw value lands in the caller's RegValue before the checks, so on a mismatch it still holds
// the stored value; the typed wrappers pass a local and convert only on success.
NTSTATUS RegistryKey::QueryTyped(std::string_view name, std::span<const RegType> types,
                                 std::size_t size, RegValue* value) const {
  const NTSTATUS status = QueryValue(name, value);
  if (!NT_SUCCESS(status)) return status;
  if (std::find(types.begin(), types.end(), value->type) == types.end()) {
    return STATUS_OBJECT_TYPE_MISMATCH;
  }
  // A size of 0 accepts any length, as the string, multi-string and binary queries ask; a
  // REG_DWORD stored as 3 bytes passes the type test and fails here.
  if (size != 0 && value->data.size() != size) return STATUS_OBJECT_TYPE_MISMATCH;
  return STATUS_SUCCESS;
}

NTSTATUS RegistryKey::QueryDword(std::string_view name, std::uint32_t* value) const {
  RegValue stored;
  const NTSTATUS status = QueryTyped(name, kDwordTypes, 4, &stored);
  // The size check guarantees exactly 4 bytes, so the narrowing cast loses nothing.
  if (NT_SUCCESS(status)) *value = static_cast<std::uint32_t>(LittleEndian(stored.data));
  return status;
}

NTSTATUS RegistryKey::QueryQword(std::string_view name, std::uint64_t* value) const {
  RegValue stored;
  const NTSTATUS status = QueryTyped(name, kQwordTypes, 8, &stored);
  if (NT_SUCCESS(status)) *value = LittleEndian(stored.data);
  return status;
}

NTSTATUS RegistryKey::QueryString(std::string_view name, std::string* value) const {
  RegValue stored;
  const NTSTATUS status = QueryTyped(name, kStringTypes, 0, &stored);
  if (NT_SUCCESS(status)) *value = StringFromData(stored.data);
  return status;
}

NTSTATUS RegistryKey::QueryMultiString(std::string_view name,
                                       std::vector<std::string>* value) const {
  RegValue stored;
  const NTSTATUS status = QueryTyped(name, kMultiStringTypes, 0, &stored);
  if (NT_SUCCESS(status)) *value = MultiStringFromData(stored.data);
  return status;
}

NTSTATUS RegistryKey::QueryBinary(std::string_view name, std::vector<std::uint8_t>* value) const {
  RegValue stored;
  const NTSTATUS status = QueryTyped(name, kBinaryTypes, 0, &stored);
  // The local copy is not used again, so its bytes are moved out instead of copied.
  if (NT_SUCCESS(status)) *value = std::move(stored.data);
  return status;
}

// Every typed setter encodes its bytes and ends here, so the open check for writes lives only in
// this method.
NTSTATUS RegistryKey::SetValue(std::string_view name, RegType type,
                               std::span<const std::uint8_t> data) const {
  if (!IsOpen()) return STATUS_INVALID_DEVICE_STATE;
  return registry_->SetValue(path_, name, type, data);
}

NTSTATUS RegistryKey::SetDword(std::string_view name, std::uint32_t value) const {
  return SetValue(name, RegType::kDword, DwordData(value));
}

NTSTATUS RegistryKey::SetQword(std::string_view name, std::uint64_t value) const {
  return SetValue(name, RegType::kQword, QwordData(value));
}

// The type argument is passed through unchecked, so the encoded text is stored under whatever type
// the caller names.
NTSTATUS RegistryKey::SetString(std::string_view name, std::string_view value, RegType type) const {
  return SetValue(name, type, StringData(value));
}

NTSTATUS RegistryKey::SetMultiString(std::string_view name,
                                     const std::vector<std::string>& value) const {
  return SetValue(name, RegType::kMultiSz, MultiStringData(value));
}

NTSTATUS RegistryKey::SetBinary(std::string_view name, std::span<const std::uint8_t> value) const {
  return SetValue(name, RegType::kBinary, value);
}

NTSTATUS RegistryKey::DeleteValue(std::string_view name) const {
  if (!IsOpen()) return STATUS_INVALID_DEVICE_STATE;
  return registry_->DeleteValue(path_, name);
}

NTSTATUS RegistryKey::EnumerateSubkeys(std::vector<std::string>* names) const {
  if (!IsOpen()) return STATUS_INVALID_DEVICE_STATE;
  return registry_->EnumerateSubkeys(path_, names);
}

NTSTATUS RegistryKey::EnumerateValues(std::vector<RegValue>* values) const {
  if (!IsOpen()) return STATUS_INVALID_DEVICE_STATE;
  return registry_->EnumerateValues(path_, values);
}

}  // namespace tvb
