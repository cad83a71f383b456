// The audio capture pin: frame size by sample rate, the decoder's rate at acquire, and the
// intersection that offers 48 kHz stereo.
#include "streaming/audio_capture_pin.h"

#include <algorithm>

#include "decoders/audio_decoder.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/capture_format_layout.h"
#include "streaming/stream_control.h"

namespace tvb {

namespace {

namespace layout = capture_layout;

// frame_size is rate / 100 samples times 2 channels times 2 bytes, e.g. 48000 gives 480 * 4 =
// 1920.
struct RateFrame {
  std::uint32_t rate;
  std::uint32_t frame_size;  // 10 ms of 16-bit stereo
};
// Only these four rates are accepted, and any other rate maps to a frame size of 0.
constexpr RateFrame kRateFrames[] = {
    {32000, 1280},
    {44100, 1764},
    {48000, 1920},
    {96000, 3840},
};

// KSDATAFORMAT head and WAVEFORMATEX.
constexpr std::size_t kAudioFormatSize = 82;
// This is the WAVEFORMATEX format tag for PCM.
constexpr std::uint16_t kWaveFormatPcm = 1;

// A format too short to hold the rate yields 0, which has no table entry, so Create rejects it.
std::uint32_t FormatSampleRate(std::span<const std::uint8_t> format) {
  if (format.size() < layout::kWaveSamplesPerSec + 4) return 0;
  return ks::LoadLe32(format, layout::kWaveSamplesPerSec);
}

}  // namespace

// Only creation is specific to this pin; close, processing and device state use the shared
// CapturePin handlers.
const ks::PinDispatch kAudioCapturePinDispatch{
    .create = AudioCapturePin::Create,
    .close = CapturePin::Close,
    .process = CapturePin::Process,
    .set_device_state = CapturePin::SetDeviceState,
};

// Create checks that the rate has a nonzero frame size before it constructs the pin.
AudioCapturePin::AudioCapturePin(StreamControl* streams, ks::Pin& pin, std::uint32_t sample_rate)
    : CapturePin(streams, pin, FrameSizeForRate(sample_rate), kFrameDuration),
      sample_rate_(sample_rate) {}

PinKind AudioCapturePin::GetPinKind() const {
  return PinKind::kAudio;
}

NTSTATUS AudioCapturePin::SetState(ks::PinState to, ks::PinState from) {
  StreamControl* control = streams();
  if (control == nullptr) return STATUS_UNSUCCESSFUL;
  // The decoder's rate is set only on the stop-to-acquire step and only after the stream is
  // claimed; other transitions go straight to the base class.
  if (to == ks::PinState::kAcquire && from == ks::PinState::kStop) {
    if (!control->AcquireStream(*this)) return STATUS_INSUFFICIENT_RESOURCES;
    if (control->analog().AudioDecoder) control->analog().AudioDecoder->SetSampleRate(sample_rate_);
  }
  return CapturePin::SetState(to, from);
}

std::uint32_t AudioCapturePin::FrameSizeForRate(std::uint32_t sample_rate) {
  const auto* entry = std::find_if(std::begin(kRateFrames), std::end(kRateFrames),
                                   [&](const RateFrame& e) { return e.rate == sample_rate; });
  return entry == std::end(kRateFrames) ? 0 : entry->frame_size;
}

NTSTATUS AudioCapturePin::Create(ks::Pin& pin) {
  StreamControl* control = StreamControl::Of(pin.filter());
  const std::uint32_t rate = FormatSampleRate(pin.connection_format());
  const std::uint32_t frame_size = FrameSizeForRate(rate);
  if (frame_size == 0) return STATUS_INVALID_PARAMETER;
  // If EditFraming fails below, the pin object is not attached to the pin.
  Pool::Ptr<CapturePin> object = Pool::Make<AudioCapturePin>(kDriverPoolTag, control, pin, rate);
  if (!object) return STATUS_INSUFFICIENT_RESOURCES;
  // The framing asks for kFrames buffers of frame_size bytes each, e.g. 10 buffers of 1920 bytes
  // at 48 kHz.
  const NTSTATUS status = EditFraming(pin, kFrames, frame_size);
  if (!NT_SUCCESS(status)) return status;
  // Attaching comes last, so the pin gets its context only when every step succeeded.
  Attach(pin, std::move(object));
  return STATUS_SUCCESS;
}

NTSTATUS AudioCapturePin::Intersect(ks::Filter& filter, std::uint32_t, ks::DataRange caller_range,
                                    ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                                    std::size_t* data_size) {
  if (StreamControl::Of(filter) == nullptr) return STATUS_UNSUCCESSFUL;
  // A WAVEFORMATEX caller range must be long enough and match the limit bytes; a GUID_NULL
  // specifier is accepted unchecked, and any other specifier fails.
  if (layout::SpecifierIs(caller_range, layout::KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)) {
    if (caller_range.size() < layout::kAudioRangeMinSize ||
        !layout::BytesEqual(caller_range, matching_range, layout::kAudioRangeLimits,
                            layout::kAudioRangeLimitsSize)) {
      return STATUS_NO_MATCH;
    }
  } else if (!layout::SpecifierIs(caller_range, ks::GUID_NULL)) {
    return STATUS_NO_MATCH;
  }
  // Any status from the buffer check other than success is returned before anything is written.
  const NTSTATUS status = layout::CheckResultBuffer(buffer, kAudioFormatSize, data_size);
  if (status != STATUS_SUCCESS) return status;
  std::copy_n(matching_range.begin(), ks::kDataRangeHeaderSize, buffer.begin());
  // 82 is the 64-byte head plus 18 bytes of WAVEFORMATEX, which starts at offset 64.
  ks::StoreLe32(buffer, layout::kFormatSize, kAudioFormatSize);
  // WAVEFORMATEX: 48 kHz 16-bit stereo PCM.
  layout::StoreLe16(buffer, 64, kWaveFormatPcm);
  layout::StoreLe16(buffer, 66, 2);
  ks::StoreLe32(buffer, 68, 48000);
  // The byte rate is 48000 * 4 = 192000 and the block align is 2 channels * 2 bytes = 4; the extra
  // size is 0.
  ks::StoreLe32(buffer, 72, 192000);
  layout::StoreLe16(buffer, 76, 4);
  layout::StoreLe16(buffer, 78, 16);
  layout::StoreLe16(buffer, 80, 0);
  return STATUS_SUCCESS;
}

}  // namespace tvb
