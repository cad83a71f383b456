// The stream header of a buffer (KSSTREAM_HEADER, 64-bit layout, 56 bytes) read and written in
// place on its bytes, with the extended header that follows it.
//
// Offset  Size  Field
//  0       4    Size (header plus extended header)
//  4       4    TypeSpecificFlags
//  8       8    PresentationTime.Time (100-ns units)
// 16       4    PresentationTime.Numerator
// 20       4    PresentationTime.Denominator
// 24       8    Duration (100-ns units)
// 32       4    FrameExtent
// 36       4    DataUsed
// 40       8    Data (not used here)
// 48       4    OptionsFlags
// 52       4    Reserved
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tvb::ks {

inline constexpr std::uint32_t kStreamHeaderSize = 56;

inline constexpr std::uint32_t KSSTREAM_HEADER_OPTIONSF_SPLICEPOINT = 0x00000001;
inline constexpr std::uint32_t KSSTREAM_HEADER_OPTIONSF_PREROLL = 0x00000002;
inline constexpr std::uint32_t KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY = 0x00000004;
inline constexpr std::uint32_t KSSTREAM_HEADER_OPTIONSF_TYPECHANGED = 0x00000008;
inline constexpr std::uint32_t KSSTREAM_HEADER_OPTIONSF_TIMEVALID = 0x00000010;
inline constexpr std::uint32_t KSSTREAM_HEADER_OPTIONSF_TIMEDISCONTINUITY = 0x00000040;
inline constexpr std::uint32_t KSSTREAM_HEADER_OPTIONSF_DURATIONVALID = 0x00000100;
inline constexpr std::uint32_t KSSTREAM_HEADER_OPTIONSF_ENDOFSTREAM = 0x00000200;

class StreamHeader {
 public:
  // `bytes` holds at least kStreamHeaderSize bytes.
  explicit StreamHeader(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t Size() const { return Load32(0); }
  void SetSize(std::uint32_t value) { Store32(0, value); }
  std::uint32_t TypeSpecificFlags() const { return Load32(4); }
  void SetTypeSpecificFlags(std::uint32_t value) { Store32(4, value); }
  std::int64_t PresentationTime() const { return static_cast<std::int64_t>(Load64(8)); }
  void SetPresentationTime(std::int64_t value) { Store64(8, static_cast<std::uint64_t>(value)); }
  std::uint32_t PresentationNumerator() const { return Load32(16); }
  void SetPresentationNumerator(std::uint32_t value) { Store32(16, value); }
  std::uint32_t PresentationDenominator() const { return Load32(20); }
  void SetPresentationDenominator(std::uint32_t value) { Store32(20, value); }
  std::int64_t Duration() const { return static_cast<std::int64_t>(Load64(24)); }
  void SetDuration(std::int64_t value) { Store64(24, static_cast<std::uint64_t>(value)); }
  std::uint32_t FrameExtent() const { return Load32(32); }
  void SetFrameExtent(std::uint32_t value) { Store32(32, value); }
  std::uint32_t DataUsed() const { return Load32(36); }
  void SetDataUsed(std::uint32_t value) { Store32(36, value); }
  std::uint32_t OptionsFlags() const { return Load32(48); }
  void SetOptionsFlags(std::uint32_t value) { Store32(48, value); }

  // The whole header, and the extended header after the first 56 bytes (empty when none).
  std::span<std::uint8_t> bytes() const { return bytes_; }
  std::span<std::uint8_t> extended() const { return bytes_.subspan(kStreamHeaderSize); }

 private:
  std::uint32_t Load32(std::size_t offset) const;
  std::uint64_t Load64(std::size_t offset) const;
  void Store32(std::size_t offset, std::uint32_t value);
  void Store64(std::size_t offset, std::uint64_t value);

  std::span<std::uint8_t> bytes_;
};

}  // namespace tvb::ks
