// A key under HKEY_LOCAL_MACHINE to create or open for writing, in a given registry view, and
// the values to write into it.
#pragma once

#include <string>
#include <vector>

#include "regsetup/core/registry_value.h"

namespace regsetup {

enum class RegistryView {
  kDefault,  // the view of this 32-bit program: redirected under Wow6432Node on x64
  k64Bit,    // the machine's own 64-bit view (KEY_WOW64_64KEY)
};

struct RegistryKeyWrite {
  std::string path;  // below HKEY_LOCAL_MACHINE
  RegistryView view = RegistryView::kDefault;
  std::vector<RegistryValue> values;

  friend bool operator==(const RegistryKeyWrite&, const RegistryKeyWrite&) = default;
};

}  // namespace regsetup
