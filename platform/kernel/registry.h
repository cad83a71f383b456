// The configuration registry: a tree of keys holding typed values, addressed by paths such as
// "HKLM\SYSTEM\CurrentControlSet\...\DriverData".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/reg_value.h"

namespace tvb {

class RegistryKey;

// Paths are backslash-separated; the first component is one of the predefined roots, by its
// long or short name (HKEY_LOCAL_MACHINE / HKLM, HKEY_CURRENT_USER / HKCU, HKEY_CLASSES_ROOT /
// HKCR, HKEY_USERS / HKU, HKEY_CURRENT_CONFIG / HKCC). The roots always exist and cannot be
// deleted. Key and value names compare without regard to ASCII case and keep the case they were
// created with. Subkeys enumerate in case-insensitive name order, values in creation order (both
// as the kernel does). Every operation is atomic under the registry's own lock.
class Registry {
 public:
  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

  // The machine-wide registry that the driver's key lookups go to.
  static Registry& System();

  // The path with its root in long form, e.g. "HKEY_LOCAL_MACHINE\SYSTEM";
  // STATUS_OBJECT_PATH_NOT_FOUND for an unknown root, STATUS_INVALID_PARAMETER for an empty path or
  // an empty component.
  static NTSTATUS NormalizePath(std::string_view path, std::string* normalized);

  // STATUS_OBJECT_NAME_NOT_FOUND when the key does not exist.
  NTSTATUS OpenKey(std::string_view path, RegistryKey* key);
  // Creates the key and any missing parents; opens it when it exists already.
  NTSTATUS CreateKey(std::string_view path, RegistryKey* key);
  // Creates the relative path (and its missing parts) below an existing key; the parent must
  // exist, so that a handle to a deleted key does not bring it back.
  NTSTATUS CreateSubkey(std::string_view parent, std::string_view relative, RegistryKey* key);
  // Deletes the key with all its subkeys and values.
  NTSTATUS DeleteKey(std::string_view path);

  // The value with its type and raw data; STATUS_OBJECT_NAME_NOT_FOUND when the key or the value
  // does not exist.
  NTSTATUS QueryValue(std::string_view path, std::string_view name, RegValue* value);
  // Creates or replaces the value; the key must exist. A replaced value keeps its place.
  NTSTATUS SetValue(std::string_view path, std::string_view name, RegType type,
                    std::span<const std::uint8_t> data);
  NTSTATUS DeleteValue(std::string_view path, std::string_view name);

  // Names of the direct subkeys, in case-insensitive order.
  NTSTATUS EnumerateSubkeys(std::string_view path, std::vector<std::string>* names);
  // All values of the key, in creation order.
  NTSTATUS EnumerateValues(std::string_view path, std::vector<RegValue>* values);

  // Removes every key below the roots (test and simulator set-up).
  void Clear();

 private:
  struct Node;

  // Walks the normalized path; nullptr when a component is missing.
  Node* Find(const std::string& normalized);
  // Looks a path up under the lock's protection; the status says why nothing was found.
  NTSTATUS FindKey(std::string_view path, Node** node);
  // Creates the components of the normalized path from the depth-th on below node (the lock
  // held); the handle, when asked for, names the whole path.
  void CreateBelow(Node* node, const std::string& normalized, std::size_t depth, RegistryKey* key);
  // The path of an existing key spelled as its keys were created (the lock held).
  std::string StoredPath(const std::string& normalized);

  std::mutex lock_;
  std::unique_ptr<Node> top_;  // parent of the predefined roots
};

}  // namespace tvb
