// regsetup: runs the driver-package installer for the machine's architecture, waits for it,
// and lists the package among the installed software. It shows no window and always exits
// with 0: the installer shows its own errors.
#include <windows.h>

#include "regsetup/core/setup_run.h"
#include "regsetup/core/shipped_build_settings.h"
#include "regsetup/win32/win32_setup_system.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  regsetup::Win32SetupSystem system;
  return regsetup::RunSetup(regsetup::kShippedBuildSettings, system);
}
