// Delivers the two closed-caption bytes of a caption packet into one buffer of the
// closed-caption pin.
#include "streaming/caption_sink.h"

#include <mutex>

namespace tvb {

void CaptionSink::AttachPin(FramePin* pin) {
  std::lock_guard guard(lock_);
  pin_ = pin;
}

void CaptionSink::DetachPin() {
  std::lock_guard guard(lock_);
  pin_ = nullptr;
}

void CaptionSink::Deliver(std::uint8_t first, std::uint8_t second) {
  std::lock_guard guard(lock_);
  if (pin_ == nullptr) return;
  FrameBuffer* frame = pin_->AcquireFrame();
  if (frame == nullptr) return;
  // A buffer too small for the pair is completed empty rather than overrun.
  if (frame->FrameExtent >= 2) {
    frame->Data[0] = first;
    frame->Data[1] = second;
    frame->DataUsed = 2;
  } else {
    frame->DataUsed = 0;
  }
  pin_->CompleteFrame(kCaptionFlags);
}

}  // namespace tvb
