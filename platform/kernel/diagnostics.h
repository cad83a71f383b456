// Reports of rule violations found by the test-build checks (lock order, blocking above
// passive level, virtual-time deadlocks). The driver keeps no log; these are for developers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tvb {

// Test builds check lock order and blocking above passive level; release builds do not.
#ifdef TVB_CHECKS
inline constexpr bool kChecksEnabled = true;
#else
inline constexpr bool kChecksEnabled = false;
#endif

enum class ViolationKind { kLockOrder, kBlockingAbovePassive, kVirtualDeadlock, kLeak };

struct Violation {
  ViolationKind kind;
  std::string text;
};

class Diagnostics {
 public:
  // Records a violation (and prints it to stderr so that it is seen even if nobody asks).
  static void Report(ViolationKind kind, std::string text);
  // Returns the violations recorded so far and forgets them.
  static std::vector<Violation> Take();
};

const char* ViolationKindName(ViolationKind kind);

}  // namespace tvb
