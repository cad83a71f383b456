// The device's USB side: the transport to the lower USB device, the control channel of the
// bridge's vendor requests, the strap record with the interface sets it implies, and whether
// the board has gone.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel/pool.h"
#include "usb/control_channel.h"
#include "usb/strap_configuration.h"
#include "usb/usb_transport.h"

namespace tvb {

struct UsbSide {
  static constexpr std::uint32_t kNoInterfaceSet = 255;

  // Published and destroyed under PowerMutex: a surprise removal may use them meanwhile.
  Pool::Ptr<tvb::UsbTransport> UsbTransport;
  Pool::Ptr<tvb::ControlChannel> ControlChannel;
  // The strap configuration holder with its copy of the chosen record.
  Pool::Ptr<StrapConfiguration> StrapHolder;
  // The interface set of the selected USB configuration; under PowerMutex.
  std::uint32_t CurrentInterfaceSet = kNoInterfaceSet;
  // Set once by the surprise removal, under PowerMutex; read anywhere.
  std::atomic<bool> SurpriseRemoved{false};

  bool HasStrapRecord() const { return StrapHolder && StrapHolder->HasRecord(); }
};

}  // namespace tvb
