// The transport-stream sink.
#include "streaming/transport_stream_sink.h"

namespace tvb {

namespace {
// Passed to the transport-stream pin's frame information step with every full buffer.
constexpr std::uint32_t kTransportStreamFrameFlags = 3;
}  // namespace

TransportStreamSink::TransportStreamSink()
    : BufferFillSink(Window::kOffsetOut, kTransportStreamFrameFlags) {}

}  // namespace tvb
