// The start sequence of a device.
#include "driver/start_sequence.h"

#include <array>
#include <mutex>
#include <utility>

#include "bridge/sleep_ms.h"
#include "controls/crossbar.h"
#include "controls/crossbar_filter.h"
#include "driver/board_identity.h"
#include "driver/board_profile.h"
#include "driver/hardware_construction.h"
#include "driver/medium_sets.h"
#include "driver/power_register.h"
#include "driver/stream_mode.h"
#include "driver/teardown.h"
#include "driver/tuner_capabilities.h"
#include "platform/ks/device.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/capture_filter.h"

namespace tvb {

namespace {

// The bridge's blocks are switched on in two steps, each given time to settle.
constexpr std::uint32_t kPowerOff = 0;
constexpr std::uint32_t kPowerOn = 0x100;
constexpr std::uint32_t kPowerSettleMs = 5;

// Strap records of power type 0 need the bridge's blocks powered by the driver.
constexpr std::uint8_t kDriverPoweredStrap = 0;

// Whether a surprise removal has come. Taken under PowerMutex, so that a removal under way
// finishes before the start decides.
bool RemovedAtCheckpoint(DeviceContext& context) {
  std::lock_guard guard(context.PowerMutex);
  return context.SurpriseRemoved;
}

// Makes an object reachable for a surprise removal that may run meanwhile.
template <typename T>
void Publish(DeviceContext& context, Pool::Ptr<T>& slot, Pool::Ptr<T> object) {
  std::lock_guard guard(context.PowerMutex);
  slot = std::move(object);
}

bool RevisionOneOrMore(const DeviceContext& context) {
  return context.UsbTransport->RevisionWord().value() >= 1;
}

NTSTATUS StartTransport(DeviceContext& context, const BoardProfile& profile) {
  usbstack::LowerDevice* lower = context.KsDevice->lower_device();
  if (lower == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // The transport's retry policy; the I2C devices read it too.
  context.TunerType = profile.Read(Profile("TunerType"));
  Pool::Ptr<UsbTransport> transport =
      Pool::Make<UsbTransport>(kDriverPoolTag, *lower, context.TunerType);
  if (!transport) return STATUS_INSUFFICIENT_RESOURCES;
  Publish(context, context.UsbTransport, std::move(transport));
  const NTSTATUS status = context.UsbTransport->Start();
  if (!NT_SUCCESS(status)) return status;

  context.IdVendor = context.UsbTransport->VendorId();
  context.IdProduct = context.UsbTransport->ProductId();
  const BoardIdentity identity =
      DeriveBoardIdentity(context.UsbTransport->VendorId(), context.UsbTransport->ProductId());
  context.TunerKind = identity.TunerKind;
  context.AnalogFrontEndType = identity.AnalogFrontEndType;
  context.DigitalFrontEndType = identity.DigitalFrontEndType;
  context.DualDemodMode = identity.DualDemodMode;
  context.BoardTunerAddress = identity.BoardTunerAddress;
  return STATUS_SUCCESS;
}

NTSTATUS StartControlChannel(DeviceContext& context, const BoardProfile& profile) {
  Pool::Ptr<ControlChannel> channel = Pool::Make<ControlChannel>(
      kDriverPoolTag, *context.UsbTransport, ControlChannel::kDefaultI2cSpeed);
  if (!channel) return STATUS_INSUFFICIENT_RESOURCES;
  Publish(context, context.ControlChannel, std::move(channel));
  // The channel drops speed 3 on revision-0 parts; the context keeps what was applied.
  context.ControlChannel->SetI2cSpeed(static_cast<std::uint8_t>(profile.Read(Profile("I2CSpeed"))));
  context.I2cSpeed = context.ControlChannel->I2cSpeed();
  return STATUS_SUCCESS;
}

NTSTATUS ChooseStrapRecord(DeviceContext& context) {
  context.StrapHolder = Pool::Make<StrapConfiguration>(kDriverPoolTag);
  if (!context.StrapHolder) return STATUS_INSUFFICIENT_RESOURCES;
  const RevisionWord revision = context.UsbTransport->RevisionWord();
  if (!revision.IsRevision0()) context.CurrentInterfaceSet = 0;
  const NTSTATUS status = context.StrapHolder->Choose(*context.ControlChannel, revision);
  if (!NT_SUCCESS(status)) return status;
  if (!context.StrapHolder->HasRecord()) return STATUS_UNSUCCESSFUL;
  context.StrapPowerType = context.StrapHolder->record().power_type;
  context.StrapSpeed = context.StrapHolder->record().speed;
  return STATUS_SUCCESS;
}

NTSTATUS PowerBridge(DeviceContext& context) {
  if (context.StrapPowerType == kDriverPoweredStrap) {
    PowerRegister power(*context.ControlChannel);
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

// The TV audio filter's pins, so that graph builders join it to the tuner and the crossbar by
// their mediums without opening it.
NTSTATUS RegisterTvAudioPins(DeviceContext& context) {
  constexpr std::array<bool, 2> kPinIsOutput = {false, true};
  const std::array<ks::Medium, 2> mediums = {
      ks::Medium{kTunerAudioMediumSet, context.DeviceInstanceNumber, 0},
      ks::Medium{kTvAudioMediumSet, context.DeviceInstanceNumber, 0}};
  return context.KsDevice->RegisterFilterWithNoKsPins(ks::KSCATEGORY_TVAUDIO, kPinIsOutput, mediums,
                                                      {});
}

// Graph builders find the crossbar's pins by their mediums; a failed registration leaves the
// crossbar working for applications that open it.
NTSTATUS MakeCrossbar(DeviceContext& context) {
  Pool::Ptr<Crossbar> crossbar =
      Pool::Make<Crossbar>(kDriverPoolTag, context, context.KsDevice->driver_key());
  if (!crossbar) return STATUS_INSUFFICIENT_RESOURCES;
  context.Crossbar = CrossbarPtr(crossbar.release(), CrossbarDeleter{DestroyCrossbar});
  context.Crossbar->Register(*context.KsDevice, context.DeviceInstanceNumber);
  return STATUS_SUCCESS;
}

NTSTATUS EnablePrivateInterface(DeviceContext& context) {
  std::lock_guard guard(context.PowerMutex);
  if (context.SurpriseRemoved) return STATUS_DEVICE_NOT_CONNECTED;
  const NTSTATUS status = context.KsDevice->SetDeviceInterfaceState(context.SymbolicLink, true);
  if (!NT_SUCCESS(status)) return status;
  context.Started = true;
  return STATUS_SUCCESS;
}

// Leaves the front ends idle until a stream or a tune needs them.
void QuiesceFrontEnds(DeviceContext& context) {
  PowerRegister power(*context.ControlChannel);
  power.SetTunerProgrammingBit(true);
  // The demodulators are stopped here, with the tuner's I2C path open.
  power.SetTunerProgrammingBit(false);
  // The tuner goes to standby here. The device counts as started already: a decoder that
  // could not be enabled does not undo that.
  ParkDecoder(context);
}

NTSTATUS RunStartSteps(DeviceContext& context) {
  const BoardProfile profile(context.KsDevice->driver_key());
  NTSTATUS status = StartTransport(context, profile);
  if (!NT_SUCCESS(status)) return status;

  context.SoftwareEncoder = profile.Read(Profile("Enable_SW_Encoder")) != 0 ? 1 : 0;
  context.AudioVolume = profile.Read(Profile("Audio_Volume"));
  context.NoOfTuners = profile.Read(Profile("NoOfTuners"));

  std::array<std::uint8_t, UsbTransport::kSerialNumberBytes> serial{};
  if (RevisionOneOrMore(context) && context.UsbTransport->Initialized()) {
    std::uint32_t serial_bytes = 0;
    context.UsbTransport->ReadSerialNumber(serial, serial_bytes);
  }

  status = StartControlChannel(context, profile);
  if (!NT_SUCCESS(status)) return status;
  const auto first_interface = context.UsbTransport->GetInterfaceInformation(InterfaceEntry{0});
  if (!first_interface || first_interface->pipes.empty()) return STATUS_DEVICE_NOT_READY;

  context.BoardType = static_cast<std::uint16_t>(profile.Read(Profile("BoardType")));
  status = ChooseStrapRecord(context);
  if (!NT_SUCCESS(status)) return status;
  context.TunerI2CMaster = static_cast<std::uint8_t>(profile.Read(Profile("TunerI2CMaster")));
  context.DemodI2CMaster = static_cast<std::uint8_t>(profile.Read(Profile("DemodI2CMaster")));

  if (RevisionOneOrMore(context)) {
    status = PowerBridge(context);
    if (!NT_SUCCESS(status)) return status;
  }
  status = ConstructHardware(context, profile);
  if (!NT_SUCCESS(status)) return status;

  if (!context.StrapHolder->HasRecord()) return STATUS_UNSUCCESSFUL;
  status = CaptureFilter::CreateFactory(context);
  if (!NT_SUCCESS(status)) return status;
  // The filter factories of the encoder, crossbar, TV tuner and TV audio, and digital TV
  // follow here.
  status = context.KsDevice->CreateFilterFactory(kCrossbarFilterDescriptor, {},
                                                 ks::KSCREATE_ITEM_FREEONSTOP, nullptr);
  if (!NT_SUCCESS(status)) return status;

  if (RevisionOneOrMore(context)) {
    status = WriteTunerCapabilities(context, profile, serial);
    if (!NT_SUCCESS(status)) return status;
  }
  // The analog tuning control and the demodulators are made here.

  if (RemovedAtCheckpoint(context)) return STATUS_UNSUCCESSFUL;
  // The analog tuning control applies its settings here.
  if (RemovedAtCheckpoint(context)) return STATUS_UNSUCCESSFUL;
  // The hardware encoder starts here.
  if (RemovedAtCheckpoint(context)) return STATUS_UNSUCCESSFUL;
  status = RegisterTvAudioPins(context);
  if (!NT_SUCCESS(status)) return status;
  if (RemovedAtCheckpoint(context)) return STATUS_UNSUCCESSFUL;
  status = MakeCrossbar(context);
  if (!NT_SUCCESS(status)) return status;
  status = EnablePrivateInterface(context);
  if (!NT_SUCCESS(status)) return status;

  QuiesceFrontEnds(context);
  ForgetStreamMode(context);
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS StartDevice(DeviceContext& context) {
  context.PinSlots.fill(nullptr);
  if (context.Started) Teardown(context);
  const NTSTATUS status = RunStartSteps(context);
  if (!NT_SUCCESS(status)) Teardown(context);
  return status;
}

}  // namespace tvb
