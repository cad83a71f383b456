// The transport-stream capture pin.
#include "bda/ts_pin.h"

#include <algorithm>

namespace tvb {

// The pin needs its filter's StreamControl; the object is made first, then the framing is set to
// kFrames frames of kFrameSize (20 of 320*188 = 60160 bytes), and the object is attached only once
// both have succeeded.
template <PinKind Kind>
NTSTATUS TsPin<Kind>::Create(ks::Pin& pin) {
  StreamControl* control = StreamControl::Of(pin.filter());
  if (control == nullptr) return STATUS_UNSUCCESSFUL;
  Pool::Ptr<CapturePin> object = Pool::Make<TsPin<Kind>>(kDriverPoolTag, control, pin);
  if (!object) return STATUS_INSUFFICIENT_RESOURCES;
  // A failed edit destroys the object: the pin stays without one.
  const NTSTATUS status = EditFraming(pin, kFrames, kFrameSize);
  if (!NT_SUCCESS(status)) return status;
  Attach(pin, std::move(object));
  return STATUS_SUCCESS;
}

// These explicit instantiations give Create a definition for both dispatch tables below.
template class TsPin<PinKind::kTs1>;
template class TsPin<PinKind::kTs2>;

const ks::PinDispatch kTsPinFirstDispatch{
    .create = TsPinFirst::Create,
    .close = CapturePin::Close,
    .process = CapturePin::Process,
    .set_device_state = CapturePin::SetDeviceState,
};

const ks::PinDispatch kTsPinSecondDispatch{
    .create = TsPinSecond::Create,
    .close = CapturePin::Close,
    .process = CapturePin::Process,
    .set_device_state = CapturePin::SetDeviceState,
};

NTSTATUS IntersectCapture(ks::Filter&, std::uint32_t, ks::DataRange, ks::DataRange matching_range,
                          std::span<std::uint8_t> buffer, std::size_t* data_size) {
  // A null data_size is refused before anything else, since the overflow and success paths write
  // through it.
  if (data_size == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  if (buffer.empty()) {
    *data_size = kCaptureRangeSize;
    return STATUS_BUFFER_OVERFLOW;
  }
  // A non-empty buffer shorter than 64 bytes does not learn the size; only an empty one does.
  if (buffer.size() < kCaptureRangeSize || matching_range.size() < kCaptureRangeSize) {
    return STATUS_BUFFER_TOO_SMALL;
  }
  std::copy_n(matching_range.begin(), kCaptureRangeSize, buffer.begin());
  *data_size = kCaptureRangeSize;
  return STATUS_SUCCESS;
}

}  // namespace tvb
