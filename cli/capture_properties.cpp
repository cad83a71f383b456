// The capture filter's picture and decoder requests.
#include "cli/capture_properties.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cli/property_request.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"

namespace tvb::cli {

namespace {

// KSPROPERTY_VIDEOPROCAMP_S: Value (LONG), Flags, Capabilities.
constexpr std::size_t kProcAmpBytes = 40;
constexpr std::size_t kProcAmpValue = 24;
constexpr std::size_t kProcAmpFlags = 28;
constexpr std::uint32_t kFlagsManual = 2;

// Basic support: KSPROPERTY_DESCRIPTION, then member lists, each a KSPROPERTY_MEMBERSHEADER
// (MembersFlags, MembersSize, MembersCount, Flags) and its members.
constexpr std::size_t kDescriptionBytes = 40;
constexpr std::size_t kDescriptionTotal = 4;
constexpr std::size_t kDescriptionLists = 32;
constexpr std::size_t kMembersHeaderBytes = 16;
constexpr std::uint32_t kMemberRanges = 1;
constexpr std::uint32_t kMemberSteppedRanges = 2;
constexpr std::uint32_t kMemberValues = 3;
constexpr std::uint32_t kMemberFlagDefault = 1;
// KSPROPERTY_STEPPING_LONG: SteppingDelta, Reserved, SignedMinimum, SignedMaximum.
constexpr std::size_t kSteppingBytes = 16;

// KSPROPERTY_VIDEODECODER_CAPS_S, _S and _STATUS_S.
constexpr std::uint32_t kDecoderCaps = 0;
constexpr std::uint32_t kDecoderStandard = 1;
constexpr std::uint32_t kDecoderStatus = 2;
constexpr std::size_t kDecoderCapsBytes = 40;
constexpr std::size_t kDecoderBytes = 32;
constexpr std::size_t kField0 = 24;
constexpr std::size_t kField1 = 28;
constexpr std::size_t kField2 = 32;
constexpr std::size_t kField3 = 36;

// The version set's data: four version numbers and the audio program's version.
constexpr std::size_t kVersionBytes = 20;
constexpr std::size_t kAudioProgram = 16;

}  // namespace

std::optional<CaptureProperties::Control> CaptureProperties::FindControl(std::string_view name) {
  for (const Control& control : kControls) {
    if (control.name == name) return control;
  }
  return std::nullopt;
}

std::int32_t CaptureProperties::Range::FromPercent(std::uint32_t percent) const {
  const double span = static_cast<double>(maximum) - minimum;
  return minimum + static_cast<std::int32_t>(std::lround(span * percent / 100.0));
}

std::uint32_t CaptureProperties::Range::ToPercent(std::int32_t value) const {
  if (maximum <= minimum) return 0;
  const double span = static_cast<double>(maximum) - minimum;
  return static_cast<std::uint32_t>(
      std::lround((value - static_cast<double>(minimum)) * 100.0 / span));
}

NTSTATUS CaptureProperties::GetProcAmp(std::uint32_t id, std::int32_t* value) {
  std::uint32_t raw = 0;
  const NTSTATUS status =
      PropertyRequest::GetField(filter_, kProcAmpSet, id, kProcAmpBytes, kProcAmpValue, &raw);
  if (NT_SUCCESS(status)) *value = static_cast<std::int32_t>(raw);
  return status;
}

NTSTATUS CaptureProperties::SetProcAmp(std::uint32_t id, std::int32_t value) {
  PropertyRequest request = PropertyRequest::Structure(kProcAmpSet, id, kProcAmpBytes);
  request.Store32(kProcAmpValue, static_cast<std::uint32_t>(value));
  request.Store32(kProcAmpFlags, kFlagsManual);
  return request.Set(filter_);
}

NTSTATUS CaptureProperties::GetProcAmpRange(std::uint32_t id, Range* range) {
  // The request is a whole KSPROPERTY_VIDEOPROCAMP_S, as the item's minimum size asks.
  std::vector<std::uint8_t> request =
      ks::RequestBytes(kProcAmpSet, id, ks::KSPROPERTY_TYPE_BASICSUPPORT);
  request.resize(kProcAmpBytes);
  // An empty buffer asks for the size of the whole description.
  std::size_t size = 0;
  NTSTATUS status = filter_.Property(request, {}, &size);
  if (status != STATUS_BUFFER_OVERFLOW) return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  if (size < kDescriptionBytes) return STATUS_UNSUCCESSFUL;
  std::vector<std::uint8_t> description(size);
  status = filter_.Property(request, description, &size);
  if (!NT_SUCCESS(status)) return status;
  const std::size_t total =
      std::min<std::size_t>(size, ks::LoadLe32(description, kDescriptionTotal));
  const std::uint32_t lists = ks::LoadLe32(description, kDescriptionLists);
  std::size_t offset = kDescriptionBytes;
  bool ranged = false;
  for (std::uint32_t list = 0; list < lists && offset + kMembersHeaderBytes <= total; ++list) {
    const std::uint32_t kind = ks::LoadLe32(description, offset);
    const std::uint32_t member_size = ks::LoadLe32(description, offset + 4);
    const std::uint32_t count = ks::LoadLe32(description, offset + 8);
    const std::uint32_t flags = ks::LoadLe32(description, offset + 12);
    const std::size_t members = offset + kMembersHeaderBytes;
    const std::size_t bytes = std::size_t{member_size} * count;
    if (bytes > total - members) break;
    if ((kind == kMemberRanges || kind == kMemberSteppedRanges) && count != 0 &&
        member_size >= kSteppingBytes) {
      range->step = ks::LoadLe32(description, members);
      range->minimum = static_cast<std::int32_t>(ks::LoadLe32(description, members + 8));
      range->maximum = static_cast<std::int32_t>(ks::LoadLe32(description, members + 12));
      ranged = true;
    } else if (kind == kMemberValues && (flags & kMemberFlagDefault) != 0 && count != 0 &&
               member_size >= 4) {
      range->default_value = static_cast<std::int32_t>(ks::LoadLe32(description, members));
    }
    offset = members + bytes;
  }
  return ranged ? STATUS_SUCCESS : STATUS_NOT_FOUND;
}

NTSTATUS CaptureProperties::GetDecoderCaps(DecoderCaps* caps) {
  PropertyRequest request =
      PropertyRequest::Structure(kDecoderSet, kDecoderCaps, kDecoderCapsBytes);
  const NTSTATUS status = request.Get(filter_);
  if (!NT_SUCCESS(status)) return status;
  caps->standards = request.Load32(kField0);
  caps->capabilities = request.Load32(kField1);
  caps->settling_ms = request.Load32(kField2);
  caps->hsync_per_vsync = request.Load32(kField3);
  return status;
}

NTSTATUS CaptureProperties::GetStandard(std::uint32_t* standard) {
  return PropertyRequest::GetField(filter_, kDecoderSet, kDecoderStandard, kDecoderBytes, kField0,
                                   standard);
}

NTSTATUS CaptureProperties::SetStandard(std::uint32_t standard) {
  return PropertyRequest::SetField(filter_, kDecoderSet, kDecoderStandard, kDecoderBytes, kField0,
                                   standard);
}

NTSTATUS CaptureProperties::GetDecoderStatus(DecoderStatus* reply) {
  PropertyRequest request = PropertyRequest::Structure(kDecoderSet, kDecoderStatus, kDecoderBytes);
  const NTSTATUS status = request.Get(filter_);
  if (!NT_SUCCESS(status)) return status;
  reply->lines = request.Load32(kField0);
  reply->locked = request.Load32(kField1) != 0;
  return status;
}

NTSTATUS CaptureProperties::GetDriverVersion(DriverVersion* version) {
  PropertyRequest request = PropertyRequest::WithData(kDriverVersionSet, 0, 0, kVersionBytes);
  const NTSTATUS status = request.Get(filter_);
  if (!NT_SUCCESS(status)) return status;
  for (std::size_t i = 0; i < version->version.size(); ++i) {
    version->version[i] = request.Load32(4 * i);
  }
  version->audio_program = static_cast<std::uint16_t>(request.data()[kAudioProgram] |
                                                      request.data()[kAudioProgram + 1] << 8);
  return status;
}

NTSTATUS CaptureProperties::GetSoftwareEncoder(bool* software) {
  PropertyRequest request = PropertyRequest::WithData(kSoftwareEncoderSet, 0, 0, 1);
  const NTSTATUS status = request.Get(filter_);
  if (NT_SUCCESS(status)) *software = request.data()[0] != 0;
  return status;
}

}  // namespace tvb::cli
