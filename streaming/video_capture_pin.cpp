// The video capture pin: geometry from the KS_VIDEOINFOHEADER, size acceptance against the
// ranges, intersection, format changes and the frame information.
#include "streaming/video_capture_pin.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "decoders/video_decoder.h"
#include "platform/ks/le_bytes.h"
#include "streaming/capture_format_layout.h"
#include "streaming/stream_control.h"
#include "streaming/stream_engine.h"

namespace tvb {

namespace {

namespace layout = capture_layout;

// KS_FRAME_INFO after the stream header.
constexpr std::uint32_t kFrameInfoSize = 72;
// "BoardType" whose decoder output ports stay off until video runs.
constexpr std::uint16_t kBoardEnablesPortsAtRun = 2;
// The KS_VIDEOINFOHEADER without its BITMAPINFOHEADER.
constexpr std::size_t kInfoHeaderFixed = 48;
// The range bytes before the info header, without those of a format head.
constexpr std::size_t kRangeExtra = layout::kRangeInfoHeader + kInfoHeaderFixed;  // 256

// The 64-bit little-endian AvgTimePerFrame, reinterpreted as signed.
std::int64_t AvgTimePerFrame(std::span<const std::uint8_t> header) {
  return static_cast<std::int64_t>(layout::LoadLe64(header, layout::kVihAvgTimePerFrame));
}

// Callers check that the format reaches the info header's end before calling this.
std::span<const std::uint8_t> FormatInfoHeader(std::span<const std::uint8_t> format) {
  return format.subspan(layout::kFormatInfoHeader, VideoCapturePin::kInfoHeaderSize);
}

}  // namespace

// Creation and format setting are specific to video. The remaining entries are the shared
// CapturePin handlers.
const ks::PinDispatch kVideoCapturePinDispatch{
    .create = VideoCapturePin::Create,
    .close = CapturePin::Close,
    .process = CapturePin::Process,
    .set_data_format = VideoCapturePin::SetDataFormat,
    .set_device_state = CapturePin::SetDeviceState,
};

// The stride is biBitCount times biWidth in bytes, rounded up to 4. A 16-bit width of 720 gives
// 1440, and a width of 721 gives 1442, rounded to 1444. The width comes from the target rectangle
// when its left edge is less than its right edge, and from biWidth otherwise. The height keeps its
// sign.
VideoGeometry VideoGeometry::FromInfoHeader(std::span<const std::uint8_t> header) {
  VideoGeometry geometry;
  const std::int32_t bi_width = layout::LoadS32(header, layout::kVihBiWidth);
  geometry.height = layout::LoadS32(header, layout::kVihBiHeight);
  geometry.bit_count = layout::LoadLe16(header, layout::kVihBiBitCount);
  geometry.compression = ks::LoadLe32(header, layout::kVihBiCompression);
  geometry.stride = (geometry.bit_count * static_cast<std::uint32_t>(bi_width) / 8 + 3) & ~3u;
  const std::int32_t left = layout::LoadS32(header, layout::kVihTargetLeft);
  const std::int32_t right = layout::LoadS32(header, layout::kVihTargetRight);
  geometry.width = static_cast<std::uint32_t>(left < right ? right - left : bi_width);
  return geometry;
}

// The base receives biSizeImage as the buffer size and AvgTimePerFrame as the frame duration. The
// raw header is kept so ChangeFormat can compare a new frame time against it.
VideoCapturePin::VideoCapturePin(StreamControl* streams, ks::Pin& pin,
                                 std::span<const std::uint8_t> info_header)
    : CapturePin(streams, pin, ks::LoadLe32(info_header, layout::kVihBiSizeImage),
                 AvgTimePerFrame(info_header)),
      geometry_(VideoGeometry::FromInfoHeader(info_header)) {
  std::copy_n(info_header.begin(), kInfoHeaderSize, info_header_);
}

// The flags word is always 0, and the field argument is unused.
void VideoCapturePin::FillFrameInfo(ks::StreamHeader header, std::uint32_t) {
  if (header.Size() < kStreamHeaderSize || header.bytes().size() < kStreamHeaderSize) return;
  const std::span<std::uint8_t> info = header.extended();
  ks::StoreLe32(info, 0, kFrameInfoSize);
  ks::StoreLe32(info, 4, 0);
  layout::StoreLe64(info, 8, NextPictureNumber());
  layout::StoreLe64(info, 16, drop_counter());
}

// The decoder is given the absolute height, so a negative (top-down) biHeight yields the same
// number of rows. Board type 2 also turns on the decoder's output ports here.
void VideoCapturePin::OnRun(ks::PinState) {
  StreamControl* control = streams();
  if (control == nullptr || !control->analog().VideoDecoder) return;
  control->analog().VideoDecoder->SetOutputSize(
      geometry_.width, static_cast<std::uint32_t>(std::abs(geometry_.height)));
  if (control->board().BoardType == kBoardEnablesPortsAtRun)
    control->analog().VideoDecoder->EnableOutputPorts();
}

std::uint32_t VideoCapturePin::GetLineStride() const {
  return geometry_.stride;
}

// Two bytes per pixel of the decoder's current output width, for example 720 gives 1440. With no
// decoder, the width from the format is used instead.
std::uint32_t VideoCapturePin::GetLineBytes() const {
  StreamControl* control = streams();
  if (control == nullptr || !control->analog().VideoDecoder) return 2 * geometry_.width;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  control->analog().VideoDecoder->GetOutputSize(width, height);
  return 2 * width;
}

// Takes the decoder's current output height, falling back to the format's absolute height when
// there is no decoder.
std::uint32_t VideoCapturePin::GetHeight() const {
  StreamControl* control = streams();
  if (control == nullptr || !control->analog().VideoDecoder) {
    return static_cast<std::uint32_t>(std::abs(geometry_.height));
  }
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  control->analog().VideoDecoder->GetOutputSize(width, height);
  return height;
}

// The decoder always sends UYVY; a Y8 picture is its luma plane.
bool VideoCapturePin::IsLumaOnly() const {
  return geometry_.compression == layout::kFourCcY8;
}

// Requires a range of at least kVideoRangeSize. The width and the absolute height must each lie
// within the caps' minimum and maximum and sit a whole number of granularity steps above the
// minimum. The compression and bit count must equal those in the range's own info header.
bool VideoCapturePin::AcceptsSize(std::span<const std::uint8_t> info_header, ks::DataRange range,
                                  bool software_encoder) {
  if (range.size() < layout::kVideoRangeSize) return false;
  const VideoGeometry geometry = VideoGeometry::FromInfoHeader(info_header);
  const std::span<const std::uint8_t> caps = range.subspan(layout::kRangeCaps);
  const auto within = [&](std::uint32_t value, std::size_t min_at, std::size_t max_at,
                          std::size_t granularity_at) {
    const std::uint32_t max = ks::LoadLe32(caps, max_at);
    // Without the hardware encoder the decoder's scaler output is not used: full size only.
    const std::uint32_t min = software_encoder ? max : ks::LoadLe32(caps, min_at);
    const std::uint32_t granularity = ks::LoadLe32(caps, granularity_at);
    if (value < min || value > max) return false;
    // For example, with minimum 160, maximum 720 and granularity 8, a width of 648 passes (488 is
    // divisible by 8) and 650 fails. A granularity of 0 accepts any value in range.
    return granularity == 0 || (value - min) % granularity == 0;
  };
  if (!within(geometry.width, layout::kCapsMinOutputCx, layout::kCapsMaxOutputCx,
              layout::kCapsOutputGranularityX) ||
      !within(static_cast<std::uint32_t>(std::abs(geometry.height)), layout::kCapsMinOutputCy,
              layout::kCapsMaxOutputCy, layout::kCapsOutputGranularityY)) {
    return false;
  }
  const VideoGeometry wanted =
      VideoGeometry::FromInfoHeader(range.subspan(layout::kRangeInfoHeader));
  return geometry.compression == wanted.compression && geometry.bit_count == wanted.bit_count;
}

// Pads each line to a 32-bit boundary and multiplies by the height, taking the absolute value. For
// 16 bits at 720×480, (11520+31)/32 is 360, times 4 gives 1440, times 480 gives 691200. A height
// of -480 gives the same result.
std::uint32_t VideoCapturePin::ImageSize(const VideoGeometry& geometry, std::int32_t bi_width) {
  const std::int64_t line =
      (static_cast<std::int64_t>(geometry.bit_count) * bi_width + 31) / 32 * 4;
  return static_cast<std::uint32_t>(std::llabs(line * geometry.height));
}

// Follows the same order as the VBI pin: the format length is checked, the object is built, the
// framing is edited, the 144-byte header is set and the object is attached last. An early failure
// frees the object.
NTSTATUS VideoCapturePin::Create(ks::Pin& pin) {
  StreamControl* control = StreamControl::Of(pin.filter());
  const std::span<const std::uint8_t> format = pin.connection_format();
  if (format.size() < layout::kFormatInfoHeader + kInfoHeaderSize) return STATUS_INVALID_PARAMETER;
  const std::span<const std::uint8_t> header = FormatInfoHeader(format);
  Pool::Ptr<CapturePin> object = Pool::Make<VideoCapturePin>(kDriverPoolTag, control, pin, header);
  if (!object) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = EditFraming(pin, kFrames, ks::LoadLe32(header, layout::kVihBiSizeImage));
  if (!NT_SUCCESS(status)) return status;
  pin.set_stream_header_size(kStreamHeaderSize);
  Attach(pin, std::move(object));
  return STATUS_SUCCESS;
}

// An empty `old` means the pin is being created, so only validation takes place. Otherwise the
// validated header is applied to the existing pin object through ChangeFormat.
NTSTATUS VideoCapturePin::SetDataFormat(ks::Pin& pin, std::span<const std::uint8_t> old,
                                        ks::DataRange range) {
  const std::span<const std::uint8_t> format = pin.connection_format();
  if (!layout::SpecifierIs(format, layout::FORMAT_VideoInfo)) return STATUS_NO_MATCH;
  if (format.size() < layout::kFormatInfoHeader + kInfoHeaderSize ||
      ks::LoadLe32(format, layout::kFormatSize) < layout::kFormatInfoHeader + kInfoHeaderSize) {
    return STATUS_INVALID_PARAMETER;
  }
  const std::span<const std::uint8_t> header = FormatInfoHeader(format);
  StreamControl* control = StreamControl::Of(pin.filter());
  // With a software encoder, AcceptsSize admits only the caps' maximum size.
  const bool software_encoder = control != nullptr && control->board().SoftwareEncoder != 0;
  if (!AcceptsSize(header, range, software_encoder)) return STATUS_NO_MATCH;
  const VideoGeometry geometry = VideoGeometry::FromInfoHeader(header);
  // biSizeImage must equal exactly the padded size computed by ImageSize.
  if (ks::LoadLe32(header, layout::kVihBiSizeImage) !=
      ImageSize(geometry, layout::LoadS32(header, layout::kVihBiWidth))) {
    return STATUS_INVALID_PARAMETER;
  }
  if (old.empty()) return STATUS_SUCCESS;
  auto* object = static_cast<VideoCapturePin*>(FromPin(pin));
  if (object == nullptr) return STATUS_UNSUCCESSFUL;
  return object->ChangeFormat(header);
}

// Refused while any clone stream pointer exists. The new header must match the current one's frame
// time, absolute height, width, bit count and compression. Only the height's sign and the bytes
// these checks do not read may differ.
NTSTATUS VideoCapturePin::ChangeFormat(std::span<const std::uint8_t> info_header) {
  ks::Pin& pin = ks_pin();
  if (pin.GetFirstCloneStreamPointer() != nullptr) return STATUS_INVALID_DEVICE_STATE;
  const VideoGeometry geometry = VideoGeometry::FromInfoHeader(info_header);
  if (AvgTimePerFrame(info_header) != AvgTimePerFrame(info_header_) ||
      std::abs(geometry.height) != std::abs(geometry_.height) ||
      geometry.width != geometry_.width || geometry.bit_count != geometry_.bit_count ||
      geometry.compression != geometry_.compression) {
    return STATUS_NO_MATCH;
  }
  const std::uint32_t image_size = ks::LoadLe32(info_header, layout::kVihBiSizeImage);
  ks::PinDescriptor* descriptor = nullptr;
  // The descriptor and framing are edited before any member changes. If either edit fails, the old
  // header and geometry remain in place.
  NTSTATUS status = pin.EditDescriptor(&descriptor);
  if (!NT_SUCCESS(status)) return status;
  ks::AllocatorFraming* framing = nullptr;
  status = pin.bag().Edit(descriptor->allocator_framing, &framing);
  if (!NT_SUCCESS(status)) return status;
  std::copy_n(info_header.begin(), kInfoHeaderSize, info_header_);
  geometry_ = geometry;
  // Both framing ranges are pinned to exactly the new image size.
  framing->physical_range.min_frame_size = framing->physical_range.max_frame_size = image_size;
  framing->framing_range.min_frame_size = framing->framing_range.max_frame_size = image_size;
  StreamControl* control = streams();
  if (control == nullptr) return STATUS_SUCCESS;
  if (control->analog().VideoDecoder) {
    control->analog().VideoDecoder->SetOutputSize(
        geometry_.width, static_cast<std::uint32_t>(std::abs(geometry_.height)));
  }
  // Under the power mutex, the video engine, if present, is told that this pin's geometry is
  // stale.
  std::lock_guard guard(control->power_mutex());
  if (control->engines().VideoEngine) control->engines().VideoEngine->MarkGeometryStale(this);
  return STATUS_SUCCESS;
}

// The caller's range must be a full-sized VideoInfo range whose flags and caps equal the matching
// range's byte for byte, and whose size the matching range accepts. The bitmap header's length
// sets the output length: the format head, the 48 fixed bytes and bi_size.
NTSTATUS VideoCapturePin::Intersect(ks::Filter& filter, std::uint32_t, ks::DataRange caller_range,
                                    ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                                    std::size_t* data_size) {
  if (!layout::SpecifierIs(caller_range, layout::FORMAT_VideoInfo)) return STATUS_NO_MATCH;
  if (caller_range.size() < layout::kVideoRangeSize) return STATUS_INVALID_PARAMETER;
  const std::span<const std::uint8_t> header =
      caller_range.subspan(layout::kRangeInfoHeader, kInfoHeaderSize);
  StreamControl* control = StreamControl::Of(filter);
  const bool software_encoder = control != nullptr && control->board().SoftwareEncoder != 0;
  if (!layout::BytesEqual(caller_range, matching_range, layout::kRangeFlags,
                          layout::kRangeFlagsSize + layout::kRangeCapsSize) ||
      !AcceptsSize(header, matching_range, software_encoder)) {
    return STATUS_NO_MATCH;
  }
  const std::uint32_t bi_size = ks::LoadLe32(header, layout::kVihBiSize);
  // A BITMAPINFOHEADER shorter than its 40 bytes cannot describe the picture.
  if (bi_size < kInfoHeaderSize - kInfoHeaderFixed ||
      ks::LoadLe32(caller_range, layout::kFormatSize) != bi_size + kRangeExtra ||
      caller_range.size() < bi_size + kRangeExtra) {
    return STATUS_INVALID_PARAMETER;
  }
  const std::size_t size = layout::kFormatInfoHeader + kInfoHeaderFixed + bi_size;
  const NTSTATUS status = layout::CheckResultBuffer(buffer, size, data_size);
  if (status != STATUS_SUCCESS) return status;
  std::copy_n(matching_range.begin(), ks::kDataRangeHeaderSize, buffer.begin());
  ks::StoreLe32(buffer, layout::kFormatSize, static_cast<std::uint32_t>(size));
  // Copies the caller's info header together with its whole bitmap header into the result.
  std::copy_n(caller_range.begin() + layout::kRangeInfoHeader, kInfoHeaderFixed + bi_size,
              buffer.begin() + layout::kFormatInfoHeader);
  const std::span<std::uint8_t> out = buffer.subspan(layout::kFormatInfoHeader);
  // The image size is recomputed from the copied header, replacing the caller's biSizeImage and
  // SampleSize. For example, 16-bit 640×480 gives 1280 times 480, or 614400.
  const std::uint32_t image_size =
      ImageSize(VideoGeometry::FromInfoHeader(out), layout::LoadS32(out, layout::kVihBiWidth));
  ks::StoreLe32(out, layout::kVihBiSizeImage, image_size);
  ks::StoreLe32(buffer, layout::kSampleSize, image_size);
  return STATUS_SUCCESS;
}

}  // namespace tvb
