// The lower USB device that the driver's transport sends its requests to (the bus driver
// and, behind it, the hardware; here the virtual bridge of sim/ implements it).
#pragma once

#include <cstdint>

#include "platform/kernel/nt_status.h"
#include "platform/usbstack/irp.h"

namespace tvb::usbstack {

class LowerDevice {
 public:
  virtual ~LowerDevice() = default;

  // The I/O stack depth that IRPs sent here must have.
  virtual std::uint8_t StackSize() const = 0;

  // IoCallDriver. The device either completes the IRP before returning (Irp::Complete) and
  // returns the final status, or returns STATUS_PENDING and completes it later, possibly from
  // another thread; a pending IRP can be cancelled.
  virtual NTSTATUS CallDriver(Irp& irp) = 0;
};

}  // namespace tvb::usbstack
