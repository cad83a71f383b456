// Property handlers of the analog capture filter.
#include "driver/capture_filter_automation.h"

#include "bridge/audio_firmware_loader.h"
#include "controls/device_access_properties.h"
#include "controls/video_decoder_properties.h"
#include "controls/video_procamp_properties.h"
#include "driver/device_context.h"
#include "driver/power_register.h"
#include "platform/ks/automation_request.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/le_bytes.h"

namespace tvb {

namespace {

// The device loses its context at removal.
DeviceContext* ContextOf(const ks::AutomationRequest& request) {
  // Once the device has lost its context this is null, so every handler below checks for null
  // before it touches any part and then answers STATUS_UNSUCCESSFUL.
  return static_cast<DeviceContext*>(request.filter().device().context());
}

// Null both without a context and when the analog core holds no video decoder; the picture-control
// and decoder handlers treat either case as a failure.
VideoDecoder* DecoderOf(const ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  return context == nullptr ? nullptr : context->Analog.VideoDecoder.get();
}

// The register, GPIO and I2C speed handlers reach the bridge through this channel; it is null in
// the same two cases as the decoder.
ControlChannel* ChannelOf(const ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  return context == nullptr ? nullptr : context->Usb.ControlChannel.get();
}

// Reports the bytes of a successful get.
NTSTATUS Returned(ks::AutomationRequest& request, NTSTATUS status, std::size_t returned) {
  // A failed get reports 0 bytes even if the getter had already set returned, so a partly filled
  // buffer is never reported as a result.
  request.set_bytes_returned(NT_SUCCESS(status) ? returned : 0);
  return status;
}

NTSTATUS ProcAmpGet(ks::AutomationRequest& request) {
  const VideoDecoder* decoder = DecoderOf(request);
  if (decoder == nullptr) return STATUS_UNSUCCESSFUL;
  std::size_t returned = 0;
  // The id in the request's identifier picks contrast, brightness, hue, saturation or sharpness,
  // the five items in kProcAmpItems that route here.
  const NTSTATUS status = GetVideoProcAmp(*decoder, request.identifier().id, request.request(),
                                          request.data(), &returned);
  return Returned(request, status, returned);
}

NTSTATUS ProcAmpSet(ks::AutomationRequest& request) {
  VideoDecoder* decoder = DecoderOf(request);
  if (decoder == nullptr) return STATUS_UNSUCCESSFUL;
  // A set reports no byte count; the getter's status is passed back unchanged.
  return SetVideoProcAmp(*decoder, request.identifier().id, request.request());
}

NTSTATUS DecoderCapsGet(ks::AutomationRequest& request) {
  if (DecoderOf(request) == nullptr) return STATUS_UNSUCCESSFUL;
  std::size_t returned = 0;
  // The capabilities are built without the decoder object, so the handler only checks that a
  // decoder is present and passes nothing from it.
  const NTSTATUS status = GetVideoDecoderCaps(request.request(), request.data(), &returned);
  return Returned(request, status, returned);
}

NTSTATUS DecoderStandardGet(ks::AutomationRequest& request) {
  const VideoDecoder* decoder = DecoderOf(request);
  if (decoder == nullptr) return STATUS_UNSUCCESSFUL;
  std::size_t returned = 0;
  const NTSTATUS status =
      GetVideoDecoderStandard(*decoder, request.request(), request.data(), &returned);
  return Returned(request, status, returned);
}

NTSTATUS DecoderStandardSet(ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  // The new standard goes through the context's VideoStandard switch and not through the decoder.
  // That switch also changes the encoder's frame size and rate. The decoder check makes a board
  // without a decoder fail here in the same way as the get does.
  if (context == nullptr || !context->Analog.VideoDecoder) return STATUS_UNSUCCESSFUL;
  return SetVideoDecoderStandard(context->VideoStandard, request.request());
}

NTSTATUS DecoderStatusGet(ks::AutomationRequest& request) {
  VideoDecoder* decoder = DecoderOf(request);
  if (decoder == nullptr) return STATUS_UNSUCCESSFUL;
  std::size_t returned = 0;
  const NTSTATUS status =
      GetVideoDecoderStatus(*decoder, request.request(), request.data(), &returned);
  return Returned(request, status, returned);
}

// One template serves the write item (kRead false) and both read items; the read and read-again
// items run the same read path.
template <bool kRead>
NTSTATUS I2cAccess(ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  if (context == nullptr || !context->Usb.ControlChannel) return STATUS_UNSUCCESSFUL;
  // Wraps the control channel so that TransferI2c can switch the tuner programming bit through the
  // callback passed below.
  PowerRegister power(*context->Usb.ControlChannel);
  const NTSTATUS status = TransferI2c(context->I2c, kRead, request.request(), request.data(),
                                      [&power](bool on) { power.SetTunerProgrammingBit(on); });
  // A read returns the whole kI2cRequestSize structure and a write returns 0 bytes; Returned still
  // zeroes the count when the transfer fails.
  return Returned(request, status, kRead ? kI2cRequestSize : 0);
}

// Register and GPIO access need only the control channel, not the I2C fabric or the power
// register.
template <bool kRead>
NTSTATUS RegisterAccess(ks::AutomationRequest& request) {
  ControlChannel* channel = ChannelOf(request);
  if (channel == nullptr) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = AccessHostRegister(*channel, kRead, request.request(), request.data());
  return Returned(request, status, kRead ? kRegisterRequestSize : 0);
}

template <bool kRead>
NTSTATUS GpioAccess(ks::AutomationRequest& request) {
  ControlChannel* channel = ChannelOf(request);
  if (channel == nullptr) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = AccessGpio(*channel, kRead, request.request(), request.data());
  return Returned(request, status, kRead ? kGpioRequestSize : 0);
}

NTSTATUS I2cSpeedGet(ks::AutomationRequest& request) {
  const ControlChannel* channel = ChannelOf(request);
  if (channel == nullptr) return STATUS_UNSUCCESSFUL;
  // The speed goes back as a single byte, which matches the item's data size of 1.
  request.data()[0] = channel->I2cSpeed();
  return Returned(request, STATUS_SUCCESS, 1);
}

// The board profile's "I2CSpeed" stays: the change lasts until the next start.
NTSTATUS I2cSpeedSet(ks::AutomationRequest& request) {
  ControlChannel* channel = ChannelOf(request);
  if (channel == nullptr) return STATUS_UNSUCCESSFUL;
  // The speed is the first byte after the property header. The item's minimum property size of
  // header plus 1 makes sure that byte is present.
  channel->SetI2cSpeed(request.request()[kPropertyHeaderSize]);
  return STATUS_SUCCESS;
}

// The file is read again; the result of the load is not reported.
NTSTATUS ReloadAudioProgram(ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  // All three parts are needed: the bridge registers that the program is loaded through, the
  // transport that supplies the revision word, and the audio decoder that receives the program.
  if (context == nullptr || !context->Analog.BridgeRegisters || !context->Analog.AudioDecoder ||
      !context->Usb.UsbTransport) {
    return STATUS_UNSUCCESSFUL;
  }
  LoadAudioFirmware(*context->Analog.BridgeRegisters, context->Usb.UsbTransport->RevisionWord(),
                    *context->Analog.AudioDecoder);
  return STATUS_SUCCESS;
}

// Items kept for older applications; they touch nothing.
NTSTATUS ReservedGet(ks::AutomationRequest& request) {
  // Only the context is checked. The handler writes no data, yet on success it reports
  // kReservedGetSize bytes.
  if (ContextOf(request) == nullptr) return STATUS_UNSUCCESSFUL;
  return Returned(request, STATUS_SUCCESS, kReservedGetSize);
}

NTSTATUS ReservedCheck(ks::AutomationRequest& request) {
  if (ContextOf(request) == nullptr) return STATUS_UNSUCCESSFUL;
  // The set's result is that of CheckReservedValue on the whole request buffer, header included.
  return CheckReservedValue(request.request());
}

NTSTATUS ReservedQuery(ks::AutomationRequest& request) {
  // The query reuses the set's check, so it fails without a context or when the check fails; in
  // that case 0 bytes are reported.
  return Returned(request, ReservedCheck(request), kReservedQuerySize);
}

NTSTATUS SnapshotGet(ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  // The snapshot state is read through the GPIO pins, so a board without a GPIO object fails here.
  if (context == nullptr || !context->I2c.GpioPins) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = GetSnapshotState(context->Board, *context->I2c.GpioPins, request.data());
  return Returned(request, status, kSnapshotStateSize);
}

NTSTATUS DriverVersionGet(ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  if (context == nullptr || !context->Analog.AudioDecoder) return STATUS_UNSUCCESSFUL;
  const std::span<std::uint8_t> data = request.data();
  // Each version number is stored as a 32-bit little-endian word at offsets 0, 4, 8 and 12: 6 at
  // 0, 0 at 4, 111 at 8 and 16 at 12.
  for (std::size_t i = 0; i < std::size(kDriverVersion); ++i) {
    ks::StoreLe32(data, 4 * i, kDriverVersion[i]);
  }
  // The audio program's 16-bit version follows, low byte first. For version 0x0102, byte 16 gets
  // 0x02 and byte 17 gets 0x01. Bytes 18 and 19 are not written here.
  const std::uint16_t program = context->Analog.AudioDecoder->ProgramVersion();
  data[kDriverVersionProgramOffset] = static_cast<std::uint8_t>(program);
  data[kDriverVersionProgramOffset + 1] = static_cast<std::uint8_t>(program >> 8);
  return Returned(request, STATUS_SUCCESS, kDriverVersionSize);
}

NTSTATUS SoftwareEncoderGet(ks::AutomationRequest& request) {
  DeviceContext* context = ContextOf(request);
  if (context == nullptr) return STATUS_UNSUCCESSFUL;
  // The board's SoftwareEncoder value is stored into one byte; the item reports a size of 1.
  request.data()[0] = context->Board.SoftwareEncoder;
  return Returned(request, STATUS_SUCCESS, 1);
}

constexpr std::uint32_t kProcAmpSize = kVideoProcAmpSize;

// The four level controls share kProcAmpLevelValues as their value description; only sharpness
// uses kProcAmpSharpnessValues.
constexpr ks::PropertyItem kProcAmpItems[] = {
    {KSPROPERTY_VIDEOPROCAMP_CONTRAST, ProcAmpGet, kProcAmpSize, kProcAmpSize, ProcAmpSet,
     &kProcAmpLevelValues},
    {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, ProcAmpGet, kProcAmpSize, kProcAmpSize, ProcAmpSet,
     &kProcAmpLevelValues},
    {KSPROPERTY_VIDEOPROCAMP_HUE, ProcAmpGet, kProcAmpSize, kProcAmpSize, ProcAmpSet,
     &kProcAmpLevelValues},
    {KSPROPERTY_VIDEOPROCAMP_SATURATION, ProcAmpGet, kProcAmpSize, kProcAmpSize, ProcAmpSet,
     &kProcAmpLevelValues},
    {KSPROPERTY_VIDEOPROCAMP_SHARPNESS, ProcAmpGet, kProcAmpSize, kProcAmpSize, ProcAmpSet,
     &kProcAmpSharpnessValues},
};

// Caps and status have no set handler, so only the standard can be written.
constexpr ks::PropertyItem kDecoderItems[] = {
    {KSPROPERTY_VIDEODECODER_CAPS, DecoderCapsGet, kVideoDecoderCapsSize, kVideoDecoderCapsSize},
    {KSPROPERTY_VIDEODECODER_STANDARD, DecoderStandardGet, kVideoDecoderStandardSize,
     kVideoDecoderStandardSize, DecoderStandardSet},
    {KSPROPERTY_VIDEODECODER_STATUS, DecoderStatusGet, kVideoDecoderStatusSize,
     kVideoDecoderStatusSize},
};

// Sizes as the framework checks them: the header plus the request structure, and the data.
constexpr std::uint32_t kI2cProperty = kPropertyHeaderSize + kI2cRequestSize;
constexpr std::uint32_t kRegisterProperty = kPropertyHeaderSize + kRegisterRequestSize;
constexpr std::uint32_t kGpioProperty = kPropertyHeaderSize + kGpioRequestSize;

// Write-only items use designated initialisers so that no get handler is given. Read items list
// the get handler, the minimum property size and the minimum data size by position. The reload
// item needs only a header and no data.
constexpr ks::PropertyItem kDeviceAccessItems[] = {
    {.id = kDeviceAccessI2cWrite,
     .min_property = kI2cProperty,
     .min_data = kI2cRequestSize,
     .set = I2cAccess<false>},
    {kDeviceAccessI2cRead, I2cAccess<true>, kI2cProperty, kI2cRequestSize},
    {kDeviceAccessI2cReadAgain, I2cAccess<true>, kI2cProperty, kI2cRequestSize},
    {kDeviceAccessRegisterRead, RegisterAccess<true>, kRegisterProperty, kRegisterRequestSize},
    {.id = kDeviceAccessRegisterWrite,
     .min_property = kRegisterProperty,
     .min_data = kRegisterRequestSize,
     .set = RegisterAccess<false>},
    {kDeviceAccessGetI2cSpeed, I2cSpeedGet, kPropertyHeaderSize, 1},
    {.id = kDeviceAccessSetI2cSpeed,
     .min_property = kPropertyHeaderSize + 1,
     .min_data = 1,
     .set = I2cSpeedSet},
    {.id = kDeviceAccessReloadAudioProgram,
     .min_property = kPropertyHeaderSize,
     .set = ReloadAudioProgram},
    {kDeviceAccessReservedGet, ReservedGet, kReservedGetSize, kReservedGetSize},
    {.id = kDeviceAccessReservedSet,
     .min_property = kReservedSetSize,
     .min_data = kReservedSetSize,
     .set = ReservedCheck},
    {kDeviceAccessReservedQuery, ReservedQuery, kReservedQuerySize, kReservedQuerySize},
    {kDeviceAccessGpioRead, GpioAccess<true>, kGpioProperty, kGpioRequestSize},
    {.id = kDeviceAccessGpioWrite,
     .min_property = kGpioProperty,
     .min_data = kGpioRequestSize,
     .set = GpioAccess<false>},
    {kDeviceAccessSnapshotButton, SnapshotGet, kPropertyHeaderSize, kSnapshotStateSize},
};

// Both single-item sets use id 0 and have only a get handler.
constexpr ks::PropertyItem kDriverVersionItems[] = {
    {0, DriverVersionGet, kDriverVersionSize, kDriverVersionSize},
};
constexpr ks::PropertyItem kSoftwareEncoderItems[] = {
    {0, SoftwareEncoderGet, 1, 1},
};

// Binds each property set GUID to its item array; a request is routed by set and id to the
// matching item's handler.
const ks::PropertySet kPropertySets[] = {
    {PROPSETID_VIDCAP_VIDEOPROCAMP, kProcAmpItems},
    {PROPSETID_VIDCAP_VIDEODECODER, kDecoderItems},
    {PROPSETID_DeviceAccess, kDeviceAccessItems},
    {PROPSETID_DriverVersion, kDriverVersionItems},
    {PROPSETID_SoftwareEncoder, kSoftwareEncoderItems},
};

}  // namespace

const ks::AutomationTable kCaptureFilterAutomationTable = {kPropertySets, {}};

}  // namespace tvb
