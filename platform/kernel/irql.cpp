// Per-thread interrupt request level.
#include "platform/kernel/irql.h"

#include <string>

#include "platform/kernel/diagnostics.h"

namespace tvb {
namespace {

// Each thread has its own level, starting at passive; an IrqlScope on one thread never changes
// another's.
thread_local Irql current_irql = Irql::kPassive;

const char* IrqlName(Irql level) {
  switch (level) {
    case Irql::kPassive:
      return "PASSIVE_LEVEL";
    case Irql::kApc:
      return "APC_LEVEL";
    case Irql::kDispatch:
      return "DISPATCH_LEVEL";
  }
  return "?";
}

}  // namespace

Irql CurrentIrql() {
  return current_irql;
}

IrqlScope::IrqlScope(Irql level) : previous_(current_irql) {
  // A lower level leaves the current one in place; the destructor still restores the level saved
  // at construction.
  if (level > current_irql) current_irql = level;
}

IrqlScope::~IrqlScope() {
  current_irql = previous_;
}

void CheckMayBlock(const char* what) {
  // In release builds nothing is reported; the caller goes on in both cases.
  if (kChecksEnabled && current_irql != Irql::kPassive) {
    Diagnostics::Report(ViolationKind::kBlockingAbovePassive,
                        std::string(what) + " called at " + IrqlName(current_irql));
  }
}

}  // namespace tvb
