// One asynchronous USB transfer of a stream engine's pool: its buffer, its IRP and URB
// memory, what its last completion delivered, and the links of the engine's completed list.
// The engine owns it from Start to Stop; in between it is queued in the USB stack, on the
// completed list or in the worker's hands.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/pool.h"
#include "platform/usbstack/irp.h"
#include "platform/usbstack/urb.h"
#include "usb/pool_array.h"
#include "usb/stream_transfer_context.h"

namespace tvb {

class StreamEngine;

struct StreamTransfer {
  // What every transfer of a pool looks like, fixed by the pipe when the engine starts.
  struct Layout {
    std::uint32_t buffer_size = 0;  // bytes submitted per transfer
    std::uint32_t packets = 0;      // isochronous packets per transfer; 0 for bulk
  };

  // A transfer with its zeroed buffer (rounded up to a multiple of 8 bytes), an IRP for
  // `stack_size` stack locations and its zeroed URB memory; empty when any allocation fails,
  // with whatever was allocated for it freed again.
  static Pool::Ptr<StreamTransfer> Create(const Layout& layout, std::uint8_t stack_size,
                                          StreamEngine& engine, std::uint32_t index);

  // The bytes handed to the transport for each submission.
  std::span<std::uint8_t> Submitted() { return buffer.span().first(layout.buffer_size); }

  // Calls `sink` with each piece of payload the last completion brought, as a span of the
  // transfer buffer: every non-empty isochronous packet in packet order, or the bytes a bulk
  // transfer received.
  template <typename Sink>
  void ForEachChunk(bool bulk, Sink&& sink) {
    const std::span<const std::uint8_t> submitted = Submitted();
    if (bulk) {
      // A short bulk transfer brings fewer bytes than its buffer holds; only those are data.
      sink(submitted.first(std::min<std::size_t>(completed_length, submitted.size())));
      return;
    }
    for (const usbstack::IsoPacketDescriptor& packet : urb->iso_packets) {
      if (packet.length == 0) continue;
      // A descriptor that points outside the buffer cannot be trusted.
      if (packet.offset > submitted.size() || packet.length > submitted.size() - packet.offset) {
        continue;
      }
      sink(submitted.subspan(packet.offset, packet.length));
    }
  }

  // Completed-list links and the flag that keeps the transfer from being listed twice.
  StreamTransfer* next = nullptr;
  StreamTransfer* previous = nullptr;
  bool on_list = false;

  Layout layout;
  PoolArray<std::uint8_t> buffer;
  Pool::Ptr<usbstack::Irp> irp;
  // The URB memory: the request block and its isochronous packet descriptors.
  Pool::Ptr<usbstack::Urb> urb;
  PoolArray<usbstack::IsoPacketDescriptor> packets;
  // Bytes of the last completion; 0 when it failed or brought nothing.
  std::uint32_t completed_length = 0;
  StreamTransferContext context;
  StreamEngine* engine = nullptr;
  std::uint32_t index = 0;
};

}  // namespace tvb
