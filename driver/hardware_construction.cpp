// Building the device's hardware objects.
#include "driver/hardware_construction.h"

#include <mutex>
#include <utility>

#include "driver/board_pins.h"
#include "platform/kernel/debug_print.h"

namespace tvb {

namespace {

// The ports the external chips may sit on, and the write chunk each carries.
constexpr std::uint32_t kPort1 = 1;
constexpr std::uint32_t kPort2 = 2;
constexpr std::uint8_t kTunerOnPort1 = 3;  // "TunerI2CMaster"
constexpr std::uint8_t kDemodOnPort2 = 2;  // "DemodI2CMaster"

// The I2S block's start-up set-up: bit 7 of register 14 set, register 15 cleared.
constexpr std::uint8_t kI2sControl = 14;
constexpr std::uint8_t kI2sOutputEnable = 0x80;
constexpr std::uint8_t kI2sChannels = 15;

// Capture pin indexes that take the standard-dependent data ranges.
constexpr std::uint32_t kVbiPin = 4;
constexpr std::uint32_t kVbiPinWithoutAudioOut = 3;
constexpr std::uint32_t kVbiPinWithoutAudioPins = 2;
constexpr std::uint32_t kVideoPin = 2;
constexpr std::uint32_t kVideoPinWithoutAudioPins = 1;
// Strap record mode bits: bit 0 the transport streams, bits 1 to 3 analog capture.
constexpr std::uint8_t kDigitalModeBit = 0x01;
constexpr std::uint8_t kAnalogModeBits = 0x0E;
// The analog front end of the boards whose capture filter has neither an analog audio input
// nor an audio capture pin.
constexpr std::uint32_t kFrontEndWithoutAudioPins = 4;
// The other capture-only front end: it has audio pins but no analog tuner path either.
constexpr std::uint32_t kFrontEndWithoutTuner = 5;

template <typename T, typename... Args>
bool Make(Pool::Ptr<T>& slot, Args&&... args) {
  slot = Pool::Make<T>(kDriverPoolTag, std::forward<Args>(args)...);
  return static_cast<bool>(slot);
}

NTSTATUS MakeGpioPins(DeviceContext& context, const BoardProfile& profile) {
  GpioPins::PinNumbers numbers;
  numbers.demod_reset = static_cast<std::uint8_t>(profile.Read(Profile("demod_reset_gpio_bit")));
  numbers.if_select = static_cast<std::uint8_t>(profile.Read(Profile("if_select_gpio_bit")));
  numbers.tuner_i2c_enable =
      static_cast<std::uint8_t>(profile.Read(Profile("tuner_i2c_enable_gpio_bit")));
  context.Board.GpioPinStatusMask = profile.Read(Profile("gpio_pin_status_mask"));
  numbers.i2c_clock = static_cast<std::uint8_t>(profile.Read(Profile("XC_GPIO_I2C_SCL")));
  numbers.i2c_data = static_cast<std::uint8_t>(profile.Read(Profile("XC_GPIO_I2C_SDA")));
  numbers.snapshot = GpioPins::kNoPin;
  if (!Make(context.I2c.GpioPins, *context.Usb.ControlChannel, numbers)) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

NTSTATUS MakeTunerResetPins(DeviceContext& context, const BoardProfile& profile) {
  const auto reset_pin = static_cast<std::uint8_t>(profile.Read(Profile("tuner_reset_gpio_bit")));
  const auto fm_pin = static_cast<std::uint8_t>(profile.Read(Profile("tuner_sif_fm_gpio_bit")));
  if (!Make(context.TunerResetPins, *context.I2c.GpioPins, reset_pin, fm_pin)) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  SetBoardPinDirections(*context.I2c.GpioPins, context.TunerResetPins.get());
  return STATUS_SUCCESS;
}

void ReadSnapshotValues(DeviceContext& context, const BoardProfile& profile) {
  const ProfileValue pin_row = Profile("QUIKSNAPGPIOPin");
  std::uint32_t pin = pin_row.default_value;
  if (NT_SUCCESS(profile.ReadProfileValue(pin_row.name, pin))) {
    context.I2c.GpioPins->SetSnapshotPin(static_cast<std::uint8_t>(pin_row.Keep(pin)));
  }
  context.Board.QuikSnapHotKeyCombination = profile.Read(Profile("QUIKSNAPHotKeyCombination"));
  context.Board.QuikSnapHotKeyCode = profile.Read(Profile("QUIKSNAPHotKeyCode"));
}

NTSTATUS MakeI2cDevice(DeviceContext& context, std::uint32_t port, Pool::Ptr<I2cDevice>& slot) {
  const std::uint32_t chunk =
      port == kPort1 ? I2cDevice::kPort1ChunkSize : I2cDevice::kPort2ChunkSize;
  if (!Make(slot, *context.I2c.I2cPorts[port], *context.Usb.ControlChannel, *context.I2c.GpioI2cBus,
            context.I2c.I2cLock, context.Board, context.I2c.DemodAltRoute,
            context.Usb.UsbTransport->RevisionWord(), chunk)) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

NTSTATUS MakeI2cObjects(DeviceContext& context) {
  context.I2c.UsbI2cBus.reset(UsbI2cBus::Create(*context.Usb.ControlChannel));
  if (!context.I2c.UsbI2cBus) return STATUS_INSUFFICIENT_RESOURCES;
  for (std::uint32_t port = 0; port < I2cFabric::kI2cPorts; ++port) {
    if (!Make(context.I2c.I2cPorts[port], *context.I2c.UsbI2cBus, port, context.I2c.I2cLock)) {
      return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  const std::uint32_t demod_port = context.Board.DemodI2CMaster == kDemodOnPort2 ? kPort2 : kPort1;
  NTSTATUS status = MakeI2cDevice(context, demod_port, context.I2c.DemodI2cDevice);
  if (!NT_SUCCESS(status)) return status;
  const std::uint32_t tuner_port = context.Board.TunerI2CMaster == kTunerOnPort1 ? kPort1 : kPort2;
  return MakeI2cDevice(context, tuner_port, context.I2c.TunerI2cDevice);
}

// Which capture pins carry the data ranges that change with the video standard.
void SetDataRangePins(DeviceContext& context) {
  const bool without_audio_pins = context.Board.AnalogFrontEndType == kFrontEndWithoutAudioPins;
  context.Board.VbiDataRangePin = without_audio_pins                      ? kVbiPinWithoutAudioPins
                                  : context.Board.DisableAudioOutPin != 0 ? kVbiPinWithoutAudioOut
                                                                          : kVbiPin;
  context.Board.VideoDataRangePin = without_audio_pins ? kVideoPinWithoutAudioPins : kVideoPin;
}

// The digital-IF demodulator and the analog front end. The front end's sampling PLL is started
// and its channels are set up here: without them no analog input delivers samples, so their
// failure fails the start.
NTSTATUS MakeFrontEnd(DeviceContext& context) {
  if (!Make(context.Analog.DifDemodulator, *context.Analog.BridgeRegisters, context.Board)) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (!Make(context.Analog.AnalogFrontEnd, *context.I2c.I2cPorts[0], context.Board,
            AnalogFrontEnd::kInitialPll, AnalogFrontEnd::kInitialInputType,
            AnalogFrontEnd::kInitialMode)) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  const NTSTATUS status =
      context.Analog.AnalogFrontEnd->SetPll(context.Analog.AnalogFrontEnd->PllValue());
  if (!NT_SUCCESS(status)) return status;
  return context.Analog.AnalogFrontEnd->InitChannels();
}

// The decoder starts on the board profile's standard; its creation writes the picture
// defaults and the full output size.
NTSTATUS MakeVideoDecoder(DeviceContext& context, std::uint32_t standard) {
  VideoDecoder::Board board;
  board.board_type = context.Board.BoardType;
  board.tuner_type = context.Board.TunerType;
  board.analog_front_end_type = context.Board.AnalogFrontEndType;
  board.revision = context.Usb.UsbTransport->RevisionWord();
  if (!Make(context.Analog.VideoDecoder, *context.Analog.BridgeRegisters,
            *context.Analog.DifDemodulator, *context.Analog.AnalogFrontEnd, board, standard)) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

// Capture-only front ends take baseband sound; the others the tuner's.
std::int32_t InitialAudioSource(const DeviceContext& context) {
  const bool capture_only = context.Board.AnalogFrontEndType == kFrontEndWithoutAudioPins ||
                            context.Board.AnalogFrontEndType == kFrontEndWithoutTuner;
  return capture_only ? AudioDecoder::kSourceBaseband : AudioDecoder::kSourceTv;
}

// A failed read leaves the register alone: its bytes are then unknown, and writing them back
// would clobber the other bits.
void SetUpI2s(I2sRegisters& i2s) {
  std::uint8_t control = 0;
  if (!NT_SUCCESS(i2s.ReadByte(kI2sControl, control))) return;
  if (!NT_SUCCESS(i2s.WriteByte(kI2sControl, control | kI2sOutputEnable))) return;
  i2s.WriteByte(kI2sChannels, 0);
}

// The hardware encoder's host port, whose reset starts at once; the encoder's start-up runs
// at the end of the device start, once its firmware stream exists.
NTSTATUS MakeEncoder(DeviceContext& context, const BoardProfile& profile) {
  Pool::Ptr<EncoderHost> host =
      Pool::Make<EncoderHost>(kDriverPoolTag, *context.I2c.GpioPins, *context.I2c.I2cPorts[0]);
  if (!host) return STATUS_INSUFFICIENT_RESOURCES;
  if (!Make(context.EncoderStartup, *host, *context.Analog.BridgeRegisters,
            *context.Usb.ControlChannel, context.Engines.EncoderFirmwareEngine, context.Board,
            context.Analog.VideoDecoder.get())) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  Pool::Ptr<tvb::EncoderCapture> capture = Pool::Make<tvb::EncoderCapture>(
      kDriverPoolTag, *host, *context.EncoderStartup, context.EncoderSettings);
  if (!capture) return STATUS_INSUFFICIENT_RESOURCES;
  {
    std::lock_guard guard(context.PowerMutex);
    context.Encoder = std::move(host);
    context.EncoderCapture = std::move(capture);
  }
  context.Encoder->ResetEncoder();
  context.Board.EnableSliceCC = profile.Read(Profile("EnableSliceCC"));
  return STATUS_SUCCESS;
}

NTSTATUS MakeEngine(DeviceContext& context, std::uint8_t kind, Pool::Ptr<StreamEngine>& slot) {
  // The parser follows the decoder's standard detection; the engines go before the decoder.
  VideoDecoder* decoder = context.Analog.VideoDecoder.get();
  if (!Make(slot, kind, *context.Usb.UsbTransport, *context.Usb.ControlChannel,
            *context.Usb.StrapHolder, [decoder] { return decoder->Detected525LineInput(); })) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

// One engine per stream the strap record has: analog capture brings video and audio, and at
// high speed VBI and the ancillary channel; the digital mode brings the transport streams
// and, on encoder boards, the encoder firmware path.
NTSTATUS MakeStreamEngines(DeviceContext& context) {
  const StrapConfiguration::Record& record = context.Usb.StrapHolder->record();
  struct Wanted {
    bool wanted;
    std::uint8_t kind;
    Pool::Ptr<StreamEngine>& slot;
  };
  const bool analog = (record.mode_bits & kAnalogModeBits) != 0;
  const bool digital = (record.mode_bits & kDigitalModeBit) != 0;
  const bool high_speed = context.Usb.StrapHolder->HighSpeed();
  const std::uint8_t audio_kind =
      context.Board.EnableHANCAudioOut != 0 ? StreamEngine::kHancAudio : StreamEngine::kAudio;
  const Wanted engines[] = {
      {analog, StreamEngine::kVideo, context.Engines.VideoEngine},
      {analog, audio_kind, context.Engines.AudioEngine},
      {analog && high_speed, StreamEngine::kVbi, context.Engines.VbiEngine},
      {analog && high_speed, StreamEngine::kAncillary, context.Engines.AncillaryEngine},
      {digital && record.ts1_source != StrapConfiguration::kNoSource, StreamEngine::kTs1,
       context.Engines.Ts1Engine},
      // The encoder board's firmware has its own stream.
      {digital && context.Board.BoardType == kEncoderBoardType, StreamEngine::kEncoderFirmware,
       context.Engines.EncoderFirmwareEngine},
      {digital && record.ts2_source != StrapConfiguration::kNoSource, StreamEngine::kTs2,
       context.Engines.Ts2Engine},
  };
  for (const Wanted& engine : engines) {
    if (!engine.wanted) continue;
    const NTSTATUS status = MakeEngine(context, engine.kind, engine.slot);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS ConstructHardware(DeviceContext& context, const BoardProfile& profile) {
  NTSTATUS status = MakeGpioPins(context, profile);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: GPIO pins", status);
  SetInitialGpioLevels(*context.I2c.GpioPins, profile, context.Board.GpioPinStatusMask);
  if (HasTunerResetPins(context.Board.BoardType)) {
    status = MakeTunerResetPins(context, profile);
    if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: tuner reset pins", status);
  }
  ReadSnapshotValues(context, profile);
  if (!Make(context.I2c.GpioI2cBus, *context.I2c.GpioPins, context.I2c.I2cLock)) {
    return DebugPrint::Failure("start: allocating GpioI2cBus", STATUS_INSUFFICIENT_RESOURCES);
  }
  status = MakeI2cObjects(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: I2C objects", status);

  const std::uint32_t video_standard = profile.Read(Profile("VideoStandard"));
  context.Board.DisableAudioOutPin = profile.Read(Profile("DisableAudioOutPin"));
  context.Board.EnableHANCAudioOut = profile.Read(Profile("EnableHANCAudioOut"));
  SetDataRangePins(context);

  // Creating the accessor halts the audio processor (core register 0x800). The register
  // writer of the bridge block at I2C address 0x20 follows it.
  if (!Make(context.Analog.BridgeRegisters, *context.I2c.I2cPorts[0])) {
    return DebugPrint::Failure("start: allocating BridgeRegisters", STATUS_INSUFFICIENT_RESOURCES);
  }
  status = MakeFrontEnd(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: analog front end", status);
  if (!Make(context.Analog.I2sRegisters, *context.I2c.I2cPorts[0])) {
    return DebugPrint::Failure("start: allocating I2sRegisters", STATUS_INSUFFICIENT_RESOURCES);
  }
  SetUpI2s(*context.Analog.I2sRegisters);
  status = MakeVideoDecoder(context, video_standard);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: video decoder", status);
  if (!Make(context.Analog.AudioDecoder, *context.Analog.BridgeRegisters, context.Board,
            AudioDecoder::kDefaultSampleRate, InitialAudioSource(context))) {
    return DebugPrint::Failure("start: allocating AudioDecoder", STATUS_INSUFFICIENT_RESOURCES);
  }
  if (context.Board.SoftwareEncoder == 0) {
    status = MakeEncoder(context, profile);
    if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: encoder host port", status);
  }

  context.Board.CtrlPinStatusMask = profile.Read(Profile("ctrl_pin_status_mask"));
  ApplyControlPinMask(*context.Analog.BridgeRegisters, context.Board.CtrlPinStatusMask);
  if (!Make(context.SignalMonitor, *context.Analog.VideoDecoder)) {
    return DebugPrint::Failure("start: allocating SignalMonitor", STATUS_INSUFFICIENT_RESOURCES);
  }

  if (!context.Usb.StrapHolder || !context.Usb.StrapHolder->HasRecord()) {
    return DebugPrint::Failure("start: no strap record for the engines", STATUS_UNSUCCESSFUL);
  }
  context.Usb.StrapHolder->SetTs1Source(profile.Read(Profile("TS1_Source")));
  status = MakeStreamEngines(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: stream engines", status);
  return STATUS_SUCCESS;
}

}  // namespace tvb
