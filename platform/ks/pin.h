// A pin instance (KSPIN): made on a filter when an application connects a pin type with a data
// format. It carries the driver's context, a descriptor of its own that the driver may edit
// copy-on-write (with its allocator framing), the connection format, the device and client
// states, the reference clock the graph gave it, and the queue of the application's buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/ks/completion_queue.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/object_bag.h"
#include "platform/ks/reference_clock.h"
#include "platform/ks/request_gate.h"
#include "platform/ks/stream_buffer.h"
#include "platform/ks/stream_pointer.h"
#include "platform/ks/stream_queue.h"

namespace tvb::ks {

class Device;
class Filter;

class Pin {
 public:
  Pin(Filter& filter, std::uint32_t id, std::uint64_t instance, const PinDescriptor& descriptor,
      std::vector<std::uint8_t> format, std::shared_ptr<CompletionQueue> completions);
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  Filter& filter() const { return filter_; }
  Device& device() const;
  // The pin type: the index of its descriptor in the filter's pin list.
  std::uint32_t id() const { return id_; }

  // The filter's pin descriptor until the first edit, this pin's copy afterwards. KsEdit of
  // the descriptor (and, through bag().Edit, of its allocator framing) for this pin alone.
  const PinDescriptor& descriptor() const { return *descriptor_; }
  NTSTATUS EditDescriptor(PinDescriptor** writable, std::uint32_t tag = kDriverPoolTag) {
    return bag_.Edit(descriptor_, writable, tag);
  }
  // Freed when the pin closes, after the driver's close routine.
  ObjectBag& bag() { return bag_; }
  void* context() const { return context_; }
  void set_context(void* context) { context_ = context; }

  // The data format the pin is connected with (KSDATAFORMAT bytes). Read it in the pin's
  // dispatch routines, which the framework serializes with format changes.
  std::span<const std::uint8_t> connection_format() const { return connection_format_; }

  // DeviceState: the last state the driver accepted. ClientState: the state the application
  // asked for while a change runs (so a pin leaving run hands out no more buffers before the
  // driver hears of it), afterwards the state reached.
  PinState device_state() const { return device_state_; }
  PinState client_state() const { return client_state_; }

  // StreamHeaderSize: the header size (KSSTREAM_HEADER and the pin's extended header) that
  // applications are asked to use; 56 until the driver sets it, usually in its create routine.
  std::uint32_t stream_header_size() const { return stream_header_size_; }
  void set_stream_header_size(std::uint32_t size) { stream_header_size_ = size; }

  // KsPinGetLeadingEdgeStreamPointer: null when no buffer waits at the edge.
  StreamPointer* GetLeadingEdgeStreamPointer(StreamPointerState state);
  // KsPinGetFirstCloneStreamPointer: the oldest clone, or null.
  StreamPointer* GetFirstCloneStreamPointer();
  // KsPinGetReferenceClockInterface: one more reference on the graph's clock for this pin, or
  // STATUS_DEVICE_NOT_READY when the pin has none.
  NTSTATUS GetReferenceClockInterface(std::shared_ptr<ReferenceClock>* clock) const;
  // KsPinGetNextSiblingPin: the next pin of the same type on the filter; hold the filter's
  // control mutex.
  Pin* NextSibling() const;

 private:
  friend class Filter;
  friend class PinHandle;

  // The framework's side, on behalf of the application.
  // Runs the accepted format through the driver's format and create routines. `ranges` are the
  // pin type's ranges that match the format, in order.
  NTSTATUS Create(std::span<const DataRange> ranges);
  // Offers the format to the driver's format routine with each of `ranges` in turn, as long as
  // it answers STATUS_NO_MATCH: a format may match a range by its GUIDs and still lie outside
  // it (a 625-line size against a 525-line range), and the next range may take it.
  NTSTATUS OfferFormat(std::span<const std::uint8_t> old_format, std::span<const DataRange> ranges);
  // Walks to `to` one neighbouring state at a time, calling the driver for each step.
  NTSTATUS SetState(PinState to);
  NTSTATUS SetDataFormat(std::span<const std::uint8_t> format);
  NTSTATUS Submit(StreamBuffer& buffer);
  void SetMasterClock(std::shared_ptr<ReferenceClock> clock);
  // Down to stop whatever the driver says, the close routine, the queue emptied.
  NTSTATUS Close();
  // Calls the process routine while buffers wait and the state lets data flow.
  void Process();
  // One step of the state walk, with what the queue does at it.
  NTSTATUS StepLocked(PinState to, bool forced);

  Filter& filter_;
  const std::uint32_t id_;
  const std::uint64_t instance_;
  const PinDescriptor* descriptor_;
  void* context_ = nullptr;
  std::vector<std::uint8_t> connection_format_;  // changed under the filter control mutex
  std::atomic<PinState> device_state_{PinState::kStop};
  std::atomic<PinState> client_state_{PinState::kStop};
  std::atomic<std::uint32_t> stream_header_size_{kStreamHeaderSize};
  mutable std::mutex clock_lock_;  // guards clock_ only
  std::shared_ptr<ReferenceClock> clock_;
  Mutex process_{LockClass::kPinProcess};
  RequestGate gate_;  // the application's requests in progress; closing drains it
  ObjectBag bag_;
  StreamQueue queue_;
};

}  // namespace tvb::ks
