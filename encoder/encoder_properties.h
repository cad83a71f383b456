// What applications read and change on the encoder filter: the private encoder-control set
// (bit rates, GOP, audio fields, stream type, frame size and rate, filters, and direct access
// to the encoder's memory and registers) and the operating system's encoder-API parameters
// (bit rate, its mode and peak). Settings other than the bit rate and the filters take effect
// at the next capture start. Every command and encoder access runs under the encoder's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "encoder/encoder_capture.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/guid.h"

namespace tvb {

inline constexpr ks::Guid kEncoderControlPropertySet{"{87489F71-B890-4BA2-A88B-03E0B1A4EC1D}"};
inline constexpr ks::Guid ENCAPIPARAM_BITRATE{"{49CC4C43-CA83-4AD4-A9AF-F3696AF666DF}"};
inline constexpr ks::Guid ENCAPIPARAM_BITRATE_MODE{"{EE5FB25C-C713-40D1-9D58-C0D7241E250F}"};
inline constexpr ks::Guid ENCAPIPARAM_PEAK_BITRATE{"{703F16A9-3D48-44A1-B077-018DFF915D19}"};

class EncoderProperties {
 public:
  // Ids of the encoder-control set.
  enum Id : std::uint32_t {
    kBitRate = 0,         // {rate control, average, peak}
    kClosedGop = 1,       // u32, low byte kept
    kGopSize = 2,         // u8
    kOptionB1 = 3,        // u32, low byte kept
    kAudioBits4 = 4,      // u8: audio bits 4-7
    kAudioBit14 = 5,      // u32: audio bit 14
    kAudioBits8 = 6,      // u32: audio bits 8-9
    kAudioBits0 = 7,      // u32: audio bits 0-1
    kFrameSize = 8,       // u32 index
    kStreamType = 9,      // u32
    kMemoryRead = 10,     // request: u32 address; data: 4 unused bytes, the word
    kMemoryWrite = 11,    // request: u32 address, u32 value
    kRegisterRead = 12,   // request: u16 address; data: 4 unused bytes, the value
    kRegisterWrite = 13,  // request: u16 address, u32 value
    kFrameRate = 14,      // u32 code
    kFilters = 15,        // the 20-byte filter record
    kVersion = 16,        // 24 bytes, assembled by the device
    // u32: pictures from one I or P picture to the next. Beyond the encoder's documented set:
    // without it an application could not choose the GOP's B pictures.
    kAnchorDistance = 17,
  };
  // The encoder-API parameters, one u32 each.
  enum class ApiParameter { kBitRate, kBitRateMode, kPeakBitRate };

  static constexpr std::size_t kPropertyHeaderSize = 24;
  static constexpr std::size_t kBitRateSize = 12;
  static constexpr std::size_t kAccessDataSize = 8;
  static constexpr std::size_t kVersionSize = 24;
  // Bit-rate modes of the encoder API: constant, variable, variable with a peak.
  static constexpr std::uint32_t kModeConstant = 0;
  static constexpr std::uint32_t kModeVariable = 1;
  static constexpr std::uint32_t kModeVariablePeak = 2;

  // Stepped 2.5 to 9 Mbit/s in 400 bit/s steps, default 4 Mbit/s; the mode's values 0 and 1.
  static const ks::PropertyValues kBitRateValues;
  static const ks::PropertyValues kBitRateModeValues;

  explicit EncoderProperties(EncoderCapture& capture) : capture_(capture) {}

  // The data and request sizes are the framework's to check (the property items' minimums).
  NTSTATUS Get(std::uint32_t id, std::span<const std::uint8_t> request,
               std::span<std::uint8_t> data, std::size_t* returned);
  // The bit-rate set writes the values it corrected back into `data`.
  NTSTATUS Set(std::uint32_t id, std::span<const std::uint8_t> request,
               std::span<std::uint8_t> data);
  NTSTATUS GetApi(ApiParameter parameter, std::span<std::uint8_t> data, std::size_t* returned);
  NTSTATUS SetApi(ApiParameter parameter, std::span<const std::uint8_t> data);
  // The firmware's version; 0 when it does not answer.
  std::uint32_t FirmwareVersion();

 private:
  NTSTATUS SetBitRate(std::span<std::uint8_t> data);

  EncoderCapture& capture_;
};

}  // namespace tvb
