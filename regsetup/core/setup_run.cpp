/*
 * Runs the helper once: it reads the facts and the argument, builds the plan, and runs the
 * installer before writing any key, in plan order.
 */
#include "regsetup/core/setup_run.h"

#include "regsetup/core/setup_plan.h"

namespace regsetup {

int RunSetup(const BuildSettings& settings, SetupSystem& system) {
  const OsFacts facts = system.ReadOsFacts();
  const std::optional<std::wstring> argument = system.FirstArgument();
  const SetupPlan plan = SetupPlan::Make(settings, facts, argument);
  // The registry keys are written only after RunInstaller returns, and no outcome changes the exit
  // code.
  if (plan.Installer()) system.RunInstaller(*plan.Installer());
  for (const RegistryKeyWrite& write : plan.KeyWrites()) system.WriteKey(write);
  return 0;
}

}  // namespace regsetup
