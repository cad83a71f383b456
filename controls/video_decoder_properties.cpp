// Video decoder properties of the capture filter.
#include "controls/video_decoder_properties.h"

#include <algorithm>

#include "platform/ks/le_bytes.h"

namespace tvb {

namespace {

// The decoder reports a settled standard after about 10 fields; its vertical sync spans 6
// lines.
constexpr std::uint32_t kSettlingTime = 10;
constexpr std::uint32_t kHSyncPerVSync = 6;

// The answer starts as a copy of the request, so that its header and inputs are echoed.
void Echo(std::span<const std::uint8_t> request, std::span<std::uint8_t> data, std::size_t size,
          std::size_t* returned) {
  // Zeroing first leaves the tail zero when the request is shorter than size, and a longer request
  // is cut to size bytes. data must hold at least size bytes, since fill_n writes all of them.
  // Example: a 24-byte request for the 40-byte caps leaves bytes 24..39 zero until the fields are
  // stored.
  std::fill_n(data.begin(), size, 0);
  std::copy_n(request.begin(), std::min(request.size(), size), data.begin());
  *returned = size;
}

}  // namespace

NTSTATUS GetVideoDecoderCaps(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                             std::size_t* returned) {
  // The four stores cover bytes 24..39, so nothing echoed past the header survives.
  Echo(request, data, kVideoDecoderCapsSize, returned);
  ks::StoreLe32(data, kDecoderCapsStandardsOffset, kSupportedStandards);
  ks::StoreLe32(data, kDecoderCapsCapabilitiesOffset, KS_VIDEODECODER_FLAGS_CAN_INDICATE_LOCKED);
  ks::StoreLe32(data, kDecoderCapsSettlingTimeOffset, kSettlingTime);
  ks::StoreLe32(data, kDecoderCapsHSyncPerVSyncOffset, kHSyncPerVSync);
  return STATUS_SUCCESS;
}

NTSTATUS GetVideoDecoderStandard(const VideoDecoder& decoder, std::span<const std::uint8_t> request,
                                 std::span<std::uint8_t> data, std::size_t* returned) {
  Echo(request, data, kVideoDecoderStandardSize, returned);
  // The standard is whatever the decoder reports, stored at the same offset the set reads.
  ks::StoreLe32(data, kDecoderStandardValueOffset, decoder.Standard());
  return STATUS_SUCCESS;
}

NTSTATUS SetVideoDecoderStandard(VideoStandardSetter& setter,
                                 std::span<const std::uint8_t> request) {
  // The value at offset 24 is passed on as is, and the setter's bool result does not reach the
  // status.
  setter.SetVideoStandard(ks::LoadLe32(request, kDecoderStandardValueOffset));
  return STATUS_SUCCESS;
}

NTSTATUS GetVideoDecoderStatus(VideoDecoder& decoder, std::span<const std::uint8_t> request,
                               std::span<std::uint8_t> data, std::size_t* returned) {
  const bool line525 = decoder.FormatType() == VideoDecoder::kFormat525Line;
  Echo(request, data, kVideoDecoderStatusSize, returned);
  ks::StoreLe32(data, kDecoderStatusLinesOffset, line525 ? 525 : 625);
  // Locked is stored as exactly 1 or 0 in its own 32-bit field, after the line count.
  ks::StoreLe32(data, kDecoderStatusLockedOffset, decoder.IsLocked() ? 1 : 0);
  return STATUS_SUCCESS;
}

}  // namespace tvb
