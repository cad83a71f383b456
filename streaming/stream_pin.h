// What the stream control needs of a streaming pin beyond the sinks' view of it: handing back
// the buffers the sinks still hold, and marking the next completed frame as a discontinuity
// (after a stream was suspended across a change of USB configuration).
#pragma once

#include "streaming/frame_pin.h"

namespace tvb {

class StreamPin : public FramePin {
 public:
  // Completes every buffer handed out by AcquireFrame and not completed yet.
  virtual void FlushFrames() = 0;
  virtual void SetDiscontinuity() = 0;

 protected:
  ~StreamPin() = default;
};

}  // namespace tvb
