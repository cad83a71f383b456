// The audio capture pin: 16-bit stereo PCM in buffers of 10 ms, at the sample rate of its
// format, which it also gives the audio decoder when it claims its stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ks/filter.h"
#include "platform/ks/pin_dispatch.h"
#include "streaming/capture_pin.h"

namespace tvb {

class AudioCapturePin : public CapturePin {
 public:
  static constexpr std::uint32_t kFrames = 10;
  static constexpr std::int64_t kFrameDuration = 100'000;  // 10 ms

  AudioCapturePin(StreamControl* streams, ks::Pin& pin, std::uint32_t sample_rate);

  PinKind GetPinKind() const override;
  NTSTATUS SetState(ks::PinState to, ks::PinState from) override;

  // Bytes of 10 ms of 16-bit stereo at `sample_rate`; 0 for a rate the pin does not offer.
  static std::uint32_t FrameSizeForRate(std::uint32_t sample_rate);

  static NTSTATUS Create(ks::Pin& pin);
  static NTSTATUS Intersect(ks::Filter& filter, std::uint32_t pin_id, ks::DataRange caller_range,
                            ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                            std::size_t* data_size);

 private:
  const std::uint32_t sample_rate_;
};

extern const ks::PinDispatch kAudioCapturePinDispatch;

}  // namespace tvb
