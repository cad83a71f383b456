// `tvbridge scan`: finds the analog stations on the air as TV scanning tools do: the crossbar
// routes the tuner, and for each channel of the country's plan the tuner tunes it in TV mode,
// waits the settling time the tuner reports, and the tuner status, the video decoder's lock
// and the TV audio filter's available modes say whether a station is there and what it sends.
// The stations found are a table on the output. With --digital it scans for ATSC multiplexes
// instead (digital_scan.h): a table of the multiplexes and their services, or, with -o FILE, a
// DVBv5 channel file of the services that `tune --channels` reads.
#pragma once

#include <optional>
#include <ostream>

#include "cli/device_command.h"
#include "cli/digital_options.h"
#include "cli/tuning_request.h"

namespace tvb::cli {

class ScanCommand : public DeviceCommand {
 public:
  ScanCommand();

 private:
  void AddCommandOptions(CLI::App& command) override;
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;
  std::optional<Failure> ScanDigital(Session& session, std::ostream& data);

  TuningRequest request_;
  bool all_ = false;
  bool digital_ = false;
  DigitalOptions digital_options_;
};

}  // namespace tvb::cli
