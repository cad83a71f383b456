// The receiver filter's capture pin as a BDA application runs it: connected with the format
// data intersection offers for its own range (whole frames of 320 packets), run with buffers
// always queued, and read frame by frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/bda_guids.h"
#include "cli/capture_stream.h"
#include "cli/failure.h"
#include "platform/kernel/clock.h"
#include "platform/ks/client.h"
#include "platform/ks/filter_handle.h"

namespace tvb::cli {

class TransportCapture {
 public:
  TransportCapture() = default;
  TransportCapture(const TransportCapture&) = delete;
  TransportCapture& operator=(const TransportCapture&) = delete;
  ~TransportCapture() { Close(); }

  // Opens the filter at `link` (a receiver, or the MPEG encoder), connects its transport-stream
  // pin `pin` and runs it.
  std::optional<Failure> Start(ks::Client& client, const std::string& link,
                               std::uint32_t pin = kReceiverCapturePin);
  // The next full frame, or STATUS_TIMEOUT / the pin's failure. The bytes stay valid until
  // the next call.
  NTSTATUS Next(Timeout timeout, std::span<const std::uint8_t>* frame);
  // Stops the pin and closes pin and filter.
  void Close();
  // As an application learns it: the receiver's device interface went away.
  static bool Removed(ks::Client& client, const std::string& link);

 private:
  std::unique_ptr<ks::FilterHandle> filter_;
  CaptureStream stream_;
  bool pending_requeue_ = false;
};

}  // namespace tvb::cli
