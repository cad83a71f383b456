// I/O request packets as the USB stack sees them: the next stack location (major function,
// internal control code and argument), a completion routine, cancellation and the final
// status. The driver reuses one IRP per request slot, as kernel drivers do.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/kernel/nt_status.h"
#include "platform/usbstack/urb.h"

namespace tvb::usbstack {

inline constexpr std::uint8_t kIrpMjInternalDeviceControl = 0x0F;
inline constexpr std::uint32_t kIoctlInternalUsbSubmitUrb = 0x00220003;
inline constexpr std::uint32_t kIoctlInternalUsbResetPort = 0x00220007;
inline constexpr std::uint32_t kIoctlInternalUsbGetPortStatus = 0x00220013;

struct IoStatusBlock {
  NTSTATUS status = STATUS_SUCCESS;
  std::uintptr_t information = 0;
};

class Irp {
 public:
  // Returns STATUS_MORE_PROCESSING_REQUIRED to keep the IRP with its owner.
  using CompletionRoutine = std::function<NTSTATUS(Irp&)>;
  using CancelRoutine = std::function<void(Irp&)>;

  explicit Irp(std::uint8_t stack_size) : stack_size_(stack_size) {}
  Irp(const Irp&) = delete;
  Irp& operator=(const Irp&) = delete;

  std::uint8_t stack_size() const { return stack_size_; }

  // IoReuseIrp: back to a fresh state for the same stack depth.
  void Reuse(NTSTATUS status = STATUS_SUCCESS);

  // The next (lower driver's) stack location.
  void SetNextInternalControl(std::uint32_t ioctl, Urb* urb, std::uint32_t* port_status);
  std::uint8_t major_function() const { return major_function_; }
  std::uint32_t ioctl() const { return ioctl_; }
  Urb* urb() const { return urb_; }
  std::uint32_t* port_status() const { return port_status_; }

  // IoSetCompletionRoutine with invoke on success, error and cancel.
  void SetCompletionRoutine(CompletionRoutine routine) { completion_ = std::move(routine); }

  IoStatusBlock& io_status() { return io_status_; }

  // Lower-driver side. While it holds the IRP pending it installs a cancel routine, and takes
  // it back before completing. Returns the previous routine (IoSetCancelRoutine).
  CancelRoutine SetCancelRoutine(CancelRoutine routine);
  bool cancelled() const;

  // IoCancelIrp: marks the IRP cancelled and calls the cancel routine if one is installed.
  bool Cancel();
  // IoCompleteRequest from the lower driver: sets the final status and runs the completion
  // routine in the completion context (dispatch level).
  void Complete(NTSTATUS status);

 private:
  std::uint8_t stack_size_;
  std::uint8_t major_function_ = 0;
  std::uint32_t ioctl_ = 0;
  Urb* urb_ = nullptr;
  std::uint32_t* port_status_ = nullptr;
  CompletionRoutine completion_;
  IoStatusBlock io_status_;
  mutable std::mutex cancel_mutex_;  // the cancel spin lock of the I/O manager
  CancelRoutine cancel_routine_;
  bool cancelled_ = false;
};

}  // namespace tvb::usbstack
