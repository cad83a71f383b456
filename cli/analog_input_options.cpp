// The analog input options.
#include "cli/analog_input_options.h"

#include <CLI/CLI.hpp>

namespace tvb::cli {

// CLI11 binds each option to the caller's string, so `*input` and `*signal` receive the values
// during parsing and must outlive it.
void AnalogInputOptions::Add(CLI::App& command, std::string* input, std::string* signal) {
  // IsMember rejects any other name at parse time, so later code sees only one of the three names
  // or the string's prior value.
  command
      .add_option("--input", *input,
                  "route this input through the crossbar (default: the crossbar's current one)")
      ->check(CLI::IsMember({"composite", "svideo", "tuner"}))
      ->type_name("composite|svideo|tuner");
  // ExistingFile only checks at parse time that the path exists; the file is read later, by
  // ShowSignal.
  command
      .add_option("--signal", *signal,
                  "the virtual board's analog inputs show this Y4M file (looped) instead of the "
                  "test pattern")
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
}

std::optional<Failure> AnalogInputOptions::ShowSignal(Session& session, const std::string& signal) {
  // An empty name means --signal was not given, so the bridge is not asked to change anything.
  if (signal.empty()) return std::nullopt;
  std::string error;
  // The failure carries the bridge's error text and no status, since this is not a driver call.
  if (!session.bridge().analog_signal().SetPictureFile(signal, &error)) {
    return Failure{"cannot play " + signal + ": " + error, std::nullopt};
  }
  return std::nullopt;
}

}  // namespace tvb::cli
