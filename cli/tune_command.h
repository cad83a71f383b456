// `tvbridge tune`: tunes a digital multiplex as a BDA application does (a change set on the
// tuner filter: frequency, bandwidth and, unless the driver is to search, the modulation),
// waits for the lock and writes the transport stream that the receiver filter's capture pin
// delivers, whole packets only, to a file or standard output (for a player). The multiplex is
// a frequency, a channel of the board's raster (ATSC broadcast or cable, European DVB-T or
// DVB-C), or a service of a channel file that `scan --digital -o` wrote. On boards with more
// than one receiver or system, the options choose the pair of filters that tunes. Lock, signal,
// packets and continuity errors show on standard error while it runs, when that is a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/bda_guids.h"
#include "cli/device_command.h"
#include "cli/digital_options.h"

namespace tvb::cli {

class TuneCommand : public DeviceCommand {
 public:
  struct Settings {
    std::optional<std::uint32_t> frequency;  // Hz, the channel centre
    std::string channel;                     // of the board's raster
    bool cable = false;                      // ATSC's cable raster
    std::int32_t modulation = bda::BDA_MOD_NOT_SET;
    DigitalOptions digital;
    std::string channels;            // a DVBv5 channel file
    std::string service;             // the service of the channel file to tune
    std::string ts;                  // where the stream goes; empty or "-": the command's output
    double duration = 0;             // seconds of (virtual) stream time; 0: no limit
    std::uint64_t packets = 0;       // 0: no limit
    std::uint64_t unplug_after = 0;  // frames before the virtual board is pulled out; 0: never
  };

  TuneCommand();

 private:
  void AddCommandOptions(CLI::App& command) override;
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;
  bool StreamsData() const override { return true; }

  Settings settings_;
};

}  // namespace tvb::cli
