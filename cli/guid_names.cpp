// GUID look-ups for display.
#include "cli/guid_names.h"

namespace tvb::cli {

// Linear scan where the first equal GUID wins; an unlisted GUID yields an empty view.
std::string_view NameOf(std::span<const NamedGuid> table, const ks::Guid& guid) {
  for (const NamedGuid& entry : table) {
    if (entry.guid == guid) return entry.name;
  }
  return {};
}

std::string Describe(std::span<const NamedGuid> table, const ks::Guid& guid) {
  const std::string_view name = NameOf(table, guid);
  // An entry whose name is empty also falls back to the bare GUID.
  if (name.empty()) return guid.ToString();
  return std::string(name) + " " + guid.ToString();
}

}  // namespace tvb::cli
