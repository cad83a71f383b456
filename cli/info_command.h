// `tvbridge info`: what the board is and what the driver made of it: the USB identity and the
// board identity derived from it, the strap record and its streams, the board profile in
// force, the filters with their pins and mediums, and the device interfaces.
#pragma once

#include <optional>
#include <ostream>

#include "cli/device_command.h"

namespace tvb::cli {

class InfoCommand : public DeviceCommand {
 public:
  InfoCommand();

 private:
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;
};

}  // namespace tvb::cli
