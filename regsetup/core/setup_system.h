// The operating-system calls the helper makes, behind one interface: the Windows program
// implements them with the Win32 API, the tests with a recording stand-in.
#pragma once

#include <optional>
#include <string>

#include "regsetup/core/installer_command.h"
#include "regsetup/core/os_facts.h"
#include "regsetup/core/registry_key_write.h"

namespace regsetup {

class SetupSystem {
 public:
  virtual ~SetupSystem() = default;

  virtual OsFacts ReadOsFacts() = 0;
  // The first command-line argument after the program's name; none when there is none.
  virtual std::optional<std::wstring> FirstArgument() = 0;
  // Starts the installer, with this program's environment and current directory, and waits
  // for it to end, however long it takes. A failure to start is not reported: the helper
  // goes on with the registry either way.
  virtual void RunInstaller(const InstallerCommand& installer) = 0;
  // Creates or opens the key under HKEY_LOCAL_MACHINE and writes its values, each attempted
  // whatever happened to the others.
  virtual void WriteKey(const RegistryKeyWrite& write) = 0;
};

}  // namespace regsetup
