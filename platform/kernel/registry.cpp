// The registry tree behind one lock: keys indexed by upper-cased name, values in creation order.
#include "platform/kernel/registry.h"

#include <algorithm>
#include <array>

#include "platform/kernel/registry_key.h"

namespace tvb {

namespace {

// Each root accepts its full or its short spelling.
struct RootName {
  std::string_view long_name;
  std::string_view short_name;
};

// The five top-level keys that Clear creates; NormalizePath rewrites either spelling to long_name.
constexpr std::array<RootName, 5> kRoots = {{
    {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_CURRENT_USER", "HKCU"},
    {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_USERS", "HKU"},
    {"HKEY_CURRENT_CONFIG", "HKCC"},
}};

// ASCII-only, so bytes from 0x80, such as UTF-8 letters, must match exactly; used for child map
// keys, so "Software" and "SOFTWARE" are one key.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return Upper(a) == Upper(b);
}

// Splits "A\B\C" into its components; false when a component is empty.
bool SplitPath(std::string_view path, std::vector<std::string_view>* components) {
  components->clear();
  while (true) {
    const std::size_t slash = path.find('\\');
    const std::string_view part = path.substr(0, slash);
    if (part.empty()) return false;
    components->push_back(part);
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

// name keeps the spelling given when the key was created; lookups go through upper-cased map keys.
struct Registry::Node {
  std::string name;
  std::map<std::string, std::unique_ptr<Node>> children;  // by upper-cased name
  std::vector<RegValue> values;

  Node* Child(std::string_view child_name) const {
    const auto found = children.find(Upper(child_name));
    return found == children.end() ? nullptr : found->second.get();
  }

  // Linear, case-insensitive search; values.end() when there is no such name.
  std::vector<RegValue>::iterator Value(std::string_view value_name) {
    return std::find_if(values.begin(), values.end(), [value_name](const RegValue& value) {
      return EqualNoCase(value.name, value_name);
    });
  }
};

// top_ is an unnamed node whose children are the roots; Clear creates them.
Registry::Registry() : top_(std::make_unique<Node>()) {
  Clear();
}

Registry::~Registry() = default;

// One instance per process, built on first call; function-local static initialization is
// thread-safe in C++.
Registry& Registry::System() {
  static Registry system;
  return system;
}

// Only the root is rewritten: "hklm\Software" becomes "HKEY_LOCAL_MACHINE\Software", and other
// components keep their case. This touches no shared state, so it runs without lock_.
NTSTATUS Registry::NormalizePath(std::string_view path, std::string* normalized) {
  std::vector<std::string_view> components;
  if (!SplitPath(path, &components)) return STATUS_INVALID_PARAMETER;
  const auto root = std::find_if(kRoots.begin(), kRoots.end(), [&](const RootName& candidate) {
    return EqualNoCase(components[0], candidate.long_name) ||
           EqualNoCase(components[0], candidate.short_name);
  });
  if (root == kRoots.end()) return STATUS_OBJECT_PATH_NOT_FOUND;
  std::string result(root->long_name);
  for (std::size_t i = 1; i < components.size(); ++i) {
    result += '\\';
    result += components[i];
  }
  *normalized = std::move(result);
  return STATUS_SUCCESS;
}

// Expects a normalized path and lock_ held by the caller; walking from top_ resolves the root
// first, and null means some component is missing.
Registry::Node* Registry::Find(const std::string& normalized) {
  std::vector<std::string_view> components;
  SplitPath(normalized, &components);
  Node* node = top_.get();
  for (const std::string_view component : components) {
    node = node->Child(component);
    if (node == nullptr) return nullptr;
  }
  return node;
}

// Child is not null-checked, so every component must exist: call only after Find succeeded or
// CreateBelow ran. The result uses stored spelling, e.g. "software" asked for a key created as
// "SOFTWARE" yields "SOFTWARE".
std::string Registry::StoredPath(const std::string& normalized) {
  std::vector<std::string_view> components;
  SplitPath(normalized, &components);
  std::string stored;
  const Node* node = top_.get();
  for (const std::string_view component : components) {
    node = node->Child(component);
    if (!stored.empty()) stored += '\\';
    stored += node->name;
  }
  return stored;
}

// Takes no lock; QueryValue and the other callers lock first.
NTSTATUS Registry::FindKey(std::string_view path, Node** node) {
  std::string normalized;
  const NTSTATUS status = NormalizePath(path, &normalized);
  if (!NT_SUCCESS(status)) return status;
  *node = Find(normalized);
  return *node == nullptr ? STATUS_OBJECT_NAME_NOT_FOUND : STATUS_SUCCESS;
}

NTSTATUS Registry::OpenKey(std::string_view path, RegistryKey* key) {
  std::string normalized;
  const NTSTATUS status = NormalizePath(path, &normalized);
  if (!NT_SUCCESS(status)) return status;
  std::lock_guard<std::mutex> guard(lock_);
  if (Find(normalized) == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  *key = RegistryKey(this, StoredPath(normalized));
  return STATUS_SUCCESS;
}

// depth is how many components are already resolved to node. operator[] inserts an empty pointer
// for a missing name, which is filled here; existing keys keep their first spelling. The caller
// holds lock_.
void Registry::CreateBelow(Node* node, const std::string& normalized, std::size_t depth,
                           RegistryKey* key) {
  std::vector<std::string_view> components;
  SplitPath(normalized, &components);
  for (std::size_t i = depth; i < components.size(); ++i) {
    std::unique_ptr<Node>& child = node->children[Upper(components[i])];
    if (child == nullptr) {
      child = std::make_unique<Node>();
      child->name = std::string(components[i]);
    }
    node = child.get();
  }
  if (key != nullptr) *key = RegistryKey(this, StoredPath(normalized));
}

NTSTATUS Registry::CreateKey(std::string_view path, RegistryKey* key) {
  std::string normalized;
  const NTSTATUS status = NormalizePath(path, &normalized);
  if (!NT_SUCCESS(status)) return status;
  std::lock_guard<std::mutex> guard(lock_);
  // Creating a key that already exists also succeeds.
  CreateBelow(top_.get(), normalized, 0, key);
  return STATUS_SUCCESS;
}

NTSTATUS Registry::CreateSubkey(std::string_view parent, std::string_view relative,
                                RegistryKey* key) {
  std::string parent_path;
  NTSTATUS status = NormalizePath(parent, &parent_path);
  if (!NT_SUCCESS(status)) return status;
  std::string normalized;
  // Normalizing the joined path rejects empty or doubled separators in relative: "HKLM\A" plus
  // "B\C" gives "HKEY_LOCAL_MACHINE\A\B\C".
  status = NormalizePath(parent_path + '\\' + std::string(relative), &normalized);
  if (!NT_SUCCESS(status)) return status;
  // Component count of the parent: "HKEY_LOCAL_MACHINE\A" has one backslash, so depth 2 and
  // creation starts at "B".
  const auto depth =
      static_cast<std::size_t>(std::count(parent_path.begin(), parent_path.end(), '\\')) + 1;
  std::lock_guard<std::mutex> guard(lock_);
  Node* node = Find(parent_path);
  // Unlike CreateKey, the parent must already exist.
  if (node == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  CreateBelow(node, normalized, depth, key);
  return STATUS_SUCCESS;
}

NTSTATUS Registry::DeleteKey(std::string_view path) {
  std::string normalized;
  const NTSTATUS status = NormalizePath(path, &normalized);
  if (!NT_SUCCESS(status)) return status;
  const std::size_t last_slash = normalized.rfind('\\');
  // A normalized root has no backslash, so roots cannot be deleted.
  if (last_slash == std::string::npos) return STATUS_INVALID_PARAMETER;  // a root
  std::lock_guard<std::mutex> guard(lock_);
  Node* parent = Find(normalized.substr(0, last_slash));
  if (parent == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  // Erasing the owning pointer frees the whole subtree with its values.
  const std::size_t erased = parent->children.erase(Upper(normalized.substr(last_slash + 1)));
  return erased == 0 ? STATUS_OBJECT_NAME_NOT_FOUND : STATUS_SUCCESS;
}

NTSTATUS Registry::QueryValue(std::string_view path, std::string_view name, RegValue* value) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* node = nullptr;
  const NTSTATUS status = FindKey(path, &node);
  if (!NT_SUCCESS(status)) return status;
  const auto found = node->Value(name);
  if (found == node->values.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  *value = *found;
  return STATUS_SUCCESS;
}

NTSTATUS Registry::SetValue(std::string_view path, std::string_view name, RegType type,
                            std::span<const std::uint8_t> data) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* node = nullptr;
  const NTSTATUS status = FindKey(path, &node);
  if (!NT_SUCCESS(status)) return status;
  auto found = node->Value(name);
  // New values are appended, which keeps creation order; an existing value keeps its position and
  // name spelling while its type and data are replaced.
  if (found == node->values.end()) {
    node->values.push_back(RegValue{std::string(name), type, {}});
    found = node->values.end() - 1;
  }
  found->type = type;
  found->data.assign(data.begin(), data.end());
  return STATUS_SUCCESS;
}

NTSTATUS Registry::DeleteValue(std::string_view path, std::string_view name) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* node = nullptr;
  const NTSTATUS status = FindKey(path, &node);
  if (!NT_SUCCESS(status)) return status;
  const auto found = node->Value(name);
  if (found == node->values.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  node->values.erase(found);
  return STATUS_SUCCESS;
}

NTSTATUS Registry::EnumerateSubkeys(std::string_view path, std::vector<std::string>* names) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* node = nullptr;
  const NTSTATUS status = FindKey(path, &node);
  if (!NT_SUCCESS(status)) return status;
  names->clear();
  // Map order, so names come sorted by upper-cased name rather than in creation order, each in its
  // stored spelling.
  for (const auto& [upper, child] : node->children) names->push_back(child->name);
  return STATUS_SUCCESS;
}

NTSTATUS Registry::EnumerateValues(std::string_view path, std::vector<RegValue>* values) {
  std::lock_guard<std::mutex> guard(lock_);
  Node* node = nullptr;
  const NTSTATUS status = FindKey(path, &node);
  if (!NT_SUCCESS(status)) return status;
  *values = node->values;
  return STATUS_SUCCESS;
}

void Registry::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  // All keys go, and the five roots come back empty; long_name is already upper case, so it
  // matches the key Child looks up.
  top_->children.clear();
  for (const RootName& root : kRoots) {
    auto node = std::make_unique<Node>();
    node->name = std::string(root.long_name);
    top_->children[std::string(root.long_name)] = std::move(node);
  }
}

}  // namespace tvb
