// The DRX-K demodulator library: it owns everything register-level of the chip (clocks, host
// interface, microcode upload, DVB-T and DVB-C programming, power modes, lock and signal
// measurement), reached through the instance's RegisterAccess. The register map is in
// register_map.h.
//
//   drxk::CommonAttributes common;  common.microcode = image;  common.intermediate_frequency =
//   4000; drxk::ExtendedAttributes extended;  drxk::FunctionRecord functions;  ... drxk::Instance
//   instance{&functions, &access, nullptr, &address, &common, &extended};
//   DrxkLibrary::Open(instance);
//   DrxkLibrary::SetStandard(instance, drxk::kStandardDvbT);
//
// Every operation returns kOk (1), kInvalidArgument (-1), kError (-2) or kNotAvailable (-3):
// -1 also for an instance that is not open, -3 for anything but the power mode while the chip
// is powered down. Not thread-safe: the user serializes the calls of one instance.
#pragma once

#include <cstdint>

#include "drxk/drxk_instance.h"

namespace tvb::drxk {

class DrxkLibrary {
 public:
  // How long the host interface may stay busy before an access gives up, in ms.
  static constexpr std::uint32_t kHostBusyLimitMs = 80;

  // Powers the chip up, resets its clocks, starts its host interface, stops the sequencer,
  // uploads the microcode image, starts the sequencer and turns the transport-stream output
  // off until it is configured. An instance that is open already has its microcode: kOk. A damaged
  // image, or another chip, is refused before anything of the image is written and leaves the
  // instance closed.
  static int Open(Instance& instance);
  // Configuration type 0: the transport-stream output (MpegOutputConfiguration).
  static int SetConfiguration(Instance& instance, const ConfigurationRequest& request);
  static int SetStandard(Instance& instance, std::uint32_t standard);
  // Programs the channel for the standard set and starts its acquisition. DVB-T takes the
  // frequency, bandwidth, mirror and priority; DVB-C the frequency, mirror, constellation and
  // symbol rate. Other fields are not looked at.
  static int SetChannel(Instance& instance, const ChannelRecord& channel);
  static int ReadLockStatus(Instance& instance, std::uint32_t& status);
  // 0..100 from the chip's RF level.
  static int ReadSignalStrength(Instance& instance, std::uint16_t& strength);
  static int ReadSignalQuality(Instance& instance, SignalQualityRecord& record);
  // 255 (and 9..16) power the chip down; the instance stays open.
  static int SetPowerMode(Instance& instance, std::uint32_t mode);
};

}  // namespace tvb::drxk
