// The closed-caption pin: the line-21 byte pairs of the caption stream, two bytes a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ks/filter.h"
#include "platform/ks/pin_dispatch.h"
#include "streaming/capture_pin.h"

namespace tvb {

class CaptionPin : public CapturePin {
 public:
  static constexpr std::uint32_t kFrames = 8;
  static constexpr std::uint32_t kFrameSize = 2;

  CaptionPin(StreamControl* streams, ks::Pin& pin);

  PinKind GetPinKind() const override;

  static NTSTATUS Create(ks::Pin& pin);
  static NTSTATUS Intersect(ks::Filter& filter, std::uint32_t pin_id, ks::DataRange caller_range,
                            ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                            std::size_t* data_size);
};

extern const ks::PinDispatch kCaptionPinDispatch;

}  // namespace tvb
