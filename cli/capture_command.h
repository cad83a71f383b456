// `tvbridge capture`: captures the board's analog input as an application does, through the
// framework only: routes the crossbar to the chosen input, opens the capture filter, connects
// its video, VBI, caption and audio pins with the formats data intersection offers, runs them
// with buffers always queued and writes what arrives (Y4M, raw VBI lines, caption byte pairs,
// WAV). On the virtual board the capture runs in virtual time, as fast as the machine allows.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/device_command.h"
#include "cli/tuner_properties.h"
#include "cli/tuning_request.h"

namespace tvb::cli {

class CaptureCommand : public DeviceCommand {
 public:
  struct Settings {
    std::string input;  // "composite", "svideo", "tuner"; empty: the crossbar's current route
    std::uint32_t width = 720;
    std::uint32_t height = 480;
    // Without --size the height follows the decoder's line count (480 or 576).
    bool size_given = false;
    std::string format = "uyvy";
    std::uint64_t frames = 0;  // 0: no frame limit
    double duration = 0;       // seconds of capture time; 0: no limit
    std::string video;
    std::string vbi;
    std::string cc;
    std::string audio;
    std::string signal;              // a Y4M file the virtual board's analog inputs show
    std::uint64_t unplug_after = 0;  // frames before the virtual board is pulled out; 0: never
    // With the tuner input: what to tune, in which tuner mode (TV or FM radio).
    TuningRequest tuning;
    std::uint32_t tuner_mode = TunerProperties::kModeTv;
    // Proc-amp settings: control name and percent of the control's range.
    std::vector<std::pair<std::string, std::uint32_t>> picture;
  };

  CaptureCommand();

 private:
  void AddCommandOptions(CLI::App& command) override;
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;
  bool StreamsData() const override { return true; }

  Settings settings_;
  std::string size_ = "720x480";
};

}  // namespace tvb::cli
