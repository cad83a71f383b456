// The transport-stream interfaces' sink: the USB payload copied unchanged into the OffsetOut
// space of a transport-stream pin's buffers (the digital TV and encoder output pins), each
// completed when full.
#pragma once

#include "streaming/buffer_fill_sink.h"

namespace tvb {

class TransportStreamSink : public BufferFillSink {
 public:
  TransportStreamSink();
};

}  // namespace tvb
