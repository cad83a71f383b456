// The start sequence of a device.
#include "driver/start_sequence.h"

#include <array>
#include <mutex>
#include <utility>

#include "bda/digital_factories.h"
#include "bridge/sleep_ms.h"
#include "controls/crossbar.h"
#include "controls/crossbar_filter.h"
#include "controls/tv_audio_filter.h"
#include "driver/board_identity.h"
#include "driver/capture_filter_automation.h"
#include "driver/demodulators.h"
#include "driver/encoder_filter_automation.h"
#include "driver/hardware_construction.h"
#include "driver/power_register.h"
#include "driver/stream_mode.h"
#include "driver/teardown.h"
#include "driver/tuner_capabilities.h"
#include "encoder/encoder_filter.h"
#include "platform/kernel/debug_print.h"
#include "platform/ks/device.h"
#include "platform/ks/well_known_guids.h"
#include "profile/board_profile.h"
#include "streaming/capture_filter.h"
#include "streaming/medium_sets.h"
#include "tuners/tuner_factory.h"
#include "tuners/tv_tuner_filter.h"

namespace tvb {

namespace {

// The bridge's blocks are switched on in two steps, each given time to settle.
constexpr std::uint32_t kPowerOff = 0;
constexpr std::uint32_t kPowerOn = 0x100;
constexpr std::uint32_t kPowerSettleMs = 5;

// Strap records of power type 0 need the bridge's blocks powered by the driver.
constexpr std::uint8_t kDriverPoweredStrap = 0;

// Strap record mode bits 1 to 3: the bridge captures analog video.
constexpr std::uint8_t kAnalogModeBits = 0x0E;

// Analog front ends 4 and 5 have no tuner path.
constexpr std::uint32_t kNoTunerFrontEndA = 4;
constexpr std::uint32_t kNoTunerFrontEndB = 5;

// Whether a surprise removal has come. Taken under PowerMutex, so that a removal under way
// finishes before the start decides.
bool RemovedAtCheckpoint(DeviceContext& context) {
  std::lock_guard guard(context.PowerMutex);
  return context.Usb.SurpriseRemoved;
}

// Makes an object reachable for a surprise removal that may run meanwhile.
template <typename T>
void Publish(DeviceContext& context, Pool::Ptr<T>& slot, Pool::Ptr<T> object) {
  std::lock_guard guard(context.PowerMutex);
  slot = std::move(object);
}

bool RevisionOneOrMore(const DeviceContext& context) {
  return context.Usb.UsbTransport->RevisionWord().value() >= 1;
}

NTSTATUS StartTransport(DeviceContext& context, const BoardProfile& profile) {
  usbstack::LowerDevice* lower = context.KsDevice->lower_device();
  if (lower == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // The transport's retry policy; the I2C devices read it too.
  context.Board.TunerType = profile.Read(Profile("TunerType"));
  Pool::Ptr<UsbTransport> transport =
      Pool::Make<UsbTransport>(kDriverPoolTag, *lower, context.Board.TunerType);
  if (!transport) return STATUS_INSUFFICIENT_RESOURCES;
  Publish(context, context.Usb.UsbTransport, std::move(transport));
  const NTSTATUS status = context.Usb.UsbTransport->Start();
  if (!NT_SUCCESS(status)) return status;

  context.Board.IdVendor = context.Usb.UsbTransport->VendorId();
  context.Board.IdProduct = context.Usb.UsbTransport->ProductId();
  const BoardIdentity identity = DeriveBoardIdentity(context.Usb.UsbTransport->VendorId(),
                                                     context.Usb.UsbTransport->ProductId());
  context.Board.TunerKind = identity.TunerKind;
  context.Board.AnalogFrontEndType = identity.AnalogFrontEndType;
  context.Board.DigitalFrontEndType = identity.DigitalFrontEndType;
  context.Board.DualDemodMode = identity.DualDemodMode;
  context.Board.BoardTunerAddress = identity.BoardTunerAddress;
  return STATUS_SUCCESS;
}

NTSTATUS StartControlChannel(DeviceContext& context, const BoardProfile& profile) {
  Pool::Ptr<ControlChannel> channel = Pool::Make<ControlChannel>(
      kDriverPoolTag, *context.Usb.UsbTransport, ControlChannel::kDefaultI2cSpeed);
  if (!channel) return STATUS_INSUFFICIENT_RESOURCES;
  Publish(context, context.Usb.ControlChannel, std::move(channel));
  // The channel drops speed 3 on revision-0 parts; the context keeps what was applied.
  context.Usb.ControlChannel->SetI2cSpeed(
      static_cast<std::uint8_t>(profile.Read(Profile("I2CSpeed"))));
  context.Board.I2cSpeed = context.Usb.ControlChannel->I2cSpeed();
  return STATUS_SUCCESS;
}

NTSTATUS ChooseStrapRecord(DeviceContext& context) {
  context.Usb.StrapHolder = Pool::Make<StrapConfiguration>(kDriverPoolTag);
  if (!context.Usb.StrapHolder) return STATUS_INSUFFICIENT_RESOURCES;
  const RevisionWord revision = context.Usb.UsbTransport->RevisionWord();
  if (!revision.IsRevision0()) context.Usb.CurrentInterfaceSet = 0;
  const NTSTATUS status = context.Usb.StrapHolder->Choose(*context.Usb.ControlChannel, revision);
  if (!NT_SUCCESS(status)) return status;
  if (!context.Usb.StrapHolder->HasRecord()) return STATUS_UNSUCCESSFUL;
  context.Board.StrapPowerType = context.Usb.StrapHolder->record().power_type;
  context.Board.StrapSpeed = context.Usb.StrapHolder->record().speed;
  return STATUS_SUCCESS;
}

NTSTATUS PowerBridge(DeviceContext& context) {
  if (context.Board.StrapPowerType == kDriverPoweredStrap) {
    PowerRegister power(*context.Usb.ControlChannel);
    NTSTATUS status = power.Write(kPowerOff);
    if (!NT_SUCCESS(status)) return status;
    SleepMs(kPowerSettleMs);
    status = power.Write(kPowerOn);
    if (!NT_SUCCESS(status)) return status;
    SleepMs(kPowerSettleMs);
  }
  // The tuner input is the one the device starts on.
  if (context.StreamMode != kStreamModeAnalogTuner) {
    SetStreamMode(context, kStreamModeAnalogTuner);
  }
  return STATUS_SUCCESS;
}

// The TV tuner and TV audio filters exist where the front end has a tuner path and the board
// profile counts a tuner.
bool HasAnalogTunerFilters(const DeviceContext& context) {
  return context.Board.AnalogFrontEndType != kNoTunerFrontEndA &&
         context.Board.AnalogFrontEndType != kNoTunerFrontEndB && context.Board.NoOfTuners != 0;
}

NTSTATUS CreateTunerFilterFactories(DeviceContext& context) {
  if (!HasAnalogTunerFilters(context)) return STATUS_SUCCESS;
  const NTSTATUS status = CreateTvTunerFilterFactory(*context.KsDevice, context.AnalogTuning);
  if (!NT_SUCCESS(status)) return status;
  return CreateTvAudioFilterFactory(*context.KsDevice, context.Streams);
}

// The tuner kind is refined by asking the chip, then the tuning control makes the tuner and
// publishes the TV tuner's pins. Only where the bridge captures analog video as well.
NTSTATUS MakeAnalogTuningControl(DeviceContext& context) {
  if (!HasAnalogTunerFilters(context) ||
      (context.Usb.StrapHolder->record().mode_bits & kAnalogModeBits) == 0) {
    return STATUS_SUCCESS;
  }
  if (!context.I2c.TunerI2cDevice) return STATUS_INSUFFICIENT_RESOURCES;
  {
    std::lock_guard guard(context.DeviceMutex);
    context.Board.TunerKind = ProbeTunerKind(context.Board.TunerKind, *context.I2c.TunerI2cDevice);
  }
  const TunerParts parts{*context.I2c.TunerI2cDevice,
                         context.I2c.GpioPins.get(),
                         *context.Analog.DifDemodulator,
                         *context.Analog.AnalogFrontEnd,
                         context.Board,
                         context.Wiring};
  Pool::Ptr<AnalogTuningControl> control = Pool::Make<AnalogTuningControl>(
      kDriverPoolTag, context.Analog, context.Board, context.DeviceMutex, context.PowerMutex,
      context.TuningHooks, parts, context.Board.TunerKind, context.KsDevice->driver_key());
  if (!control) return STATUS_INSUFFICIENT_RESOURCES;
  context.AnalogTuning = std::move(control);
  // Graph builders that miss the pins can still open the filter.
  context.AnalogTuning->Register(*context.KsDevice, context.Board.DeviceInstanceNumber);
  context.Analog.VideoDecoder->SetTuningState(context.AnalogTuning.get());
  return STATUS_SUCCESS;
}

// The stored country, mode and channel go to the tuner. Without PowerMutex: nothing else
// reaches the tuning state before the start ends, and a surprise removal that comes meanwhile
// must not wait behind the tune for the next checkpoint to see it.
void ApplyTuning(DeviceContext& context) {
  if (context.AnalogTuning) context.AnalogTuning->Reapply();
}

// The TV audio filter's pins, so that graph builders join it to the tuner and the crossbar by
// their mediums without opening it.
NTSTATUS RegisterTvAudioPins(DeviceContext& context) {
  constexpr std::array<bool, 2> kPinIsOutput = {false, true};
  const std::array<ks::Medium, 2> mediums = {
      ks::Medium{kTunerAudioMediumSet, context.Board.DeviceInstanceNumber, 0},
      ks::Medium{kTvAudioMediumSet, context.Board.DeviceInstanceNumber, 0}};
  return context.KsDevice->RegisterFilterWithNoKsPins(ks::KSCATEGORY_TVAUDIO, kPinIsOutput, mediums,
                                                      {});
}

// Graph builders find the crossbar's pins by their mediums; a failed registration leaves the
// crossbar working for applications that open it.
NTSTATUS MakeCrossbar(DeviceContext& context) {
  Pool::Ptr<Crossbar> crossbar =
      Pool::Make<Crossbar>(kDriverPoolTag, context.Streams, context.KsDevice->driver_key());
  if (!crossbar) return STATUS_INSUFFICIENT_RESOURCES;
  context.Crossbar = std::move(crossbar);
  context.Crossbar->Register(*context.KsDevice, context.Board.DeviceInstanceNumber);
  return STATUS_SUCCESS;
}

NTSTATUS EnablePrivateInterface(DeviceContext& context) {
  std::lock_guard guard(context.PowerMutex);
  if (context.Usb.SurpriseRemoved) return STATUS_DEVICE_NOT_CONNECTED;
  const NTSTATUS status = context.KsDevice->SetDeviceInterfaceState(context.SymbolicLink, true);
  if (!NT_SUCCESS(status)) return status;
  context.Started = true;
  return STATUS_SUCCESS;
}

// Leaves the front ends idle until a stream or a tune needs them.
void QuiesceFrontEnds(DeviceContext& context) {
  PowerRegister power(*context.Usb.ControlChannel);
  power.SetTunerProgrammingBit(true);
  StopDemodulators(context);
  power.SetTunerProgrammingBit(false);
  if (context.AnalogTuning) context.AnalogTuning->TunerStandby();
  // The device counts as started already: a decoder that could not be enabled does not undo
  // that.
  ParkDecoder(context);
}

NTSTATUS RunStartSteps(DeviceContext& context) {
  const BoardProfile profile(context.KsDevice->driver_key());
  NTSTATUS status = StartTransport(context, profile);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: USB transport", status);

  context.Board.SoftwareEncoder = profile.Read(Profile("Enable_SW_Encoder")) != 0 ? 1 : 0;
  context.Board.AudioVolume = profile.Read(Profile("Audio_Volume"));
  context.Board.NoOfTuners = profile.Read(Profile("NoOfTuners"));

  std::array<std::uint8_t, UsbTransport::kSerialNumberBytes> serial{};
  if (RevisionOneOrMore(context) && context.Usb.UsbTransport->Initialized()) {
    std::uint32_t serial_bytes = 0;
    context.Usb.UsbTransport->ReadSerialNumber(serial, serial_bytes);
  }

  status = StartControlChannel(context, profile);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: control channel", status);
  const auto first_interface = context.Usb.UsbTransport->GetInterfaceInformation(InterfaceEntry{0});
  if (!first_interface || first_interface->pipes.empty()) {
    return DebugPrint::Failure("start: first interface has no pipes", STATUS_DEVICE_NOT_READY);
  }

  context.Board.BoardType = static_cast<std::uint16_t>(profile.Read(Profile("BoardType")));
  status = ChooseStrapRecord(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: strap record", status);
  context.Board.TunerI2CMaster = static_cast<std::uint8_t>(profile.Read(Profile("TunerI2CMaster")));
  context.Board.DemodI2CMaster = static_cast<std::uint8_t>(profile.Read(Profile("DemodI2CMaster")));

  if (RevisionOneOrMore(context)) {
    status = PowerBridge(context);
    if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: bridge power", status);
  }
  status = ConstructHardware(context, profile);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: hardware objects", status);

  if (!context.Usb.StrapHolder->HasRecord()) {
    return DebugPrint::Failure("start: no strap record", STATUS_UNSUCCESSFUL);
  }
  status = CaptureFilter::CreateFactory(
      *context.KsDevice, context.Streams, &kCaptureFilterAutomationTable,
      context.CaptureFilterDescriptor, &context.CaptureFilterFactory);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: capture filter factory", status);
  if (context.Board.SoftwareEncoder == 0) {
    status = EncoderFilter::CreateFactory(*context.KsDevice, context.Streams,
                                          &kEncoderFilterAutomationTable,
                                          context.EncoderFilterDescriptor);
    if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: encoder filter factory", status);
  }
  status = CreateCrossbarFilterFactory(*context.KsDevice, context.Crossbar);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: crossbar filter factory", status);
  status = CreateTunerFilterFactories(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: tuner filter factories", status);
  if (context.Board.DigitalFrontEndType != 0 || context.Board.DualDemodMode != 0) {
    status = CreateDigitalFilterFactories(*context.KsDevice, context.Digital);
    if (!NT_SUCCESS(status)) {
      return DebugPrint::Failure("start: digital TV filter factories", STATUS_UNSUCCESSFUL);
    }
  }

  if (RevisionOneOrMore(context)) {
    status = WriteTunerCapabilities(context, profile, serial);
    if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: tuner capabilities", status);
  }
  status = MakeAnalogTuningControl(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: analog tuning control", status);
  status = MakeDemodulators(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: demodulators", status);

  if (RemovedAtCheckpoint(context)) {
    return DebugPrint::Failure("start: removed at checkpoint 1", STATUS_UNSUCCESSFUL);
  }
  ApplyTuning(context);
  if (RemovedAtCheckpoint(context)) {
    return DebugPrint::Failure("start: removed at checkpoint 2", STATUS_UNSUCCESSFUL);
  }
  if (context.EncoderStartup) context.EncoderStartup->PowerUpEncoder();
  if (RemovedAtCheckpoint(context)) {
    return DebugPrint::Failure("start: removed at checkpoint 3", STATUS_UNSUCCESSFUL);
  }
  status = RegisterTvAudioPins(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: TV audio pins", status);
  if (RemovedAtCheckpoint(context)) {
    return DebugPrint::Failure("start: removed at checkpoint 4", STATUS_UNSUCCESSFUL);
  }
  status = MakeCrossbar(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: crossbar", status);
  status = EnablePrivateInterface(context);
  if (!NT_SUCCESS(status)) return DebugPrint::Failure("start: private interface", status);

  QuiesceFrontEnds(context);
  ForgetStreamMode(context);
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS StartDevice(DeviceContext& context) {
  context.Streams.PinSlots.fill(nullptr);
  if (context.Started) Teardown(context);
  const NTSTATUS status = RunStartSteps(context);
  if (!NT_SUCCESS(status)) Teardown(context);
  return status;
}

}  // namespace tvb
