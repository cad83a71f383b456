// The capture command's options.
#include "cli/capture_command.h"

#include <charconv>
#include <iostream>

#include "cli/analog_input_options.h"
#include "cli/analog_tuner.h"
#include "cli/capture_progress.h"
#include "cli/capture_properties.h"
#include "cli/capture_run.h"
#include "cli/tuning_options.h"

namespace tvb::cli {

namespace {

// "720x480" → width and height; false for anything else.
bool ParseSize(const std::string& text, std::uint32_t* width, std::uint32_t* height) {
  // Only the first 'x' splits: "720x480" gives 720 and 480, while "720x480x2" fails because the
  // height's parse stops at the second 'x' and does not reach the end.
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* end = text.data() + text.size();
  const auto w = std::from_chars(text.data(), text.data() + x, *width);
  const auto h = std::from_chars(text.data() + x + 1, end, *height);
  // Each number must fill its whole side and be non-zero, so "x480", "720x", "0x480" and values
  // too large for 32 bits all fail.
  return w.ec == std::errc() && w.ptr == text.data() + x && h.ec == std::errc() && h.ptr == end &&
         *width != 0 && *height != 0;
}

}  // namespace

CaptureCommand::CaptureCommand()
    : DeviceCommand("capture",
                    "capture the analog input: video (Y4M), VBI lines, captions, audio (WAV)") {}

void CaptureCommand::AddCommandOptions(CLI::App& command) {
  AnalogInputOptions::Add(command, &settings_.input, &settings_.signal);
  // The text lands in `size_` and is parsed in the callback; the validator parses into throwaway
  // values, so bad text is rejected during parsing.
  CLI::Option* size = command
                          .add_option("--size", size_,
                                      "picture size (default: 720x480, or 720x576 when the decoder "
                                      "runs a 625-line standard)")
                          ->check(CLI::Validator(
                              [](std::string& text) {
                                // Scratch values: the validator only needs to know whether the
                                // text parses.
                                std::uint32_t width = 0;
                                std::uint32_t height = 0;
                                return ParseSize(text, &width, &height)
                                           ? std::string()
                                           : "expected WIDTHxHEIGHT, e.g. 720x480";
                              },
                              "WxH"))
                          ->type_name("WxH");
  command.add_option("--format", settings_.format, "picture format")
      ->check(CLI::IsMember({"uyvy", "y8"}))
      ->type_name("uyvy|y8");
  // The frames option is kept so that --duration can exclude it: only one stop condition can be
  // given.
  auto* frames = command
                     .add_option("--frames", settings_.frames,
                                 "stop after this many frames (default: Ctrl-C stops)")
                     ->check(CLI::PositiveNumber)
                     ->type_name("N");
  command.add_option("--duration", settings_.duration, "stop after this much capture time")
      ->check(CLI::PositiveNumber)
      ->excludes(frames)
      ->type_name("SECONDS");
  command
      .add_option("--video", settings_.video,
                  "write the pictures here as Y4M (4:2:2 from uyvy, mono from y8; \"-\": "
                  "standard output)")
      ->type_name("FILE");
  command.add_option("--vbi", settings_.vbi, "write the raw VBI lines here")->type_name("FILE");
  command.add_option("--cc", settings_.cc, "write the caption byte pairs here")->type_name("FILE");
  command.add_option("--audio", settings_.audio, "write the audio here as WAV")->type_name("FILE");
  command
      .add_option("--unplug-after", settings_.unplug_after,
                  "pull the virtual board out after this many frames")
      ->type_name("N");
  TuningOptions::Add(command,
                     TuningOptions::kChannel | TuningOptions::kFrequency | TuningOptions::kCountry |
                         TuningOptions::kCable | TuningOptions::kStandard,
                     &settings_.tuning);
  // One percent option per proc-amp control; each value given is appended to `settings_.picture`
  // in command-line order, under the control's name.
  for (const CaptureProperties::Control& control : CaptureProperties::kControls) {
    const std::string name(control.name);
    command
        .add_option_function<std::uint32_t>(
            "--" + name,
            [this, name](std::uint32_t percent) { settings_.picture.emplace_back(name, percent); },
            "set the picture's " + name +
                " before the capture, in percent of the range the "
                "driver reports (50: the middle)")
        ->check(CLI::Range(0, 100))
        ->type_name("PERCENT");
  }
  // The callback runs after every option is parsed; `size` is captured because `size_` has a
  // default, and only its count shows whether --size was given.
  command.callback([this, &command, size] {
    // The result is ignored: the default "720x480" and any text that passed the validator always
    // parse.
    ParseSize(size_, &settings_.width, &settings_.height);
    settings_.size_given = size->count() != 0;
    // Tuning needs the tuner input: an empty input defaults to "tuner", and any other explicit
    // input is rejected.
    if (settings_.tuning.Tunes()) {
      if (settings_.input.empty()) settings_.input = "tuner";
      if (settings_.input != "tuner") {
        throw CLI::ValidationError(command.get_name(),
                                   "--channel and --frequency need --input tuner");
      }
      // With the country given, the channel is known now; else once the tuner names its own.
      AnalogTuner::Target target;
      // With a country given, an unknown channel fails at parse time; without one, it is checked
      // once the tuner's own country is known.
      if (settings_.tuning.country) {
        if (auto failure =
                AnalogTuner::Locate(settings_.tuning, *settings_.tuning.country, &target)) {
          throw CLI::ValidationError(command.get_name(), failure->what);
        }
      }
    }
    // At least one of the four outputs must be given, and at most one may be standard output,
    // since all share one data stream.
    const std::string* outputs[] = {&settings_.video, &settings_.vbi, &settings_.cc,
                                    &settings_.audio};
    int given = 0;
    int standard = 0;
    for (const std::string* output : outputs) {
      given += output->empty() ? 0 : 1;
      standard += *output == kStandardOutput ? 1 : 0;
    }
    if (given == 0) {
      throw CLI::ValidationError(command.get_name(),
                                 "nothing to write: give --video, --vbi, --cc or --audio");
    }
    if (standard > 1) {
      throw CLI::ValidationError(command.get_name(), "only one output can be standard output");
    }
  });
}

std::optional<Failure> CaptureCommand::Inspect(Session& session, std::ostream& data) {
  // The signal is set first, so the virtual board shows the file before the capture starts.
  if (auto failure = AnalogInputOptions::ShowSignal(session, settings_.signal)) return failure;
  // Progress goes to standard error, and only when that is a terminal, which keeps it apart from
  // the data stream.
  CaptureProgress progress(std::cerr, CaptureProgress::ForTerminal());
  return CaptureRun(session, settings_, data, progress).Run();
}

}  // namespace tvb::cli
