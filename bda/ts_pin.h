// The transport-stream capture pin of the receiver filters: a capture pin whose frames hold
// 320 transport packets, filled byte for byte by the stream engine of its transport-stream
// interface (TS1 for the primary receiver, TS2 for the second) and never realigned to packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bda/transport_ranges.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/filter.h"
#include "platform/ks/pin.h"
#include "platform/ks/pin_dispatch.h"
#include "streaming/capture_pin.h"
#include "streaming/stream_control.h"

namespace tvb {

template <PinKind Kind>
class TsPin : public CapturePin {
 public:
  static constexpr std::uint32_t kFrames = 20;
  static constexpr std::uint32_t kFrameSize = kTransportFrameSize;

  TsPin(StreamControl* streams, ks::Pin& pin) : CapturePin(streams, pin, kFrameSize, 0) {}

  PinKind GetPinKind() const override { return Kind; }

  static NTSTATUS Create(ks::Pin& pin);
};

using TsPinFirst = TsPin<PinKind::kTs1>;
using TsPinSecond = TsPin<PinKind::kTs2>;

extern const ks::PinDispatch kTsPinFirstDispatch;
extern const ks::PinDispatch kTsPinSecondDispatch;

// Any range offered for the pin gets the pin's one format; with no buffer, its size
// (STATUS_BUFFER_OVERFLOW), with a short one STATUS_BUFFER_TOO_SMALL.
NTSTATUS IntersectCapture(ks::Filter& filter, std::uint32_t pin_id, ks::DataRange caller_range,
                          ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                          std::size_t* data_size);

}  // namespace tvb
