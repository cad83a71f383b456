// The tune command's options.
#include "cli/tune_command.h"

#include <iostream>

#include "cli/capture_progress.h"
#include "cli/digital_channels.h"
#include "cli/modulation_names.h"
#include "cli/tune_run.h"
#include "cli/tuning_options.h"

namespace tvb::cli {

namespace {

// Whether `channel` lies on the raster of `delivery`, or on any raster when none is given: the
// board, which decides the raster, is not known while the options are read.
bool OnSomeRaster(const std::string& channel, std::optional<DigitalDelivery> delivery, bool cable) {
  // Only `delivery` is tried when one is given; otherwise each of the three rasters is.
  for (const DigitalDelivery each :
       {DigitalDelivery::kAtsc, DigitalDelivery::kDvbT, DigitalDelivery::kDvbC}) {
    // `cable` reaches the lookup, so "--channel 5 --cable" is checked against ATSC cable
    // numbering.
    if ((!delivery || each == *delivery) && DigitalChannels::Find(channel, each, cable)) {
      return true;
    }
  }
  return false;
}

}  // namespace

TuneCommand::TuneCommand()
    : DeviceCommand("tune", "tune a digital TV multiplex and write its transport stream (.ts)") {}

void TuneCommand::AddCommandOptions(CLI::App& command) {
  CLI::Option* frequency = TuningOptions::AddFrequency(
      command, "tune this channel centre (Hz, or with a unit: 183M, 551MHz)", &settings_.frequency);
  // CLI11 rejects --channel together with --frequency before any callback runs.
  CLI::Option* channel =
      command
          .add_option("--channel", settings_.channel,
                      "tune this channel of the board's raster: ATSC broadcast (2-69), with "
                      "--cable ATSC cable (1-125), European DVB-T (E5, E21-E69) or DVB-C (S21-S41, "
                      "E21-E69)")
          ->excludes(frequency)
          ->type_name("N");
  command.add_flag("--cable", settings_.cable, "--channel names an ATSC cable channel");
  DigitalOptions::Add(command, &settings_.digital);
  // The stored value dereferences ParseModulation's result; the check below rejects unknown text
  // with its own message.
  command
      .add_option_function<std::string>(
          "--modulation",
          [this](const std::string& text) { settings_.modulation = *ParseModulation(text); },
          "the multiplex's modulation (DVB-C: its constellation); auto lets the driver search "
          "on ATSC boards and tries 256-QAM, then 64-QAM on DVB-C (default: auto)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // CLI11 reads an empty string from a validator as acceptance.
            return ParseModulation(text) ? std::string() : "unknown modulation " + text;
          },
          "MODULATION"))
      ->type_name(std::string(ModulationChoices()));
  CLI::Option* channels =
      command
          .add_option("--channels", settings_.channels,
                      "a DVBv5 channel file (as `scan --digital -o` writes it); with --service")
          ->excludes(frequency)
          ->excludes(channel)
          ->type_name("FILE");
  // needs() makes CLI11 reject --service given without --channels.
  command.add_option("--service", settings_.service, "the service of --channels to tune")
      ->needs(channels)
      ->type_name("NAME");
  command
      .add_option("--ts", settings_.ts,
                  "write the transport stream here (\"-\": standard output; default: the output)")
      ->type_name("FILE");
  CLI::Option* duration =
      command.add_option("--duration", settings_.duration, "stop after this much stream time")
          ->check(CLI::PositiveNumber)
          ->type_name("SECONDS");
  // A stream stops either by time or by packet count, never both.
  command.add_option("--packets", settings_.packets, "stop after this many packets")
      ->check(CLI::PositiveNumber)
      ->excludes(duration)
      ->type_name("N");
  command
      .add_option("--unplug-after", settings_.unplug_after,
                  "pull the virtual board out after this many frames of 320 packets")
      ->type_name("N");
  // Runs once this subcommand's options are parsed and checks rules CLI11 options cannot state;
  // its ValidationErrors end in Tool::Run as usage errors.
  command.callback([this, &command, channels] {
    const std::optional<DigitalDelivery> delivery = settings_.digital.delivery;
    // Without --delivery the message names the ATSC raster (broadcast or cable, by --cable) "or
    // the European ones", as every raster was searched.
    if (!settings_.channel.empty() && !OnSomeRaster(settings_.channel, delivery, settings_.cable)) {
      throw CLI::ValidationError(
          command.get_name(),
          "no channel " + settings_.channel + " on the " +
              (delivery ? DigitalChannels::RasterName(*delivery, settings_.cable) + " raster"
                        : DigitalChannels::RasterName(DigitalDelivery::kAtsc, settings_.cable) +
                              " raster or the European ones"));
    }
    // count() is the number of times --channels appeared; a channel file alone does not say which
    // service to tune.
    if (channels->count() != 0 && settings_.service.empty()) {
      throw CLI::ValidationError(command.get_name(), "--channels needs --service NAME");
    }
    // Nothing to tune: none of the three ways of naming a channel was given.
    if (!settings_.frequency && settings_.channel.empty() && settings_.channels.empty()) {
      throw CLI::ValidationError(command.get_name(),
                                 "what to tune: give --frequency, --channel or --channels");
    }
  });
}

std::optional<Failure> TuneCommand::Inspect(Session& session, std::ostream& data) {
  // Progress goes to standard error, so it never mixes with a transport stream written to `data`.
  CaptureProgress progress(std::cerr, CaptureProgress::ForTerminal());
  return TuneRun(session, settings_, data, progress).Run();
}

}  // namespace tvb::cli
