// Byte layouts of the capture formats the pins negotiate (KS_DATARANGE_VIDEO, KS_DATAFORMAT_
// VIDEOINFOHEADER, KS_DATARANGE_VIDEO_VBI, KSDATARANGE_AUDIO, WAVEFORMATEX) and the GUIDs that
// tell them apart. Every structure is little-endian, 8-byte aligned as the kernel builds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/ks/guid.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/pin_dispatch.h"

namespace tvb::capture_layout {

inline constexpr ks::Guid FORMAT_VideoInfo{"{05589F80-C356-11CE-BF01-00AA0055595A}"};
inline constexpr ks::Guid KSDATAFORMAT_SPECIFIER_WAVEFORMATEX{
    "{05589F81-C356-11CE-BF01-00AA0055595A}"};
inline constexpr ks::Guid KSDATAFORMAT_SPECIFIER_VBI{"{F72A76E0-EB0A-11D0-ACE4-0000C0CC16BA}"};
inline constexpr ks::Guid PINNAME_VIDEO_VBI{"{FB6C4284-0353-11D1-905F-0000C0CC16BA}"};

// KSDATAFORMAT / KSDATARANGE head.
inline constexpr std::size_t kFormatSize = 0;
inline constexpr std::size_t kSampleSize = 8;
inline constexpr std::size_t kSpecifier = 48;

// KS_DATARANGE_VIDEO and KS_DATARANGE_VIDEO_VBI: four flag fields, the 128-byte
// KS_VIDEO_STREAM_CONFIG_CAPS, then the info header.
inline constexpr std::size_t kRangeFlags = 64;
inline constexpr std::size_t kRangeFlagsSize = 16;
inline constexpr std::size_t kRangeCaps = 80;
inline constexpr std::size_t kRangeCapsSize = 128;
inline constexpr std::size_t kRangeInfoHeader = 208;
inline constexpr std::size_t kVideoRangeSize = 296;
// Within the caps.
inline constexpr std::size_t kCapsMinOutputCx = 60;
inline constexpr std::size_t kCapsMinOutputCy = 64;
inline constexpr std::size_t kCapsMaxOutputCx = 68;
inline constexpr std::size_t kCapsMaxOutputCy = 72;
inline constexpr std::size_t kCapsOutputGranularityX = 76;
inline constexpr std::size_t kCapsOutputGranularityY = 80;

// KS_VIDEOINFOHEADER (88 bytes) after a 64-byte format head.
inline constexpr std::size_t kFormatInfoHeader = 64;
inline constexpr std::size_t kVihTargetLeft = 16;
inline constexpr std::size_t kVihTargetRight = 24;
inline constexpr std::size_t kVihAvgTimePerFrame = 40;
inline constexpr std::size_t kVihBitmapInfo = 48;  // BITMAPINFOHEADER
inline constexpr std::size_t kVihBiSize = 48;
inline constexpr std::size_t kVihBiWidth = 52;
inline constexpr std::size_t kVihBiHeight = 56;
inline constexpr std::size_t kVihBiBitCount = 62;
inline constexpr std::size_t kVihBiCompression = 64;
inline constexpr std::size_t kVihBiSizeImage = 68;
// biCompression of the two picture formats.
inline constexpr std::uint32_t kFourCcUyvy = 0x59565955;  // "UYVY"
inline constexpr std::uint32_t kFourCcY8 = 0x20203859;    // "Y8  "

// KSDATARANGE_AUDIO after the head; WAVEFORMATEX after a format head.
// A caller's range must hold the whole KSDATARANGE_AUDIO, as the pin's own does.
inline constexpr std::size_t kAudioRangeMinSize = 84;
inline constexpr std::size_t kAudioRangeLimits = 64;  // channels, bits min/max, rate min/max
inline constexpr std::size_t kAudioRangeLimitsSize = 20;
inline constexpr std::size_t kWaveSamplesPerSec = 68;

inline std::int32_t LoadS32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(ks::LoadLe32(bytes, offset));
}
inline std::uint16_t LoadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
inline void StoreLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint64_t LoadLe64(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return ks::LoadLe32(bytes, offset) | static_cast<std::uint64_t>(ks::LoadLe32(bytes, offset + 4))
                                           << 32;
}
inline void StoreLe64(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value) {
  ks::StoreLe32(bytes, offset, static_cast<std::uint32_t>(value));
  ks::StoreLe32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}
inline bool SpecifierIs(std::span<const std::uint8_t> head, const ks::Guid& guid) {
  return head.size() >= kSpecifier + 16 &&
         std::memcmp(head.data() + kSpecifier, guid.bytes.data(), 16) == 0;
}
inline bool BytesEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                       std::size_t offset, std::size_t size) {
  return a.size() >= offset + size && b.size() >= offset + size &&
         std::memcmp(a.data() + offset, b.data() + offset, size) == 0;
}

// The size query and buffer checks every intersection handler shares: the size goes to
// `data_size`; an empty buffer asks for it (STATUS_BUFFER_OVERFLOW), a smaller one is
// STATUS_BUFFER_TOO_SMALL. STATUS_SUCCESS means the buffer takes the result.
inline NTSTATUS CheckResultBuffer(std::span<std::uint8_t> buffer, std::size_t size,
                                  std::size_t* data_size) {
  *data_size = size;
  if (buffer.empty()) return STATUS_BUFFER_OVERFLOW;
  if (buffer.size() < size) return STATUS_BUFFER_TOO_SMALL;
  return STATUS_SUCCESS;
}

}  // namespace tvb::capture_layout
