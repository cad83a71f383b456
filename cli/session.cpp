// Setting up and tearing down the system around one virtual board.
#include "cli/session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "driver/device_dispatch.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/firmware_file.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_key.h"
#include "sim/air_file.h"
#include "sim/transport_stream_file.h"
#include "sim/virtual_firmware.h"

namespace tvb::cli {

namespace {

// The tuner chip kind the virtual board models with its shadow-register chip.
constexpr int kShadowRegisterTunerKind = 5;

// As the USB bus names a device: by its serial number when it has one.
std::string InstanceIdOf(const sim::UsbIdentity& identity) {
  // Vendor 0x1234, product 0x5678 and no serial number give "USB\VID_1234&PID_5678\1".
  char ids[32];
  std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X\\", identity.vendor_id,
                identity.product_id);
  return ids + (identity.serial_number.empty() ? std::string("1") : identity.serial_number);
}

}  // namespace

Session::~Session() {
  // Close's Failure is dropped here; callers that need it call Close themselves first.
  Close();
}

std::optional<Failure> Session::Open(const Options& options) {
  std::string error;
  // Find fills `error` when it returns no board.
  board_ = sim::BoardFile::Find(options.board, &error);
  if (!board_) return Failure{error, std::nullopt};
  if (options.pcap == "-") {
    return Failure{"--pcap needs a file name: standard output carries the command's data",
                   std::nullopt};
  }
  // The profile goes into the registry before the driver runs, so the driver reads this board's
  // values at its entry.
  if (auto failure = ImportProfile()) return failure;
  // The virtual board's firmware files, unless TVB_FIRMWARE_DIR names others.
  if (std::getenv("TVB_FIRMWARE_DIR") == nullptr) {
    FirmwareFile::SetDirectory(sim::VirtualFirmwareDirectory().string());
  }

  // This thread takes part in virtual time before the bridge's bus thread can idle.
  Clock::Delay(Timeout{0});
  bridge_ = std::make_unique<sim::VirtualBridge>(board_->board);
  // The board's baseband signal is fed to both the composite and the S-Video jack.
  if (board_->baseband_signal) {
    for (const sim::AnalogConnector jack :
         {sim::AnalogConnector::kComposite, sim::AnalogConnector::kSVideo}) {
      bridge_->blocks().analog_inputs().SetSignal(jack, board_->baseband_signal);
    }
  }
  if (board_->snapshot_pin) {
    bridge_->FitSnapshotButton(*board_->snapshot_pin)
        ->Schedule(board_->snapshot_presses, Clock::Now());
  }
  if (auto failure = TuneIn(options)) return failure;
  // Capture starts before Plug, so the capture file spans the driver's start on the board.
  if (!options.pcap.empty() && !bridge_->StartCapture(options.pcap)) {
    return Failure{"cannot create the capture file " + options.pcap, std::nullopt};
  }
  return Plug();
}

std::optional<Failure> Session::TuneIn(const Options& options) {
  // A board that names no tuner chip gets no tuner. Kind 5 is fitted as the shadow-register chip
  // rather than by its kind.
  if (board_->tuner_chip == kShadowRegisterTunerKind) {
    bridge_->FitShadowRegisterTuner(board_->tuner_port);
  } else if (board_->tuner_chip) {
    bridge_->FitTuner(*board_->tuner_chip, board_->tuner_port);
  }
  if (board_->demod_chip) {
    bridge_->FitDemodulator(*board_->demod_chip, board_->demod_port, board_->demod_ts,
                            board_->demod_reset_pin);
  }
  if (board_->encoder_chip) bridge_->FitEncoder();
  // --air overrides the board's own air file. With neither, no air is set.
  const std::filesystem::path air_file =
      options.air.empty() ? board_->air : std::filesystem::path(options.air);
  if (!air_file.empty()) {
    std::string error;
    std::optional<sim::Air> air = sim::AirFile::Load(air_file, &error);
    if (!air) return Failure{error, std::nullopt};
    bridge_->reception().SetAir(std::make_shared<const sim::Air>(std::move(*air)));
  }
  if (!options.signal_ts.empty()) {
    std::string error;
    // The file is opened here only so that an unreadable one ends the session with a Failure. The
    // reception is then given the path.
    if (!sim::TransportStreamFile::Open(options.signal_ts, &error)) {
      return Failure{"cannot play " + error, std::nullopt};
    }
    bridge_->reception().SetTransportStreamFile(options.signal_ts);
  }
  return std::nullopt;
}

// A fresh driver key: values of a board used before must not leak into this one's profile.
std::optional<Failure> Session::ImportProfile() {
  Registry& registry = Registry::System();
  // The key is deleted and then created, so nothing from an earlier board survives into this
  // profile.
  registry.DeleteKey(kDriverKey);
  RegistryKey key;
  NTSTATUS status = registry.CreateKey(kDriverKey, &key);
  if (!NT_SUCCESS(status)) return Failure{"cannot create the device's driver key", status};
  std::string error;
  status = board_->ImportProfile(registry, kDriverKey, &error);
  if (!NT_SUCCESS(status)) return Failure{error, status};
  return std::nullopt;
}

std::optional<Failure> Session::Plug() {
  NTSTATUS status = DriverEntry(system_);
  if (!NT_SUCCESS(status)) return Failure{"the driver entry failed", status};
  instance_id_ = InstanceIdOf(board_->board.identity);
  status =
      system_.Plug(ks::DeviceNode{bridge_.get(), std::string(kDriverKey), instance_id_}, &device_);
  if (!NT_SUCCESS(status)) {
    // Resetting to 0 makes Close and SurpriseRemove skip a device that never started.
    device_ = 0;
    return Failure{"the driver did not start on board " + board_->board.name, status};
  }
  return std::nullopt;
}

std::optional<Failure> Session::Close() {
  std::optional<Failure> failure;
  if (device_ != 0) {
    const NTSTATUS status = system_.Unplug(device_);
    // The handle is cleared even when unplugging fails, so a second Close does not unplug again.
    device_ = 0;
    if (!NT_SUCCESS(status)) failure = Failure{"unplugging the board failed", status};
  }
  // The capture is stopped after the unplug, so the file also holds the driver's teardown.
  if (bridge_) bridge_->StopCapture();
  return failure;
}

void Session::SurpriseRemove() {
  if (device_ == 0) return;
  // The bridge reports the device as gone at once, before the system announces the removal to the
  // driver.
  bridge_->faults().DeviceGoneAfter(0);
  system_.SurpriseRemove(device_);
}

void Session::WriteTrace(std::ostream& out) const {
  // Before Open has built the bridge there is no trace, and nothing is written.
  if (!bridge_) return;
  for (const std::string& line : bridge_->trace().Lines()) out << line << '\n';
}

}  // namespace tvb::cli
