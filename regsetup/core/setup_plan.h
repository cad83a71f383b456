// Everything the helper decides from the build settings, the machine and its command line:
// which installer to run and how, and which registry keys and values to write, in which view
// and in which order.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "regsetup/core/build_settings.h"
#include "regsetup/core/installer_command.h"
#include "regsetup/core/os_facts.h"
#include "regsetup/core/registry_key_write.h"

namespace regsetup {

class SetupPlan {
 public:
  // The plan for a machine described by `facts`, started with `first_argument` (none when the
  // command line has no argument).
  static SetupPlan Make(const BuildSettings& settings, const OsFacts& facts,
                        std::optional<std::wstring_view> first_argument);

  // The installer to run and wait for; none on an architecture without a package.
  const std::optional<InstallerCommand>& Installer() const { return installer_; }
  // The keys to write after the installer ended, in order: the package's Uninstall entry (x86
  // and x64 only), then, on Windows 7 only, the device override that marks the board as not
  // removable.
  const std::vector<RegistryKeyWrite>& KeyWrites() const { return key_writes_; }

 private:
  SetupPlan() = default;

  std::optional<InstallerCommand> installer_;
  std::vector<RegistryKeyWrite> key_writes_;
};

}  // namespace regsetup
