// A running capture pin.
#include "cli/capture_stream.h"

#include <algorithm>

#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/stream_header.h"

namespace tvb::cli {

namespace {

// Property set of the dropped-frames request; DroppedFrames asks it for item kDroppedFramesCurrent
// with a get request.
constexpr ks::Guid kPropsetDroppedFrames{"{C6E13344-30AC-11D0-A18C-00A02401DCD4}"};
constexpr std::uint32_t kDroppedFramesCurrent = 0;
constexpr std::size_t kDroppedFramesBytes = 48;  // header, PictureNumber, DropCount, frame size
// DroppedFrames reads the 64-bit drop count here as two little-endian 32-bit halves, the low half
// at 32 and the high half at 36.
constexpr std::size_t kDropCountOffset = 32;

}  // namespace

NTSTATUS CaptureStream::Intersect(ks::FilterHandle& filter, std::uint32_t pin_id,
                                  std::span<const std::uint8_t> range,
                                  std::vector<std::uint8_t>* format) {
  // IntersectDataRanges takes a list of ranges, so the one range is wrapped in a one-element
  // array.
  const ks::DataRange ranges[] = {range};
  return filter.IntersectDataRanges(pin_id, ranges, format);
}

NTSTATUS CaptureStream::Open(ks::FilterHandle& filter, std::uint32_t pin_id,
                             std::span<const std::uint8_t> format, std::uint32_t buffers) {
  NTSTATUS status = filter.CreatePin(pin_id, format, &pin_);
  if (!NT_SUCCESS(status)) return status;
  // A pin that is not stopped takes buffers; acquire gets its stream without starting it.
  status = pin_->SetState(ks::PinState::kPause);
  // The loop stops at the first failure of SetState, NewBuffer or Submit and returns it; pin_ is
  // already set then, so open() is true and the caller still has to Close. With buffers 0 the pin
  // is only paused.
  for (std::uint32_t i = 0; NT_SUCCESS(status) && i < buffers; ++i) {
    ks::StreamBuffer buffer;
    status = pin_->NewBuffer(&buffer);
    if (NT_SUCCESS(status)) status = pin_->Submit(std::move(buffer));
  }
  return status;
}

NTSTATUS CaptureStream::Run() {
  return pin_->SetState(ks::PinState::kRun);
}

NTSTATUS CaptureStream::Next(std::optional<Timeout> timeout, std::span<const std::uint8_t>* data) {
  // Clears the buffer from the previous Next; one that was not handed to Requeue first is dropped
  // here, and the pin is left with one fewer queued.
  buffer_ = {};
  const NTSTATUS status = pin_->WaitCompleted(timeout, &buffer_);
  // STATUS_TIMEOUT counts as success to NT_SUCCESS, yet no buffer came back.
  if (status != STATUS_SUCCESS) return status;
  // A buffer can come back with its own failure, such as the cancelled ones after Stop; that
  // status is returned and no data is given.
  if (!NT_SUCCESS(buffer_.status)) return buffer_.status;
  // A header too short for a stream header gives 0 bytes; DataUsed is clamped to the data's size,
  // so 1316 used of 4096 gives 1316 bytes and 5000 used gives 4096.
  const std::size_t used = buffer_.header.size() >= ks::kStreamHeaderSize
                               ? ks::StreamHeader(buffer_.header).DataUsed()
                               : 0;
  *data = std::span<const std::uint8_t>(buffer_.data).first(std::min(used, buffer_.data.size()));
  return STATUS_SUCCESS;
}

std::span<const std::uint8_t> CaptureStream::extended_header() const {
  const std::span<const std::uint8_t> header(buffer_.header);
  // Empty when the header is exactly the plain stream header.
  return header.size() > ks::kStreamHeaderSize ? header.subspan(ks::kStreamHeaderSize)
                                               : std::span<const std::uint8_t>();
}

NTSTATUS CaptureStream::Requeue() {
  // Marks the buffer pending again before submitting it; after the move the span Next gave and
  // extended_header no longer refer to it.
  buffer_.status = STATUS_PENDING;
  return pin_->Submit(std::move(buffer_));
}

NTSTATUS CaptureStream::Stop() {
  return pin_->SetState(ks::PinState::kStop);
}

NTSTATUS CaptureStream::DroppedFrames(std::uint64_t* drops) {
  std::vector<std::uint8_t> request =
      ks::RequestBytes(kPropsetDroppedFrames, kDroppedFramesCurrent, ks::KSPROPERTY_TYPE_GET);
  // Pads the request to the full structure; the reply starts as a copy of it, and `returned` is
  // not checked.
  request.resize(kDroppedFramesBytes);
  std::vector<std::uint8_t> reply(request);
  std::size_t returned = 0;
  const NTSTATUS status = pin_->Property(request, reply, &returned);
  if (!NT_SUCCESS(status)) return status;
  *drops = ks::LoadLe32(reply, kDropCountOffset) |
           std::uint64_t{ks::LoadLe32(reply, kDropCountOffset + 4)} << 32;
  return status;
}

void CaptureStream::Close() {
  // On a stream never opened, or already closed, pin_ is null and only the reset runs.
  if (pin_) pin_->Close();
  pin_.reset();
}

}  // namespace tvb::cli
