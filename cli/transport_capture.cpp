// Running the transport-stream capture pin.
#include "cli/transport_capture.h"

#include <vector>

#include "cli/bda_guids.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::cli {

namespace {

// 20 frames of the pin's allocator, all queued: the driver never waits for a buffer.
constexpr std::uint32_t kQueuedFrames = 20;

}  // namespace

std::optional<Failure> TransportCapture::Start(ks::Client& client, const std::string& link,
                                               std::uint32_t pin) {
  NTSTATUS status = client.OpenFilter(link, &filter_);
  if (!NT_SUCCESS(status)) return Failure{"cannot open the transport-stream filter", status};
  std::vector<ks::PinInfo> pins;
  status = filter_->GetPins(&pins);
  // Checks that `pin` is within the pin list, and that the pin has a data range, before indexing
  // it.
  if (!NT_SUCCESS(status) || pins.size() <= pin || pins[pin].data_ranges.empty()) {
    return Failure{"the filter has no transport-stream pin", status};
  }
  std::vector<std::uint8_t> format;
  // The format the pin proposes for its own first data range is the one the stream is opened with.
  status = CaptureStream::Intersect(*filter_, pin, pins[pin].data_ranges.front(), &format);
  if (!NT_SUCCESS(status)) return Failure{"the transport-stream pin offers no format", status};
  status = stream_.Open(*filter_, pin, format, kQueuedFrames);
  // Runs only after a successful Open; one message covers a failure of either step.
  if (NT_SUCCESS(status)) status = stream_.Run();
  if (!NT_SUCCESS(status)) return Failure{"cannot run the transport-stream pin", status};
  return std::nullopt;
}

NTSTATUS TransportCapture::Next(Timeout timeout, std::span<const std::uint8_t>* frame) {
  // The frame returned by the previous call goes back to the pin only now, which is why its bytes
  // stay valid until this call.
  if (pending_requeue_) {
    pending_requeue_ = false;
    const NTSTATUS status = stream_.Requeue();
    if (!NT_SUCCESS(status)) return status;
  }
  const NTSTATUS status = stream_.Next(timeout, frame);
  // Only STATUS_SUCCESS hands out a frame; after a timeout or failure there is nothing to give
  // back.
  pending_requeue_ = status == STATUS_SUCCESS;
  return status;
}

void TransportCapture::Close() {
  if (stream_.open()) {
    stream_.Stop();
    stream_.Close();
  }
  // Cleared so that a later Start does not requeue a frame of the closed stream.
  pending_requeue_ = false;
  // Close may run twice, since the destructor calls it; by then filter_ is null and the stream is
  // no longer open.
  if (filter_) filter_->Close();
  filter_.reset();
}

bool TransportCapture::Removed(ks::Client& client, const std::string& link) {
  // A link that is listed but disabled also counts as removed.
  for (const ks::DeviceInterfaceInfo& info :
       client.EnumerateInterfaces(ks::KSCATEGORY_BDA_RECEIVER_COMPONENT)) {
    if (info.symbolic_link == link && info.enabled) return false;
  }
  return true;
}

}  // namespace tvb::cli
