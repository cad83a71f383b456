// Delivers the two closed-caption bytes of a caption packet into one buffer of the
// closed-caption pin.
#pragma once

#include <cstdint>

#include "platform/kernel/mutex.h"
#include "streaming/frame_pin.h"

namespace tvb {

class CaptionSink {
 public:
  CaptionSink() = default;
  CaptionSink(const CaptionSink&) = delete;
  CaptionSink& operator=(const CaptionSink&) = delete;

  void AttachPin(FramePin* pin);
  void DetachPin();
  // Stores the two caption bytes in the next buffer and completes it; dropped without a
  // pin or a free buffer.
  void Deliver(std::uint8_t first, std::uint8_t second);

 private:
  // The caption buffer's flags tell the pin that the frame carries two bytes.
  static constexpr std::uint32_t kCaptionFlags = 2;

  FramePin* pin_ = nullptr;
  Mutex lock_{LockClass::kSinkLock};
};

}  // namespace tvb
