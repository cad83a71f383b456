// The raw-audio sink.
#include "streaming/raw_audio_sink.h"

namespace tvb {

namespace {
// Passed to the audio pin's frame information step with every full buffer.
constexpr std::uint32_t kAudioFrameFlags = 2;
}  // namespace

RawAudioSink::RawAudioSink() : BufferFillSink(Window::kHeader, kAudioFrameFlags) {}

}  // namespace tvb
