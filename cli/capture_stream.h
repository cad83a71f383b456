// One pin of the capture filter as the capture uses it: connected with the format that data
// intersection offers (adjusted by the caller), run, and kept fed with empty buffers so the
// driver never waits for one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/pin_handle.h"
#include "platform/ks/stream_buffer.h"

namespace tvb::cli {

class CaptureStream {
 public:
  CaptureStream() = default;
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  // The format pin type `pin_id` offers within `range` (one of its own ranges, as a graph
  // builder passes them back).
  static NTSTATUS Intersect(ks::FilterHandle& filter, std::uint32_t pin_id,
                            std::span<const std::uint8_t> range, std::vector<std::uint8_t>* format);

  // Connects the pin with `format` and queues `buffers` buffers of its framing.
  NTSTATUS Open(ks::FilterHandle& filter, std::uint32_t pin_id,
                std::span<const std::uint8_t> format, std::uint32_t buffers);
  NTSTATUS Run();
  // The next buffer back, or STATUS_TIMEOUT / the pin's failure; a filled one gives its bytes
  // in `data` until Requeue.
  NTSTATUS Next(std::optional<Timeout> timeout, std::span<const std::uint8_t>* data);
  // Queues the buffer Next returned again.
  NTSTATUS Requeue();
  // Stops the pin; the buffers still queued come back cancelled.
  NTSTATUS Stop();
  void Close();
  // KSPROPERTY_DROPPEDFRAMES_CURRENT: the frames the driver dropped since the pin ran.
  NTSTATUS DroppedFrames(std::uint64_t* drops);

  bool open() const { return pin_ != nullptr; }
  // The frame information after the stream header of the buffer Next returned.
  std::span<const std::uint8_t> extended_header() const;

 private:
  std::unique_ptr<ks::PinHandle> pin_;
  ks::StreamBuffer buffer_;
};

}  // namespace tvb::cli
