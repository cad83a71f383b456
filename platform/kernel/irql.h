// Interrupt request levels: the level of the calling thread, raised for the USB completion
// context, and the check that code which may block runs at passive level.
#pragma once

#include <cstdint>

namespace tvb {

enum class Irql : std::uint8_t { kPassive = 0, kApc = 1, kDispatch = 2 };

Irql CurrentIrql();

// Raises the calling thread's level for the life of the object (like KeRaiseIrql and
// KeLowerIrql in one). Raising to a lower level than the current one is a caller error.
class IrqlScope {
 public:
  explicit IrqlScope(Irql level);
  ~IrqlScope();
  IrqlScope(const IrqlScope&) = delete;
  IrqlScope& operator=(const IrqlScope&) = delete;

 private:
  Irql previous_;
};

// Called by every primitive that may block. Above passive level this is a driver bug: test
// builds report it; the call itself goes on, as a kernel would only crash later.
void CheckMayBlock(const char* what);

}  // namespace tvb
