// The helper's system calls made with the Win32 API: the version and the native architecture,
// the command line, the installer's process, the registry.
#pragma once

#include "regsetup/core/setup_system.h"

namespace regsetup {

class Win32SetupSystem : public SetupSystem {
 public:
  OsFacts ReadOsFacts() override;
  std::optional<std::wstring> FirstArgument() override;
  void RunInstaller(const InstallerCommand& installer) override;
  void WriteKey(const RegistryKeyWrite& write) override;
};

}  // namespace regsetup
