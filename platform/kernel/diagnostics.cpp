// Violation reports of the test-build checks.
#include "platform/kernel/diagnostics.h"

#include <cstdio>
#include <mutex>

namespace tvb {
namespace {

// These function-local statics are built on first use, so a report made during static
// initialization still has a list and a lock.
std::mutex& ReportMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Violation>& Reports() {
  static std::vector<Violation> reports;
  return reports;
}

}  // namespace

const char* ViolationKindName(ViolationKind kind) {
  switch (kind) {
    case ViolationKind::kLockOrder:
      return "lock order";
    case ViolationKind::kBlockingAbovePassive:
      return "blocking above passive level";
    case ViolationKind::kVirtualDeadlock:
      return "virtual-time deadlock";
    case ViolationKind::kLeak:
      return "leak";
  }
  // A value outside the named enumerators falls through to "violation".
  return "violation";
}

void Diagnostics::Report(ViolationKind kind, std::string text) {
  // The line is printed before the lock is taken, so with several threads the stderr order can
  // differ from the order in the list.
  std::fprintf(stderr, "tvbridge check: %s: %s\n", ViolationKindName(kind), text.c_str());
  std::lock_guard guard(ReportMutex());
  Reports().push_back(Violation{kind, std::move(text)});
}

std::vector<Violation> Diagnostics::Take() {
  std::lock_guard guard(ReportMutex());
  std::vector<Violation> taken;
  // Swapping the list out under the lock returns every report made since the last Take and leaves
  // the list empty, so each report is handed out once.
  taken.swap(Reports());
  return taken;
}

}  // namespace tvb
