// The closed-caption pin.
#include "streaming/caption_pin.h"

#include <algorithm>

#include "streaming/capture_format_layout.h"
#include "streaming/stream_control.h"

namespace tvb {

const ks::PinDispatch kCaptionPinDispatch{
    .create = CaptionPin::Create,
    .close = CapturePin::Close,
    .process = CapturePin::Process,
    .set_device_state = CapturePin::SetDeviceState,
};

CaptionPin::CaptionPin(StreamControl* streams, ks::Pin& pin)
    : CapturePin(streams, pin, kFrameSize, 0) {}

PinKind CaptionPin::GetPinKind() const {
  return PinKind::kClosedCaption;
}

// Fails without a StreamControl on the pin's filter; the framing becomes kFrames buffers of
// kFrameSize bytes, and only when that succeeds is the object attached to the pin.
NTSTATUS CaptionPin::Create(ks::Pin& pin) {
  StreamControl* control = StreamControl::Of(pin.filter());
  if (control == nullptr) return STATUS_UNSUCCESSFUL;
  Pool::Ptr<CapturePin> object = Pool::Make<CaptionPin>(kDriverPoolTag, control, pin);
  if (!object) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = EditFraming(pin, kFrames, kFrameSize);
  if (!NT_SUCCESS(status)) return status;
  Attach(pin, std::move(object));
  return STATUS_SUCCESS;
}

NTSTATUS CaptionPin::Intersect(ks::Filter&, std::uint32_t, ks::DataRange,
                               ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                               std::size_t* data_size) {
  // The result is only the data range header, copied from the matching range; a matching range
  // shorter than the header gives fewer bytes, and the caller's range is not used.
  const std::size_t size = std::min(matching_range.size(), ks::kDataRangeHeaderSize);
  const NTSTATUS status = capture_layout::CheckResultBuffer(buffer, size, data_size);
  // Any status other than STATUS_SUCCESS, success codes included, returns before the copy.
  if (status != STATUS_SUCCESS) return status;
  std::copy_n(matching_range.begin(), size, buffer.begin());
  return STATUS_SUCCESS;
}

}  // namespace tvb
