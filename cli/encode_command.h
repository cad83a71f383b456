// `tvbridge encode`: has the board's hardware MPEG encoder code the analog input, as an
// application does through the framework: routes the crossbar, tunes, sets the encoder
// filter's bit rate, GOP and closure properties, runs its transport-stream pin and writes the
// MPEG-2 transport stream. With --frames the stream ends after that many whole pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/device_command.h"
#include "cli/tuning_request.h"

namespace tvb::cli {

class EncodeCommand : public DeviceCommand {
 public:
  struct Settings {
    std::string input;  // "composite", "svideo", "tuner"; empty: the crossbar's current route
    std::uint32_t bit_rate = 0;       // 0: the encoder's own
    std::uint32_t peak_bit_rate = 0;  // 0: the driver's choice for the rate
    bool variable = false;
    std::optional<std::uint32_t> gop;
    std::optional<std::uint32_t> anchor;
    bool closed_gop = false;
    std::uint64_t frames = 0;  // 0: until Ctrl-C
    std::string signal;        // a Y4M file the virtual board's analog inputs show
    TuningRequest tuning;
  };

  EncodeCommand();

 private:
  void AddCommandOptions(CLI::App& command) override;
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;
  bool StreamsData() const override { return true; }

  Settings settings_;
};

}  // namespace tvb::cli
