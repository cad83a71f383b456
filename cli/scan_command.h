// `tvbridge scan`: finds the analog stations on the air as TV scanning tools do: the crossbar
// routes the tuner, and for each channel of the country's plan the tuner tunes it in TV mode,
// waits the settling time the tuner reports, and the tuner status, the video decoder's lock
// and the TV audio filter's available modes say whether a station is there and what it sends.
// The stations found are a table on the output.
#pragma once

#include <optional>
#include <ostream>

#include "cli/device_command.h"
#include "cli/tuning_request.h"

namespace tvb::cli {

class ScanCommand : public DeviceCommand {
 public:
  ScanCommand();

 private:
  void AddCommandOptions(CLI::App& command) override;
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;

  TuningRequest request_;
  bool all_ = false;
};

}  // namespace tvb::cli
