// Picture control properties of the capture filter.
#include "controls/video_procamp_properties.h"

#include <algorithm>
#include <array>

#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"

namespace tvb {

namespace {

// A KSPROPERTY_STEPPING_LONG: stepping delta, reserved, minimum, maximum.
constexpr std::array<std::uint8_t, 16> SteppingLong(std::uint32_t delta, std::uint32_t maximum) {
  // The array is zero-initialised, so the reserved field and the minimum (bytes 4..11) stay 0 and
  // every range starts at 0. Example: SteppingLong(10, 100) gives byte 0 = 10, byte 12 = 100 and
  // all other bytes 0.
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Each value is written low byte first, the little-endian order of the property data.
    bytes[i] = static_cast<std::uint8_t>(delta >> (8 * i));
    bytes[12 + i] = static_cast<std::uint8_t>(maximum >> (8 * i));
  }
  return bytes;
}

constexpr std::array<std::uint8_t, 4> Long(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The four picture levels step by 39 up to the decoder's control maximum, with minimum 0.
constexpr auto kLevelRange = SteppingLong(39, VideoDecoder::kControlMaximum);
constexpr auto kLevelDefault = Long(VideoDecoder::kControlDefault);
constexpr auto kSharpnessRange = SteppingLong(10, 100);
constexpr auto kSharpnessDefault = Long(VideoDecoder::kSharpnessDefault);

// There is a ranges list with one 16-byte stepping range, then a values list with one 4-byte value
// flagged as the default.
constexpr ks::PropertyMemberList kLevelMembers[] = {
    {ks::KSPROPERTY_MEMBER_RANGES, 16, 1, 0, kLevelRange},
    {ks::KSPROPERTY_MEMBER_VALUES, 4, 1, ks::KSPROPERTY_MEMBER_FLAG_DEFAULT, kLevelDefault},
};
constexpr ks::PropertyMemberList kSharpnessMembers[] = {
    {ks::KSPROPERTY_MEMBER_RANGES, 16, 1, 0, kSharpnessRange},
    {ks::KSPROPERTY_MEMBER_VALUES, 4, 1, ks::KSPROPERTY_MEMBER_FLAG_DEFAULT, kSharpnessDefault},
};

}  // namespace

// Both controls are typed as a 32-bit signed integer in the general type set; only their member
// lists differ.
const ks::PropertyValues kProcAmpLevelValues = {
    ks::Identifier{ks::KSPROPTYPESETID_General, ks::VT_I4, 0}, kLevelMembers};
const ks::PropertyValues kProcAmpSharpnessValues = {
    ks::Identifier{ks::KSPROPTYPESETID_General, ks::VT_I4, 0}, kSharpnessMembers};

NTSTATUS GetVideoProcAmp(const VideoDecoder& decoder, std::uint32_t id,
                         std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                         std::size_t* returned) {
  std::uint32_t value = 0;
  switch (id) {
    case KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS:
      value = decoder.Brightness();
      break;
    case KSPROPERTY_VIDEOPROCAMP_CONTRAST:
      value = decoder.Contrast();
      break;
    case KSPROPERTY_VIDEOPROCAMP_HUE:
      value = decoder.Hue();
      break;
    case KSPROPERTY_VIDEOPROCAMP_SATURATION:
      value = decoder.Saturation();
      break;
    case KSPROPERTY_VIDEOPROCAMP_SHARPNESS:
      value = decoder.Sharpness();
      break;
    default:
      // An unknown id returns before anything is written, so data and *returned are left as they
      // were.
      return STATUS_NOT_SUPPORTED;
  }
  // The header and any input go back as they came.
  std::copy_n(request.begin(), std::min({request.size(), data.size(), kVideoProcAmpSize}),
              data.begin());
  // The copy above does not zero data first, so bytes the request did not cover keep their old
  // contents. The three stores overwrite bytes 24..35, and bytes 36..39 come only from the
  // request.
  ks::StoreLe32(data, kProcAmpValueOffset, value);
  // Flags and capabilities both say manual, whatever the request sent.
  ks::StoreLe32(data, kProcAmpFlagsOffset, KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
  ks::StoreLe32(data, kProcAmpCapabilitiesOffset, KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
  *returned = kVideoProcAmpSize;
  return STATUS_SUCCESS;
}

NTSTATUS SetVideoProcAmp(VideoDecoder& decoder, std::uint32_t id,
                         std::span<const std::uint8_t> request) {
  // The value is read before the id is checked, so even an unknown id needs the request to reach
  // offset 28.
  const std::uint32_t value = ks::LoadLe32(request, kProcAmpValueOffset);
  bool accepted = false;
  switch (id) {
    case KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS:
      accepted = decoder.SetBrightness(value);
      break;
    case KSPROPERTY_VIDEOPROCAMP_CONTRAST:
      accepted = decoder.SetContrast(value);
      break;
    case KSPROPERTY_VIDEOPROCAMP_HUE:
      accepted = decoder.SetHue(value);
      break;
    case KSPROPERTY_VIDEOPROCAMP_SATURATION:
      accepted = decoder.SetSaturation(value);
      break;
    case KSPROPERTY_VIDEOPROCAMP_SHARPNESS:
      accepted = decoder.SetSharpness(value);
      break;
    default:
      return STATUS_NOT_SUPPORTED;
  }
  // The setter's bool alone picks the status; nothing here bounds the value before the decoder
  // sees it.
  return accepted ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

}  // namespace tvb
