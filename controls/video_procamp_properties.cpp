// Picture control properties of the capture filter.
#include "controls/video_procamp_properties.h"

#include <array>

#include "controls/property_echo.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"

namespace tvb {

namespace {

// A KSPROPERTY_STEPPING_LONG: stepping delta, reserved, minimum, maximum.
constexpr std::array<std::uint8_t, 16> SteppingLong(std::uint32_t delta, std::uint32_t maximum) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(delta >> (8 * i));
    bytes[12 + i] = static_cast<std::uint8_t>(maximum >> (8 * i));
  }
  return bytes;
}

constexpr std::array<std::uint8_t, 4> Long(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

constexpr auto kLevelRange = SteppingLong(39, VideoDecoder::kControlMaximum);
constexpr auto kLevelDefault = Long(VideoDecoder::kControlDefault);
constexpr auto kSharpnessRange = SteppingLong(10, 100);
constexpr auto kSharpnessDefault = Long(VideoDecoder::kSharpnessDefault);

constexpr ks::PropertyMemberList kLevelMembers[] = {
    {ks::KSPROPERTY_MEMBER_RANGES, 16, 1, 0, kLevelRange},
    {ks::KSPROPERTY_MEMBER_VALUES, 4, 1, ks::KSPROPERTY_MEMBER_FLAG_DEFAULT, kLevelDefault},
};
constexpr ks::PropertyMemberList kSharpnessMembers[] = {
    {ks::KSPROPERTY_MEMBER_RANGES, 16, 1, 0, kSharpnessRange},
    {ks::KSPROPERTY_MEMBER_VALUES, 4, 1, ks::KSPROPERTY_MEMBER_FLAG_DEFAULT, kSharpnessDefault},
};

// Each control's value as the decoder last accepted it, and its setter.
struct Control {
  std::uint32_t id;
  std::uint32_t (VideoDecoder::*get)() const;
  bool (VideoDecoder::*set)(std::uint32_t);
};

constexpr Control kControls[] = {
    {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, &VideoDecoder::Brightness, &VideoDecoder::SetBrightness},
    {KSPROPERTY_VIDEOPROCAMP_CONTRAST, &VideoDecoder::Contrast, &VideoDecoder::SetContrast},
    {KSPROPERTY_VIDEOPROCAMP_HUE, &VideoDecoder::Hue, &VideoDecoder::SetHue},
    {KSPROPERTY_VIDEOPROCAMP_SATURATION, &VideoDecoder::Saturation, &VideoDecoder::SetSaturation},
    {KSPROPERTY_VIDEOPROCAMP_SHARPNESS, &VideoDecoder::Sharpness, &VideoDecoder::SetSharpness},
};

const Control* ControlOf(std::uint32_t id) {
  for (const Control& control : kControls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

}  // namespace

const ks::PropertyValues kProcAmpLevelValues = {
    ks::Identifier{ks::KSPROPTYPESETID_General, ks::VT_I4, 0}, kLevelMembers};
const ks::PropertyValues kProcAmpSharpnessValues = {
    ks::Identifier{ks::KSPROPTYPESETID_General, ks::VT_I4, 0}, kSharpnessMembers};

NTSTATUS GetVideoProcAmp(const VideoDecoder& decoder, std::uint32_t id,
                         std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                         std::size_t* returned) {
  const Control* control = ControlOf(id);
  if (control == nullptr) return STATUS_NOT_SUPPORTED;
  EchoRequest(request, data, kVideoProcAmpSize, returned);
  ks::StoreLe32(data, kProcAmpValueOffset, (decoder.*control->get)());
  ks::StoreLe32(data, kProcAmpFlagsOffset, KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
  ks::StoreLe32(data, kProcAmpCapabilitiesOffset, KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
  return STATUS_SUCCESS;
}

NTSTATUS SetVideoProcAmp(VideoDecoder& decoder, std::uint32_t id,
                         std::span<const std::uint8_t> request) {
  const Control* control = ControlOf(id);
  if (control == nullptr) return STATUS_NOT_SUPPORTED;
  const bool accepted = (decoder.*control->set)(ks::LoadLe32(request, kProcAmpValueOffset));
  return accepted ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

}  // namespace tvb
