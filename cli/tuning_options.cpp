// Parsing and checking of the tuning options.
#include "cli/tuning_options.h"

#include "cli/frequency_text.h"
#include "cli/video_standard_names.h"

namespace tvb::cli {

// The callbacks and bound options write into request when the command line is parsed, so it must
// outlive the parse.
void TuningOptions::Add(CLI::App& command, unsigned options, TuningRequest* request) {
  CLI::Option* channel = nullptr;
  // Options absent from the mask are never registered, so CLI11 rejects them as unknown for that
  // command.
  if ((options & kChannel) != 0) {
    channel = command
                  .add_option("--channel", request->channel,
                              "tune this channel of the country's plan (e.g. 4, E21, S11)")
                  ->type_name("CHANNEL");
  }
  if ((options & kFrequency) != 0) {
    CLI::Option* frequency = AddFrequency(
        command,
        "tune this frequency: the picture carrier for TV, the carrier for FM (Hz, or with a "
        "unit: 55.25M, 98.1MHz, 88500k)",
        &request->frequency);
    // --frequency excludes --channel only when the command takes both, making the pair together a
    // parse error.
    if (channel != nullptr) frequency->excludes(channel);
  }
  if ((options & kCountry) != 0) {
    command
        .add_option_function<std::string>(
            "--country",
            [request](const std::string& text) { request->country = TuningCountry::Find(text); },
            "the country whose channel plan and standard apply: its KS country code (the "
            "dialling code, e.g. 1, 49) or ISO name (us, de); default: the tuner's own. Known: " +
                CountryChoices())
        ->check(CLI::Validator(
            [](std::string& text) {
              // The validator runs before the callback, so the callback's lookup always finds a
              // country; an empty string tells CLI11 the value passed.
              return TuningCountry::Find(text) ? std::string() : "unknown country " + text;
            },
            "COUNTRY"))
        ->type_name("CODE|NAME");
  }
  if ((options & kCable) != 0) {
    command.add_flag("--cable", request->cable,
                     "use the country's cable channel plan instead of its broadcast plan");
  }
  if ((options & kStandard) != 0) {
    command
        .add_option_function<std::string>(
            "--standard",
            [request](const std::string& text) { request->standard = ParseVideoStandard(text); },
            "the video standard of the signal (default: the country's): " + VideoStandardChoices())
        ->check(CLI::Validator(
            [](std::string& text) {
              // As with --country, the check refuses an unknown name before the callback stores
              // the parsed standard bit.
              return ParseVideoStandard(text) ? std::string() : "unknown standard " + text;
            },
            "STANDARD"))
        ->type_name("NAME");
  }
}

CLI::Option* TuningOptions::AddFrequency(CLI::App& command, const std::string& help,
                                         std::optional<std::uint32_t>* frequency) {
  return command
      .add_option_function<std::string>(
          "--frequency",
          [frequency](const std::string& text) { *frequency = ParseFrequency(text); }, help)
      ->check(CLI::Validator(
          [](std::string& text) {
            // The text is parsed twice: here to check it and again in the callback that stores the
            // value.
            return ParseFrequency(text) ? std::string() : "unknown frequency " + text;
          },
          "FREQUENCY"))
      ->type_name("HZ");
}

std::string TuningOptions::CountryChoices() {
  std::string choices;
  for (const TuningCountry& country : TuningCountry::All()) {
    // A comma and space precede every entry but the first, giving "us (1, United States), ca (1,
    // Canada), ...".
    choices += (choices.empty() ? "" : ", ") + country.Text();
  }
  return choices;
}

}  // namespace tvb::cli
