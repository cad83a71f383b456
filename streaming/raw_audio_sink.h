// The audio interface's sink: plain PCM bytes poured into the audio pin's buffers (the
// stream header's data), each completed with the audio frame flags when full.
#pragma once

#include "streaming/buffer_fill_sink.h"

namespace tvb {

class RawAudioSink : public BufferFillSink {
 public:
  RawAudioSink();
};

}  // namespace tvb
