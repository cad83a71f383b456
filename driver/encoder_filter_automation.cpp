// Property handlers of the MPEG encoder filter.
#include "driver/encoder_filter_automation.h"

#include "driver/capture_filter_automation.h"
#include "driver/device_context.h"
#include "encoder/encoder_properties.h"
#include "platform/ks/automation_request.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/le_bytes.h"

namespace tvb {

namespace {

using Api = EncoderProperties::ApiParameter;

// Every item's minimum property size starts from this header; the memory and register access items
// below ask for 2 to 8 more bytes after it.
constexpr std::uint32_t kHeader = EncoderProperties::kPropertyHeaderSize;
// Version information: the firmware's version, the driver's four numbers, the audio program's
// version; the last two bytes are not written.
constexpr std::size_t kVersionDriverOffset = 4;
// The driver's four numbers take 4 bytes each from offset 4, filling bytes 4 to 19, so the audio
// program's version starts right after them at 20.
constexpr std::size_t kVersionProgramOffset = 20;

// The device loses its context at removal.
DeviceContext* ContextOf(const ks::AutomationRequest& request) {
  return static_cast<DeviceContext*>(request.filter().device().context());
}

// Null both after removal and on boards without the hardware encoder, where the start never made
// the capture; handlers that need the encoder fail both cases alike.
EncoderCapture* CaptureOf(const ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  return context == nullptr ? nullptr : context->EncoderCapture.get();
}

// A failing call reports no bytes, whatever count it had already written into `returned`.
NTSTATUS Returned(ks::AutomationRequest& request, NTSTATUS status, std::size_t returned) {
  request.set_bytes_returned(NT_SUCCESS(status) ? returned : 0);
  return status;
}

// The item's id picks the encoder control inside EncoderProperties::Get, which reads the request's
// property part and fills the data buffer.
NTSTATUS ControlGet(ks::AutomationRequest& request) {
  EncoderCapture* capture = CaptureOf(request);
  if (capture == nullptr) return STATUS_UNSUCCESSFUL;
  std::size_t returned = 0;
  const NTSTATUS status = EncoderProperties(*capture).Get(
      request.identifier().id, request.request(), request.data(), &returned);
  return Returned(request, status, returned);
}

NTSTATUS ControlSet(ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  if (context == nullptr) return STATUS_UNSUCCESSFUL;
  EncoderCapture* capture = context->EncoderCapture.get();
  // Only the bit rate tells a device without the encoder apart.
  if (capture == nullptr) {
    return request.identifier().id == EncoderProperties::kBitRate ? STATUS_INVALID_PARAMETER
                                                                  : STATUS_UNSUCCESSFUL;
  }
  return EncoderProperties(*capture).Set(request.identifier().id, request.request(),
                                         request.data());
}

NTSTATUS VersionGet(ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  if (context == nullptr) return STATUS_UNSUCCESSFUL;
  const std::span<std::uint8_t> data = request.data();
  // Without the hardware encoder the firmware word is left as the caller sent it, but the driver
  // and program versions are still written and the full version size is returned.
  if (EncoderCapture* capture = context->EncoderCapture.get()) {
    ks::StoreLe32(data, 0, EncoderProperties(*capture).FirmwareVersion());
  }
  for (std::size_t i = 0; i < std::size(kDriverVersion); ++i) {
    ks::StoreLe32(data, kVersionDriverOffset + 4 * i, kDriverVersion[i]);
  }
  const std::uint16_t program =
      context->Analog.AudioDecoder ? context->Analog.AudioDecoder->ProgramVersion() : 0;
  // The version is stored little-endian by hand: 0x0102 gives byte 20 = 0x02 and byte 21 = 0x01; a
  // missing audio decoder gives zeros.
  data[kVersionProgramOffset] = static_cast<std::uint8_t>(program);
  data[kVersionProgramOffset + 1] = static_cast<std::uint8_t>(program >> 8);
  return Returned(request, STATUS_SUCCESS, EncoderProperties::kVersionSize);
}

// One handler per encoder API parameter, fixed at compile time, since each API set has a single
// item whose id does not name the parameter.
template <Api Parameter>
NTSTATUS ApiGet(ks::AutomationRequest& request) {
  EncoderCapture* capture = CaptureOf(request);
  if (capture == nullptr) return STATUS_UNSUCCESSFUL;
  std::size_t returned = 0;
  const NTSTATUS status = EncoderProperties(*capture).GetApi(Parameter, request.data(), &returned);
  return Returned(request, status, returned);
}

template <Api Parameter>
NTSTATUS ApiSet(ks::AutomationRequest& request) {
  EncoderCapture* capture = CaptureOf(request);
  if (capture == nullptr) return STATUS_UNSUCCESSFUL;
  return EncoderProperties(*capture).SetApi(Parameter, request.data());
}

// A read-write control item: the header as the minimum property and `data` bytes as the minimum
// data size.
constexpr ks::PropertyItem Both(std::uint32_t id, std::uint32_t data) {
  return {id, ControlGet, kHeader, data, ControlSet};
}

// Memory and register reads take a get handler only and writes a set handler only, so the
// framework answers the other direction without reaching these handlers.
constexpr ks::PropertyItem kControlItems[] = {
    Both(EncoderProperties::kBitRate, EncoderProperties::kBitRateSize),
    Both(EncoderProperties::kClosedGop, 4),
    Both(EncoderProperties::kGopSize, 1),
    Both(EncoderProperties::kOptionB1, 4),
    Both(EncoderProperties::kAudioBits4, 1),
    Both(EncoderProperties::kAudioBit14, 4),
    Both(EncoderProperties::kAudioBits8, 4),
    Both(EncoderProperties::kAudioBits0, 4),
    Both(EncoderProperties::kFrameSize, 4),
    Both(EncoderProperties::kStreamType, 4),
    {EncoderProperties::kMemoryRead, ControlGet, kHeader + 4, EncoderProperties::kAccessDataSize},
    {.id = EncoderProperties::kMemoryWrite, .min_property = kHeader + 8, .set = ControlSet},
    {EncoderProperties::kRegisterRead, ControlGet, kHeader + 2, EncoderProperties::kAccessDataSize},
    {.id = EncoderProperties::kRegisterWrite, .min_property = kHeader + 6, .set = ControlSet},
    Both(EncoderProperties::kFrameRate, 4),
    Both(EncoderProperties::kFilters, EncoderFilters::kSize),
    {EncoderProperties::kVersion, VersionGet, kHeader, EncoderProperties::kVersionSize},
    Both(EncoderProperties::kAnchorDistance, 4),
};

// The bit-rate-mode set gets the mode values as its value table; the bit rate and peak bit rate
// sets share the bit rate values.
template <Api Parameter>
constexpr ks::PropertyItem kApiItems[] = {
    {0, ApiGet<Parameter>, kHeader, 4, ApiSet<Parameter>,
     Parameter == Api::kBitRateMode ? &EncoderProperties::kBitRateModeValues
                                    : &EncoderProperties::kBitRateValues},
};

// All four sets reach the same encoder through the filter's device, so a property works only while
// the device keeps its context.
const ks::PropertySet kPropertySets[] = {
    {kEncoderControlPropertySet, kControlItems},
    {ENCAPIPARAM_BITRATE, kApiItems<Api::kBitRate>},
    {ENCAPIPARAM_BITRATE_MODE, kApiItems<Api::kBitRateMode>},
    {ENCAPIPARAM_PEAK_BITRATE, kApiItems<Api::kPeakBitRate>},
};

}  // namespace

const ks::AutomationTable kEncoderFilterAutomationTable = {kPropertySets, {}};

}  // namespace tvb
