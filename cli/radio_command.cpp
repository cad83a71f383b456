// The radio command's options; the recording is a capture of the audio pin alone.
#include "cli/radio_command.h"

#include <iostream>

#include "cli/capture_progress.h"
#include "cli/capture_run.h"
#include "cli/tuning_options.h"

namespace tvb::cli {

// The recording is set up as a capture whose input is the tuner, so the crossbar routes the tuner
// and the tuner is put in FM radio mode before anything is recorded.
RadioCommand::RadioCommand()
    : DeviceCommand("radio", "tune an FM station and record its sound (WAV)") {
  settings_.input = "tuner";
  settings_.tuner_mode = TunerProperties::kModeFmRadio;
}

void RadioCommand::AddCommandOptions(CLI::App& command) {
  TuningOptions::Add(command, TuningOptions::kFrequency | TuningOptions::kCountry,
                     &settings_.tuning);
  // TuningOptions adds --frequency as optional; a radio recording has no channel plan to fall back
  // on, so it is made mandatory here.
  command.get_option("--frequency")->required();
  command
      .add_option("--audio", settings_.audio,
                  "write the sound here as WAV (\"-\": standard output)")
      ->required()
      ->type_name("FILE");
  command
      .add_option("--duration", settings_.duration,
                  "stop after this much time (default: Ctrl-C stops)")
      ->check(CLI::PositiveNumber)
      ->type_name("SECONDS");
}

std::optional<Failure> RadioCommand::Inspect(Session& session, std::ostream& data) {
  // Progress goes to standard error because the WAV data may be going to standard output ("-").
  CaptureProgress progress(std::cerr, CaptureProgress::ForTerminal());
  return CaptureRun(session, settings_, data, progress).Run();
}

}  // namespace tvb::cli
