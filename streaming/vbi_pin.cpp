// The VBI pin: line count and field duration from the standard, the tuner change carried into
// the frame information, intersection and format setting.
#include "streaming/vbi_pin.h"

#include <algorithm>
#include <mutex>

#include "decoders/video_decoder.h"
#include "platform/ks/le_bytes.h"
#include "streaming/capture_format_layout.h"
#include "streaming/stream_control.h"

namespace tvb {

namespace {

namespace layout = capture_layout;

// KS_VBI_FRAME_INFO after the stream header.
constexpr std::uint32_t kVbiFrameInfoSize = 88;
constexpr std::uint32_t KS_VBI_FLAG_FIELD1 = 0x0001;
constexpr std::uint32_t KS_VBI_FLAG_FIELD2 = 0x0002;
constexpr std::uint32_t KS_VBI_FLAG_TVTUNER_CHANGE = 0x0010;
constexpr std::uint32_t KS_VBI_FLAG_VBIINFOHEADER_CHANGE = 0x0020;
// NTSC-M, NTSC-M-J and PAL-M: 525 lines, 12 VBI lines a field.
constexpr std::uint32_t k525LineStandards = 0x203;
// The 60 Hz standards, whose fields last 1/59.94 s.
constexpr std::uint32_t k60HzStandards = 0xA07;
// In 100-ns units, 166833 is 16.6833 ms, about 1/59.94 s. 200000 is 20 ms, the field of a 50 Hz
// standard.
constexpr std::int64_t kField60Hz = 166833;
constexpr std::int64_t kField50Hz = 200000;
// KSDATAFORMAT head and KS_VBIINFOHEADER, padded to the head's 8-byte alignment.
constexpr std::size_t kVbiFormatSize = 112;
// Decoder format types of the 625-line standards.
constexpr std::uint32_t k625LineFormatTypes[] = {0, 2, 4, 5};

// The subspan needs the format to reach the info header's end. Create checks the format's length
// before calling this.
std::span<const std::uint8_t> FormatInfoHeader(std::span<const std::uint8_t> format) {
  return format.subspan(layout::kFormatInfoHeader, VbiPin::kInfoHeaderSize);
}

}  // namespace

// Only creation and format setting are VBI-specific. Closing, processing and state changes use the
// shared CapturePin handlers.
const ks::PinDispatch kVbiPinDispatch{
    .create = VbiPin::Create,
    .close = CapturePin::Close,
    .process = CapturePin::Process,
    .set_data_format = VbiPin::SetDataFormat,
    .set_device_state = CapturePin::SetDeviceState,
};

// Field i is read as a little-endian 32-bit word at byte 4*i, in declaration order, so BufferSize
// comes from bytes 40 to 43. `bytes` must hold all 44.
VbiInfoHeader VbiInfoHeader::FromBytes(std::span<const std::uint8_t> bytes) {
  VbiInfoHeader header{};
  std::uint32_t* fields[] = {
      &header.StartLine,         &header.EndLine,          &header.SamplingFrequency,
      &header.MinLineStartTime,  &header.MaxLineStartTime, &header.ActualLineStartTime,
      &header.ActualLineEndTime, &header.VideoStandard,    &header.SamplesPerLine,
      &header.StrideInBytes,     &header.BufferSize};
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = ks::LoadLe32(bytes, 4 * i);
  return header;
}

// Writes the fields in the same order and at the same offsets that FromBytes reads them.
void VbiInfoHeader::ToBytes(std::span<std::uint8_t> bytes) const {
  const std::uint32_t fields[] = {StartLine,         EndLine,          SamplingFrequency,
                                  MinLineStartTime,  MaxLineStartTime, ActualLineStartTime,
                                  ActualLineEndTime, VideoStandard,    SamplesPerLine,
                                  StrideInBytes,     BufferSize};
  for (std::size_t i = 0; i < std::size(fields); ++i) ks::StoreLe32(bytes, 4 * i, fields[i]);
}

// The base is constructed before `info_header_`, so the header is parsed again for it.
// `line_count_` is declared after `info_header_` and may read it. For example, the NTSC header's
// standard 0x1 shares bits with both masks, giving the 60 Hz field and 24 lines. The PAL header's
// 0x10 shares bits with neither, giving the 50 Hz field and 36 lines.
VbiPin::VbiPin(StreamControl* streams, ks::Pin& pin, std::span<const std::uint8_t> info_header)
    : CapturePin(streams, pin, VbiInfoHeader::FromBytes(info_header).BufferSize,
                 (VbiInfoHeader::FromBytes(info_header).VideoStandard & k60HzStandards) != 0
                     ? kField60Hz
                     : kField50Hz),
      info_header_(VbiInfoHeader::FromBytes(info_header)),
      line_count_((info_header_.VideoStandard & k525LineStandards) != 0 ? 24 : 36) {}

// Writes nothing when the header is shorter than the 144 bytes that hold the frame information. A
// `flags` value of 0 marks field 1 and any other value marks field 2. The flags word at offset 4
// is stored last because the tuner change may still add bits to it.
void VbiPin::FillFrameInfo(ks::StreamHeader header, std::uint32_t flags) {
  if (header.Size() < kStreamHeaderSize || header.bytes().size() < kStreamHeaderSize) return;
  const std::span<std::uint8_t> info = header.extended();
  std::uint32_t frame_flags = flags == 0 ? KS_VBI_FLAG_FIELD1 : KS_VBI_FLAG_FIELD2;
  ks::StoreLe32(info, 0, kVbiFrameInfoSize);
  layout::StoreLe64(info, 8, NextPictureNumber());
  layout::StoreLe64(info, 16, drop_counter());
  ks::StoreLe32(info, 24, info_header_.SamplingFrequency);
  // The lock stays held until the function returns, so a concurrent SetTunerChange is either
  // reported with this frame or left pending for the next one.
  std::lock_guard guard(tuner_change_lock_);
  // The flag starts out true and OnRun sets it again. The first frame after each run therefore
  // reports the tuner change and a fresh info header.
  if (tuner_change_pending_) {
    frame_flags |= KS_VBI_FLAG_TVTUNER_CHANGE | KS_VBI_FLAG_VBIINFOHEADER_CHANGE;
    std::copy(tuner_change_.begin(), tuner_change_.end(), info.begin() + 28);
    const StreamControl* control = streams();
    // With no stream control or no video decoder, format type 1 is used. It is not in the 625-line
    // list, so the NTSC header is chosen.
    const std::uint32_t format_type = control != nullptr && control->analog().VideoDecoder
                                          ? control->analog().VideoDecoder->FormatType()
                                          : 1;
    const bool lines_625 = std::find(std::begin(k625LineFormatTypes), std::end(k625LineFormatTypes),
                                     format_type) != std::end(k625LineFormatTypes);
    (lines_625 ? kVbiInfoHeaderPal : kVbiInfoHeaderNtsc).ToBytes(info.subspan(44, kInfoHeaderSize));
    tuner_change_pending_ = false;
  }
  ks::StoreLe32(info, 4, frame_flags);
}

PinKind VbiPin::GetPinKind() const {
  return PinKind::kVbi;
}

// Each transition to run re-arms the change report for the next frame, whatever state the pin came
// from.
void VbiPin::OnRun(ks::PinState) {
  std::lock_guard guard(tuner_change_lock_);
  tuner_change_pending_ = true;
}

bool VbiPin::tuner_change_pending() const {
  std::lock_guard guard(tuner_change_lock_);
  return tuner_change_pending_;
}

// A fixed 1440 bytes per line, equal to SamplesPerLine and StrideInBytes of both range headers.
std::uint32_t VbiPin::GetLineBytes() const {
  return 1440;
}

// 24 for the 525-line standards, 36 for the rest, as fixed by the constructor.
std::uint32_t VbiPin::GetHeight() const {
  return line_count_;
}

// The fixed 16-byte extent makes the copy always replace the whole stored change. The next
// FillFrameInfo consumes it.
void VbiPin::SetTunerChange(std::span<const std::uint8_t, kTunerChangeSize> info) {
  std::lock_guard guard(tuner_change_lock_);
  std::copy(info.begin(), info.end(), tuner_change_.begin());
  tuner_change_pending_ = true;
}

// The object is built before the framing is edited. If EditFraming fails, the object is freed when
// `object` leaves scope, and nothing is attached to the pin. Attach comes last.
NTSTATUS VbiPin::Create(ks::Pin& pin) {
  StreamControl* control = StreamControl::Of(pin.filter());
  const std::span<const std::uint8_t> format = pin.connection_format();
  if (format.size() < layout::kFormatInfoHeader + kInfoHeaderSize) return STATUS_INVALID_PARAMETER;
  const std::span<const std::uint8_t> header = FormatInfoHeader(format);
  Pool::Ptr<CapturePin> object = Pool::Make<VbiPin>(kDriverPoolTag, control, pin, header);
  if (!object) return STATUS_INSUFFICIENT_RESOURCES;
  // Asks for kFrames (8) buffers, each of the header's BufferSize.
  const NTSTATUS status = EditFraming(pin, kFrames, VbiInfoHeader::FromBytes(header).BufferSize);
  if (!NT_SUCCESS(status)) return status;
  // The 144-byte header leaves room for the 88-byte KS_VBI_FRAME_INFO that FillFrameInfo writes.
  pin.set_stream_header_size(kStreamHeaderSize);
  Attach(pin, std::move(object));
  return STATUS_SUCCESS;
}

// Validates only the new connection format against `range`. The old format is ignored, and no pin
// state is changed.
NTSTATUS VbiPin::SetDataFormat(ks::Pin& pin, std::span<const std::uint8_t>, ks::DataRange range) {
  const std::span<const std::uint8_t> format = pin.connection_format();
  if (!layout::SpecifierIs(format, layout::KSDATAFORMAT_SPECIFIER_VBI)) return STATUS_NO_MATCH;
  // Both the bytes actually supplied and the declared FormatSize must reach the 112-byte VBI
  // format.
  if (format.size() < kVbiFormatSize ||
      ks::LoadLe32(format, layout::kFormatSize) < kVbiFormatSize) {
    return STATUS_INVALID_PARAMETER;
  }
  if (range.size() < layout::kRangeInfoHeader + kInfoHeaderSize) return STATUS_NO_MATCH;
  const VbiInfoHeader wanted = VbiInfoHeader::FromBytes(FormatInfoHeader(format));
  const VbiInfoHeader offered =
      VbiInfoHeader::FromBytes(range.subspan(layout::kRangeInfoHeader, kInfoHeaderSize));
  // For example, against the NTSC range both the header's BufferSize and the format's SampleSize
  // must be 17280.
  if (wanted.StartLine != offered.StartLine || wanted.EndLine != offered.EndLine ||
      wanted.VideoStandard != offered.VideoStandard || wanted.BufferSize != offered.BufferSize ||
      wanted.BufferSize != ks::LoadLe32(format, layout::kSampleSize)) {
    return STATUS_NO_MATCH;
  }
  return STATUS_SUCCESS;
}

// The caller's flags, caps and info header must equal the matching range's byte for byte. The
// result is then the 112-byte format: the range header, a FormatSize of 112 and the range's info
// header. Any status other than success from CheckResultBuffer is returned before anything is
// written.
NTSTATUS VbiPin::Intersect(ks::Filter&, std::uint32_t, ks::DataRange caller_range,
                           ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                           std::size_t* data_size) {
  const std::size_t compared = layout::kRangeFlagsSize + layout::kRangeCapsSize + kInfoHeaderSize;
  if (!layout::SpecifierIs(caller_range, layout::KSDATAFORMAT_SPECIFIER_VBI) ||
      !layout::BytesEqual(caller_range, matching_range, layout::kRangeFlags, compared)) {
    return STATUS_NO_MATCH;
  }
  const NTSTATUS status = layout::CheckResultBuffer(buffer, kVbiFormatSize, data_size);
  if (status != STATUS_SUCCESS) return status;
  // Zeroing first leaves every byte not copied below at 0.
  std::fill_n(buffer.begin(), kVbiFormatSize, std::uint8_t{0});
  std::copy_n(matching_range.begin(), ks::kDataRangeHeaderSize, buffer.begin());
  ks::StoreLe32(buffer, layout::kFormatSize, kVbiFormatSize);
  std::copy_n(matching_range.begin() + layout::kRangeInfoHeader, kInfoHeaderSize,
              buffer.begin() + layout::kFormatInfoHeader);
  return STATUS_SUCCESS;
}

}  // namespace tvb
