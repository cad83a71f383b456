// The caller-owned state of one asynchronous streaming transfer: what to call back, the IRP
// and URB memory reused for every submission, and what the submission recorded.
#pragma once

#include <cstdint>
#include <span>

#include "platform/kernel/nt_status.h"
#include "platform/usbstack/irp.h"
#include "platform/usbstack/urb.h"
#include "usb/interface_entry.h"

namespace tvb {

class UsbTransport;

struct StreamTransferContext {
  // Runs in the USB completion context, at up to dispatch level: it must not block.
  using Callback = void (*)(void* user_data, NTSTATUS status, std::uint32_t byte_count,
                            StreamTransferContext* context);

  UsbTransport* transport = nullptr;  // set by the submission
  std::uint32_t pipe_index = 0;       // set by the submission
  InterfaceEntry entry;               // set by the submission
  Callback callback = nullptr;
  void* user_data = nullptr;
  // Allocated by the caller for the lower device's stack depth, reused for every submission.
  usbstack::Irp* irp = nullptr;
  // The URB memory: the request block and the room for its isochronous packet descriptors
  // (152 + 12 x n bytes in the stack's layout for n packets; a bulk transfer needs none).
  usbstack::Urb* urb = nullptr;
  std::span<usbstack::IsoPacketDescriptor> packet_room;
  std::uint32_t expected_length = 0;  // set by the submission: the bytes requested
};

}  // namespace tvb
