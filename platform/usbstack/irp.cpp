// I/O request packets: reuse, the next stack location, cancellation and completion.
#include "platform/usbstack/irp.h"

#include <utility>

#include "platform/kernel/irql.h"

namespace tvb::usbstack {

void Irp::Reuse(NTSTATUS status) {
  // IoReuseIrp: the stack locations (and with them the completion routine) start afresh.
  major_function_ = 0;
  ioctl_ = 0;
  urb_ = nullptr;
  port_status_ = nullptr;
  completion_ = nullptr;
  io_status_ = IoStatusBlock{status, 0};
  std::lock_guard guard(cancel_mutex_);
  cancel_routine_ = nullptr;
  cancelled_ = false;
}

void Irp::SetNextInternalControl(std::uint32_t ioctl, Urb* urb, std::uint32_t* port_status) {
  major_function_ = kIrpMjInternalDeviceControl;
  ioctl_ = ioctl;
  urb_ = urb;
  port_status_ = port_status;
}

Irp::CancelRoutine Irp::SetCancelRoutine(CancelRoutine routine) {
  std::lock_guard guard(cancel_mutex_);
  return std::exchange(cancel_routine_, std::move(routine));
}

bool Irp::cancelled() const {
  std::lock_guard guard(cancel_mutex_);
  return cancelled_;
}

bool Irp::Cancel() {
  CancelRoutine routine;
  {
    std::lock_guard guard(cancel_mutex_);
    cancelled_ = true;
    // Taking the routine out under the lock is what makes cancel and complete exclusive: the
    // lower driver that wants to complete first takes it back with SetCancelRoutine(nullptr)
    // and, finding it gone, leaves the IRP to the routine that runs here.
    routine = std::exchange(cancel_routine_, nullptr);
  }
  if (!routine) return false;
  routine(*this);
  return true;
}

void Irp::Complete(NTSTATUS status) {
  {
    // A lower driver must have taken its cancel routine back; drop a forgotten one so that a
    // later Cancel cannot call into a request that is no longer pending.
    std::lock_guard guard(cancel_mutex_);
    cancel_routine_ = nullptr;
  }
  io_status_.status = status;
  if (!completion_) return;
  // The routine may reuse and resubmit this IRP, replacing completion_: run a copy.
  const CompletionRoutine routine = completion_;
  IrqlScope scope(Irql::kDispatch);
  routine(*this);
}

}  // namespace tvb::usbstack
