// KSPROPERTY_TUNER_* requests. The structures (KSPROPERTY_TUNER_*_S) are the 24-byte header
// followed by 32-bit fields, padded to a multiple of eight bytes.
#include "cli/tuner_properties.h"

#include "cli/property_request.h"

namespace tvb::cli {

namespace {

// Property ids within the tuner set, one for each request below.
constexpr std::uint32_t kCaps = 0;
constexpr std::uint32_t kModeCaps = 1;
constexpr std::uint32_t kMode = 2;
constexpr std::uint32_t kStandard = 3;
constexpr std::uint32_t kFrequency = 4;
constexpr std::uint32_t kInput = 5;
constexpr std::uint32_t kStatus = 6;

// KSPROPERTY_TUNER_CAPS_S: ModesSupported, then the video, TV audio and radio audio mediums.
constexpr std::size_t kCapsBytes = 104;
// Every field offset below starts at 24, right after the header, and steps by four bytes per
// 32-bit field.
constexpr std::size_t kCapsModes = 24;
// KSPROPERTY_TUNER_MODE_CAPS_S.
constexpr std::size_t kModeCapsBytes = 56;
// Mode, Standards, Min, Max, Granularity, Inputs, Settling and Strategy are eight fields from 24
// to 52, so the structure ends at 24 + 8 × 4 = 56 bytes.
constexpr std::size_t kModeCapsMode = 24;
constexpr std::size_t kModeCapsStandards = 28;
constexpr std::size_t kModeCapsMin = 32;
constexpr std::size_t kModeCapsMax = 36;
constexpr std::size_t kModeCapsGranularity = 40;
constexpr std::size_t kModeCapsInputs = 44;
constexpr std::size_t kModeCapsSettling = 48;
constexpr std::size_t kModeCapsStrategy = 52;
// KSPROPERTY_TUNER_MODE_S, _STANDARD_S, _INPUT_S: one field.
constexpr std::size_t kValueBytes = 32;
// One field at 24 ends at 28; padding to a multiple of eight gives 32 bytes.
constexpr std::size_t kValue = 24;
// KSPROPERTY_TUNER_FREQUENCY_S: Frequency, LastFrequency, TuningFlags, VideoSubChannel,
// AudioSubChannel, Channel, Country.
constexpr std::size_t kFrequencyBytes = 56;
// The seven fields sit at 24, 28, 32, 36, 40, 44 and 48, so the last ends at 52, padded to 56;
// only three of them are read or written here.
constexpr std::size_t kFrequencyValue = 24;
constexpr std::size_t kFrequencyFlags = 32;
constexpr std::size_t kFrequencyCountry = 48;
// KSPROPERTY_TUNER_STATUS_S.
constexpr std::size_t kStatusBytes = 40;
// Four fields from 24 to 36 end at 40, already a multiple of eight.
constexpr std::size_t kStatusFrequency = 24;
constexpr std::size_t kStatusPllOffset = 28;
constexpr std::size_t kStatusSignal = 32;
constexpr std::size_t kStatusBusy = 36;

}  // namespace

NTSTATUS TunerProperties::GetModes(std::uint32_t* modes) {
  PropertyRequest request = PropertyRequest::Structure(kSet, kCaps, kCapsBytes);
  const NTSTATUS status = request.Get(filter_);
  // Only ModesSupported is read; the mediums after it stay in the buffer.
  if (NT_SUCCESS(status)) *modes = request.Load32(kCapsModes);
  return status;
}

NTSTATUS TunerProperties::GetModeCaps(std::uint32_t mode, ModeCaps* caps) {
  PropertyRequest request = PropertyRequest::Structure(kSet, kModeCaps, kModeCapsBytes);
  // The mode is stored in the request before the get, so the caps returned are that mode's.
  request.Store32(kModeCapsMode, mode);
  const NTSTATUS status = request.Get(filter_);
  // On failure caps is left untouched, as are the outputs of the other getters.
  if (!NT_SUCCESS(status)) return status;
  caps->standards = request.Load32(kModeCapsStandards);
  caps->min_frequency = request.Load32(kModeCapsMin);
  caps->max_frequency = request.Load32(kModeCapsMax);
  caps->granularity = request.Load32(kModeCapsGranularity);
  caps->inputs = request.Load32(kModeCapsInputs);
  caps->settling_ms = request.Load32(kModeCapsSettling);
  caps->strategy = request.Load32(kModeCapsStrategy);
  return status;
}

NTSTATUS TunerProperties::GetMode(std::uint32_t* mode) {
  return GetValue(kMode, mode);
}

NTSTATUS TunerProperties::SetMode(std::uint32_t mode) {
  return PropertyRequest::SetField(filter_, kSet, kMode, kValueBytes, kValue, mode);
}

NTSTATUS TunerProperties::GetStandard(std::uint32_t* standard) {
  return GetValue(kStandard, standard);
}

NTSTATUS TunerProperties::GetFrequency(Frequency* frequency) {
  PropertyRequest request = PropertyRequest::Structure(kSet, kFrequency, kFrequencyBytes);
  const NTSTATUS status = request.Get(filter_);
  if (!NT_SUCCESS(status)) return status;
  frequency->frequency = request.Load32(kFrequencyValue);
  frequency->tuning_flags = request.Load32(kFrequencyFlags);
  frequency->country = request.Load32(kFrequencyCountry);
  return status;
}

NTSTATUS TunerProperties::SetFrequency(std::uint32_t frequency, std::uint32_t country) {
  PropertyRequest request = PropertyRequest::Structure(kSet, kFrequency, kFrequencyBytes);
  request.Store32(kFrequencyValue, frequency);
  // Every set asks for exact tuning; LastFrequency, the subchannels and Channel stay as the
  // request was built.
  request.Store32(kFrequencyFlags, kTuningExact);
  request.Store32(kFrequencyCountry, country);
  return request.Set(filter_);
}

NTSTATUS TunerProperties::GetInput(std::uint32_t* input) {
  return GetValue(kInput, input);
}

NTSTATUS TunerProperties::GetStatus(Status* reply) {
  PropertyRequest request = PropertyRequest::Structure(kSet, kStatus, kStatusBytes);
  const NTSTATUS status = request.Get(filter_);
  if (!NT_SUCCESS(status)) return status;
  reply->frequency = request.Load32(kStatusFrequency);
  // The PLL offset is a signed field, so its bits are reinterpreted: 0xFFFFFFFF becomes -1.
  reply->pll_offset = static_cast<std::int32_t>(request.Load32(kStatusPllOffset));
  reply->signal_strength = request.Load32(kStatusSignal);
  reply->busy = request.Load32(kStatusBusy);
  return status;
}

// Mode, standard and input share the 32-byte single-field layout, so one helper reads all three.
NTSTATUS TunerProperties::GetValue(std::uint32_t id, std::uint32_t* value) {
  return PropertyRequest::GetField(filter_, kSet, id, kValueBytes, kValue, value);
}

}  // namespace tvb::cli
