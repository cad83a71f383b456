// The encoder filter's properties.
#include "encoder/encoder_properties.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"

namespace tvb {

namespace {

// The variant type number for an unsigned 32-bit value, used as the bit rate's value type.
constexpr std::uint32_t VT_UI4 = 19;

// Returns the little-endian bytes of one value: 4,000,000 (0x3D0900) gives 00 09 3D 00.
constexpr std::array<std::uint8_t, 4> Long(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

template <std::size_t N>
constexpr std::array<std::uint8_t, 4 * N> Longs(const std::uint32_t (&values)[N]) {
  std::array<std::uint8_t, 4 * N> bytes{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto one = Long(values[i]);
    std::copy(one.begin(), one.end(), bytes.begin() + static_cast<std::ptrdiff_t>(4 * i));
  }
  return bytes;
}

// A KSPROPERTY_STEPPING_LONG: step, reserved, minimum, maximum.
constexpr std::uint32_t kRateStepping[] = {400, 0, 2'500'000, 9'000'000};
constexpr auto kRateRange = Longs(kRateStepping);
constexpr auto kRateDefault = Long(4'000'000);
// Two 8-byte values: 0 and 1 (with the 296 the encoder API's tools expect in the second).
constexpr std::uint32_t kModeWords[] = {0, 1, 296, 0};
// These 16 bytes are read as two 8-byte values, matching size 8 and count 2 in kModeMembers.
constexpr auto kModes = Longs(kModeWords);
constexpr auto kModeDefault = Long(0);

// One 16-byte stepping range, then one 4-byte value flagged as the default.
constexpr ks::PropertyMemberList kRateMembers[] = {
    {ks::KSPROPERTY_MEMBER_STEPPEDRANGES, 16, 1, 0, kRateRange},
    {ks::KSPROPERTY_MEMBER_VALUES, 4, 1, ks::KSPROPERTY_MEMBER_FLAG_DEFAULT, kRateDefault},
};
constexpr ks::PropertyMemberList kModeMembers[] = {
    {ks::KSPROPERTY_MEMBER_VALUES, 8, 2, 0, kModes},
    {ks::KSPROPERTY_MEMBER_VALUES, 4, 1, ks::KSPROPERTY_MEMBER_FLAG_DEFAULT, kModeDefault},
};

// Audio property fields: mask at bit 0 and their shift.
struct AudioField {
  std::uint32_t mask;
  std::uint32_t shift;
};

// kAudioBits0 and any other id fall to the default, bits 0-1. kAudioBits8 gives mask 3 at shift 8,
// so settings of 0x0305 read back as 3.
constexpr AudioField AudioFieldOf(std::uint32_t id) {
  switch (id) {
    case EncoderProperties::kAudioBits4:
      return {0xF, 4};
    case EncoderProperties::kAudioBit14:
      return {0x1, 14};
    case EncoderProperties::kAudioBits8:
      return {0x3, 8};
    default:
      return {0x3, 0};
  }
}

// Limits a derived peak to kMaxBitRate; nothing here raises it to the minimum.
std::uint32_t Capped(std::uint32_t peak) {
  return std::min(peak, EncoderSettings::kMaxBitRate);
}

// Both limits are inclusive.
bool InRange(std::uint32_t rate) {
  return rate >= EncoderSettings::kMinBitRate && rate <= EncoderSettings::kMaxBitRate;
}

// Reads a little-endian 16-bit value: the bytes 34 12 at the offset give 0x1234.
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace

const ks::PropertyValues EncoderProperties::kBitRateValues = {
    ks::Identifier{ks::KSPROPTYPESETID_General, VT_UI4, 0}, kRateMembers};
const ks::PropertyValues EncoderProperties::kBitRateModeValues = {
    ks::Identifier{ks::KSPROPTYPESETID_General, ks::VT_I4, 0}, kModeMembers};

NTSTATUS EncoderProperties::Get(std::uint32_t id, std::span<const std::uint8_t> request,
                                std::span<std::uint8_t> data, std::size_t* returned) {
  EncoderHost& host = capture_.host();
  const EncoderSettings& settings = capture_.settings();
  // Settings are read under the same mutex that SetBitRate and SetApi hold while writing, so the
  // bit-rate triple is read whole.
  std::lock_guard guard(host.mutex());
  std::uint32_t value = 0;
  switch (id) {
    case kBitRate:
      ks::StoreLe32(data, 0, settings.RateControl);
      ks::StoreLe32(data, 4, settings.AverageBitRate);
      ks::StoreLe32(data, 8, settings.PeakBitRate);
      *returned = kBitRateSize;
      return STATUS_SUCCESS;
    case kGopSize:
      data[0] = settings.GopSize;
      *returned = 1;
      return STATUS_SUCCESS;
    // This audio field is returned as one byte, while the other three audio fields share the u32
    // path below.
    case kAudioBits4:
      data[0] = static_cast<std::uint8_t>((settings.AudioProperties >> 4) & 0xF);
      *returned = 1;
      return STATUS_SUCCESS;
    case kMemoryRead:
      // The address follows the 24-byte property header in the request. The word goes to data
      // bytes 4-7, bytes 0-3 are left untouched, and 8 bytes are reported.
      ks::StoreLe32(data, 4, host.port().MemoryRead(ks::LoadLe32(request, kPropertyHeaderSize)));
      *returned = kAccessDataSize;
      return STATUS_SUCCESS;
    case kRegisterRead:
      // Only the two request bytes after the header form the register address.
      ks::StoreLe32(data, 4, host.port().RegisterRead(Le16(request, kPropertyHeaderSize)));
      *returned = kAccessDataSize;
      return STATUS_SUCCESS;
    case kFilters:
      settings.Filters.ToBytes(data.first<EncoderFilters::kSize>());
      *returned = EncoderFilters::kSize;
      return STATUS_SUCCESS;
    case kClosedGop:
      value = settings.ClosedGop;
      break;
    case kOptionB1:
      value = settings.FlagB1;
      break;
    case kAudioBit14:
    case kAudioBits8:
    case kAudioBits0: {
      const AudioField field = AudioFieldOf(id);
      value = (settings.AudioProperties >> field.shift) & field.mask;
      break;
    }
    case kFrameSize:
      value = settings.FrameSizeIndex;
      break;
    case kStreamType:
      value = settings.StreamType;
      break;
    case kFrameRate:
      value = settings.FrameRateCode;
      break;
    case kAnchorDistance:
      value = settings.GopAnchorDistance;
      break;
    // This covers kVersion as well as the write-only kMemoryWrite and kRegisterWrite.
    default:
      return STATUS_NOT_SUPPORTED;
  }
  // Every id that breaks out of the switch answers with one u32 at data byte 0.
  ks::StoreLe32(data, 0, value);
  *returned = 4;
  return STATUS_SUCCESS;
}

NTSTATUS EncoderProperties::Set(std::uint32_t id, std::span<const std::uint8_t> request,
                                std::span<std::uint8_t> data) {
  // SetBitRate takes the mutex itself, and ApplyFilters is called without the lock taken below.
  // Both therefore return before that lock.
  if (id == kBitRate) return SetBitRate(data);
  if (id == kFilters) {
    return capture_.ApplyFilters(EncoderFilters::FromBytes(
        std::span<const std::uint8_t>(data).first<EncoderFilters::kSize>()));
  }
  EncoderHost& host = capture_.host();
  EncoderSettings& settings = capture_.settings();
  std::lock_guard guard(host.mutex());
  switch (id) {
    case kMemoryWrite:
      // The address is at request bytes 24-27 and the value at bytes 28-31; the data buffer is not
      // used.
      host.port().MemoryWrite(ks::LoadLe32(request, kPropertyHeaderSize),
                              ks::LoadLe32(request, kPropertyHeaderSize + 4));
      return STATUS_SUCCESS;
    case kRegisterWrite:
      // The address is only 16 bits, at bytes 24-25, so the value starts at byte 26 rather than
      // 28.
      host.port().RegisterWrite(Le16(request, kPropertyHeaderSize),
                                ks::LoadLe32(request, kPropertyHeaderSize + 2));
      return STATUS_SUCCESS;
    case kGopSize:
      settings.GopSize = data[0];
      return STATUS_SUCCESS;
    case kAudioBits4:
    case kAudioBit14:
    case kAudioBits8:
    case kAudioBits0: {
      const AudioField field = AudioFieldOf(id);
      const std::uint32_t value =
          (id == kAudioBits4 ? data[0] : ks::LoadLe32(data, 0)) & field.mask;
      settings.AudioProperties =
          (settings.AudioProperties & ~(field.mask << field.shift)) | value << field.shift;
      return STATUS_SUCCESS;
    }
    default:
      break;
  }
  // All the remaining ids take a u32, and any id not matched below returns STATUS_NOT_SUPPORTED.
  const std::uint32_t value = ks::LoadLe32(data, 0);
  switch (id) {
    case kClosedGop:
      // Only the low byte is kept: 0x101 stores 1.
      settings.ClosedGop = static_cast<std::uint8_t>(value);
      return STATUS_SUCCESS;
    case kOptionB1:
      settings.FlagB1 = static_cast<std::uint8_t>(value);
      return STATUS_SUCCESS;
    case kFrameSize:
      settings.FrameSizeIndex = value;
      return STATUS_SUCCESS;
    case kStreamType:
      settings.StreamType = value;
      return STATUS_SUCCESS;
    case kFrameRate:
      settings.FrameRateCode = value;
      return STATUS_SUCCESS;
    case kAnchorDistance:
      settings.GopAnchorDistance = value;
      return STATUS_SUCCESS;
    default:
      return STATUS_NOT_SUPPORTED;
  }
}

NTSTATUS EncoderProperties::SetBitRate(std::span<std::uint8_t> data) {
  // An average outside the limits is clamped, and the clamped value is written back so the caller
  // sees it.
  const std::uint32_t average =
      std::clamp(ks::LoadLe32(data, 4), EncoderSettings::kMinBitRate, EncoderSettings::kMaxBitRate);
  ks::StoreLe32(data, 4, average);
  std::uint32_t peak = ks::LoadLe32(data, 8);
  const std::uint32_t candidate = EncoderSettings::PeakFor(average);
  // The peak is replaced by PeakFor(average) when it is above that value or below the average
  // itself. A peak between the two is kept.
  if (candidate < peak || peak < average) {
    peak = candidate;
    ks::StoreLe32(data, 8, peak);
  }
  {
    std::lock_guard guard(capture_.host().mutex());
    EncoderSettings& settings = capture_.settings();
    // Rate control is taken from data bytes 0-3 as given.
    settings.RateControl = ks::LoadLe32(data, 0);
    settings.AverageBitRate = average;
    // The cap is applied after the write-back, so data bytes 8-11 show the peak before capping.
    settings.PeakBitRate = Capped(peak);
  }
  // Called only after the scope has released the mutex.
  return capture_.ApplyBitRate();
}

NTSTATUS EncoderProperties::GetApi(ApiParameter parameter, std::span<std::uint8_t> data,
                                   std::size_t* returned) {
  const EncoderSettings& settings = capture_.settings();
  std::lock_guard guard(capture_.host().mutex());
  // kBitRate keeps this initial value, the average.
  std::uint32_t value = settings.AverageBitRate;
  if (parameter == ApiParameter::kBitRateMode) {
    // The mode is derived from RateControl rather than the stored BitRateMode, so a mode set as
    // kModeVariablePeak reads back as kModeVariable.
    value =
        settings.RateControl == EncoderSettings::kConstantBitRate ? kModeConstant : kModeVariable;
  } else if (parameter == ApiParameter::kPeakBitRate) {
    value = settings.PeakBitRate;
  }
  ks::StoreLe32(data, 0, value);
  *returned = 4;
  return STATUS_SUCCESS;
}

NTSTATUS EncoderProperties::SetApi(ApiParameter parameter, std::span<const std::uint8_t> data) {
  const std::uint32_t value = ks::LoadLe32(data, 0);
  // Both rates take 1 to 15 Mbit/s.
  if (parameter != ApiParameter::kBitRateMode && !InRange(value)) return STATUS_INVALID_PARAMETER;
  {
    std::lock_guard guard(capture_.host().mutex());
    EncoderSettings& settings = capture_.settings();
    switch (parameter) {
      case ApiParameter::kBitRate:
        settings.AverageBitRate = value;
        // The peak follows the new average only when the stored mode is exactly kModeVariable.
        if (settings.BitRateMode == kModeVariable)
          settings.PeakBitRate = Capped(EncoderSettings::PeakFor(value));
        break;
      case ApiParameter::kBitRateMode:
        if (value == kModeConstant) {
          settings.RateControl = EncoderSettings::kConstantBitRate;
        } else if (value == kModeVariable || value == kModeVariablePeak) {
          settings.RateControl = EncoderSettings::kVariableBitRate;
          // Switching to either variable mode derives the peak from the current average.
          settings.PeakBitRate = Capped(EncoderSettings::PeakFor(settings.AverageBitRate));
        } else {
          // An unknown mode returns before BitRateMode or ApplyBitRate are touched, so the
          // settings stay as they were.
          return STATUS_INVALID_PARAMETER;
        }
        settings.BitRateMode = value;
        break;
      case ApiParameter::kPeakBitRate:
        // The peak is stored as given once it passes the range check, with no comparison to the
        // average.
        settings.PeakBitRate = value;
        break;
    }
  }
  // Runs outside the mutex, after each change that was accepted.
  return capture_.ApplyBitRate();
}

std::uint32_t EncoderProperties::FirmwareVersion() {
  // The mutex is held for the whole exchange, as SendCommand requires of its callers.
  std::lock_guard guard(capture_.host().mutex());
  // The request has no inputs and one output, so the version comes back in arguments[0].
  MailboxRequest version(EncoderCommands::kVersion, {}, 1);
  return NT_SUCCESS(capture_.host().SendCommand(version)) ? version.arguments[0] : 0;
}

}  // namespace tvb
