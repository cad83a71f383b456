// An application's handle to a connected pin: its state, data format, allocator framing and
// properties, and the buffers it queues on the pin and gets back with their stream headers.
// Every call may come from any thread, also at the same time (one thread feeding buffers,
// another reading them back, a third changing the state).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/allocator_framing.h"
#include "platform/ks/completion_queue.h"
#include "platform/ks/device.h"
#include "platform/ks/pin_dispatch.h"
#include "platform/ks/reference_clock.h"
#include "platform/ks/stream_buffer.h"

namespace tvb::ks {

class Pin;
class PnpManager;

// Requests on a handle whose pin the system closed (its filter or device went) fail with
// STATUS_NO_SUCH_DEVICE, requests after Close with STATUS_INVALID_HANDLE; buffers already back
// can still be read.
class PinHandle {
 public:
  PinHandle(const PinHandle&) = delete;
  PinHandle& operator=(const PinHandle&) = delete;
  // Closes the pin if it is still open.
  ~PinHandle();

  // Down to stop through every state in between, then the driver's close routine; every buffer
  // not yet back comes back cancelled.
  NTSTATUS Close();

  // KSPROPERTY_CONNECTION_STATE: the pin walks one state at a time and stops at the first
  // step the driver refuses (its status is returned).
  NTSTATUS SetState(PinState state);
  NTSTATUS GetState(PinState* state);
  // KSPROPERTY_CONNECTION_DATAFORMAT. STATUS_INVALID_DEVICE_REQUEST for a pin of fixed format
  // or without a format routine, STATUS_NO_MATCH outside the pin's ranges, otherwise the
  // driver's answer (a refused format leaves the old one).
  NTSTATUS SetDataFormat(std::span<const std::uint8_t> format);
  NTSTATUS GetDataFormat(std::vector<std::uint8_t>* format);
  // KSPROPERTY_CONNECTION_ALLOCATORFRAMING_EX: STATUS_NOT_FOUND when the pin states none.
  NTSTATUS GetAllocatorFraming(AllocatorFraming* framing);
  // KSPROPERTY_STREAM_MASTERCLOCK: the graph's clock for the pin (null: none).
  NTSTATUS SetMasterClock(std::shared_ptr<ReferenceClock> clock);
  // A property request on the pin's own property sets (see FilterHandle::Property).
  NTSTATUS Property(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                    std::size_t* bytes_returned);

  // A buffer as the pin asks for them: a zeroed header of the pin's stream header size (Size
  // and FrameExtent set) and data of the framing's frame size.
  NTSTATUS NewBuffer(StreamBuffer* buffer);
  // Queues the buffer (then left empty) on a pin that is not stopped; see
  // StreamQueue::Submit for the failures (the buffer then stays with the caller).
  NTSTATUS Submit(StreamBuffer&& buffer);
  // The next buffer back from the pin, in the order they were queued, with its status: see
  // CompletionQueue::Pop.
  NTSTATUS WaitCompleted(std::optional<Timeout> timeout, StreamBuffer* buffer);
  // Buffers back and not yet read.
  std::size_t CompletedCount() const { return completions_->size(); }

 private:
  friend class FilterHandle;
  PinHandle(PnpManager& system, DeviceId device_id, std::uint64_t filter_id, std::uint64_t instance,
            std::shared_ptr<CompletionQueue> completions);

  NTSTATUS Call(const std::function<NTSTATUS(Pin&)>& call);

  PnpManager& system_;
  DeviceId device_id_;
  std::uint64_t filter_id_;
  std::uint64_t instance_;
  std::shared_ptr<CompletionQueue> completions_;
  std::atomic<bool> open_{true};
};

}  // namespace tvb::ks
