// The DRX-J demodulator library: it owns everything register-level of the chip (reset, host
// interface, microcode upload, standard and channel programming, power modes, lock and signal
// measurement), reached through the instance's RegisterAccess. The register map is in
// register_map.h.
//
//   drxj::CommonAttributes common;  common.microcode = blob;  common.intermediate_frequency = 4000;
//   drxj::ExtendedAttributes extended;  drxj::FunctionRecord functions;  ...
//   drxj::Instance instance{&functions, &access, nullptr, &address, &common, &extended};
//   DrxjLibrary::Open(instance);
//   std::uint32_t standard = drxj::kStandard8Vsb;
//   DrxjLibrary::Control(instance, drxj::kControlSetStandard, &standard);
//
// Every operation returns kOk (1), kInvalidArgument (-1), kError (-2) or kNotAvailable (-3).
// Not thread-safe: the user serializes the calls of one instance.
#pragma once

#include <cstdint>

#include "drxj/drxj_instance.h"

namespace tvb::drxj {

class DrxjLibrary {
 public:
  // Resets the chip's clocks, starts its host interface, stops the sequencer, uploads the main
  // image of the microcode blob, runs the sequencer, powers the chip up and loads the library's
  // patch into the host interface. An image that is damaged, or made for another chip,
  // is refused before any of it is written; a failed open leaves the instance closed.
  static int Open(Instance& instance);
  // Powers the chip down and closes the instance.
  static int Close(Instance& instance);
  // Carries out control `code` with its data (drxj_types.h). Closed instances: -1. While the
  // chip is powered down every code but 0, 1 and the power mode answers -3.
  static int Control(Instance& instance, std::uint32_t code, void* data);

  // The library's own patch of the host interface's program (137 words).
  static constexpr std::uint32_t kPatchWords = 137;
  // How long the host interface may stay busy before an access gives up, in ms.
  static constexpr std::uint32_t kHostBusyLimitMs = 80;
};

}  // namespace tvb::drxj
