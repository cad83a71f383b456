// The helper's whole run: learn the machine and the argument, run the installer, write the
// registry, and end with exit code 0 whatever happened on the way.
#pragma once

#include "regsetup/core/build_settings.h"
#include "regsetup/core/setup_system.h"

namespace regsetup {

// Returns the program's exit code, always 0: the installer reports its own failures to the
// user, and a package that is installed but not listed is no reason to fail a setup.
int RunSetup(const BuildSettings& settings, SetupSystem& system);

}  // namespace regsetup
