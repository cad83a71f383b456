// The board's identity as a maintainer reads it: the USB device descriptor and its strings,
// the board identity the driver derives from them, and the strap record the bridge's strap
// register selects, with the streams it provides and their USB interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "driver/board_identity.h"
#include "platform/kernel/nt_status.h"
#include "platform/usbstack/usb_descriptors.h"
#include "profile/board_profile.h"
#include "sim/descriptor_set.h"
#include "usb/revision_word.h"
#include "usb/strap_configuration.h"

namespace tvb::cli {

class IdentityReport {
 public:
  // `strap` is the value of host register 0x00; `profile` gives the values that adjust what
  // the record says ("TS1_Source", "EnableHANCAudioOut").
  IdentityReport(const sim::DescriptorSet& descriptors, std::uint32_t strap,
                 const BoardProfile& profile);

  void Write(std::ostream& out) const;

 private:
  void WriteDescriptor(std::ostream& out) const;
  void WriteIdentity(std::ostream& out) const;
  void WriteStrap(std::ostream& out) const;
  void WriteStreams(std::ostream& out) const;

  std::optional<usbstack::DeviceDescriptor> device_;
  std::string manufacturer_;
  std::string product_;
  std::string serial_;
  BoardIdentity identity_;
  RevisionWord revision_;
  std::uint32_t strap_ = 0;
  NTSTATUS choice_ = STATUS_UNSUCCESSFUL;  // the strap record's selection
  StrapConfiguration strap_configuration_;
  std::uint32_t strapped_ts1_source_ = StrapConfiguration::kNoSource;
  std::uint32_t profile_ts1_source_ = StrapConfiguration::kNoSource;
  bool embedded_audio_ = false;
};

}  // namespace tvb::cli
