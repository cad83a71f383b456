// `tvbridge radio`: FM radio as an application receives it: the crossbar routes the tuner, the
// tuner switches to FM mode and tunes the station, and the capture filter's audio pin is
// recorded as WAV until the duration or Ctrl-C ends it.
#pragma once

#include <optional>
#include <ostream>

#include "cli/capture_command.h"
#include "cli/device_command.h"

namespace tvb::cli {

class RadioCommand : public DeviceCommand {
 public:
  RadioCommand();

 private:
  void AddCommandOptions(CLI::App& command) override;
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;
  bool StreamsData() const override { return true; }

  CaptureCommand::Settings settings_;
};

}  // namespace tvb::cli
