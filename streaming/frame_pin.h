// What a stream sink needs of a capture pin: its kind, its next buffer, completion of the oldest
// buffer handed out, and the picture geometry that the pin's format gives. The capture pins
// implement it; the engines and the parser's sinks use nothing else of a pin.
#pragma once

#include <cstdint>

#include "streaming/frame_buffer.h"

namespace tvb {

// The pin kinds that decide which sink serves a pin.
enum class PinKind : std::uint32_t {
  kVideo = 0,
  kAudio = 1,
  kVbi = 2,
  kTs1 = 4,
  kClosedCaption = 5,
  kTs2 = 6,
};

class FramePin {
 public:
  virtual PinKind GetPinKind() const = 0;
  // The next queued buffer, or nullptr unless the pin runs and has one. The buffer stays valid
  // until CompleteFrame completes it.
  virtual FrameBuffer* AcquireFrame() = 0;
  // Completes the oldest buffer handed out by AcquireFrame; flags go to the pin's frame
  // information.
  virtual void CompleteFrame(std::uint32_t flags) = 0;
  virtual std::uint32_t GetLineStride() const = 0;
  virtual std::uint32_t GetLineBytes() const = 0;
  virtual std::uint32_t GetHeight() const = 0;
  virtual bool IsSingleField() const = 0;
  // Whether each frame line keeps only the luma samples of the bridge's UYVY line (Y8: one
  // byte per pixel, GetLineBytes / 2 bytes of the line); other formats take the line as sent.
  virtual bool IsLumaOnly() const { return false; }

 protected:
  ~FramePin() = default;
};

}  // namespace tvb
