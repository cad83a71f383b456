// Parsing and checking of the digital options.
#include "cli/digital_options.h"

#include <string>

#include "cli/frequency_text.h"

namespace tvb::cli {

namespace {

// "6900000", "6900k", "6.9M": the frequency grammar, in symbols per second.
std::optional<std::uint32_t> ParseSymbolRate(const std::string& text) {
  // Bounds are inclusive. For example, "6.9M" gives 6,900,000 and passes, while "800k" gives
  // 800,000 and is rejected.
  const std::optional<std::uint32_t> rate = ParseFrequency(text);
  if (!rate || *rate < DigitalOptions::kMinSymbolRate || *rate > DigitalOptions::kMaxSymbolRate) {
    return std::nullopt;
  }
  return rate;
}

}  // namespace

void DigitalOptions::Add(CLI::App& command, DigitalOptions* options) {
  // Each text option is parsed twice: the validator rejects bad text with a message, and the
  // callback stores the parsed value.
  command
      .add_option_function<std::string>(
          "--delivery",
          [options](const std::string& text) { options->delivery = ParseDelivery(text); },
          "the digital TV system, on a board that receives more than one (default: the "
          "board's first)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // An empty string tells CLI11 the value passed; any other string is the error it
            // shows.
            return ParseDelivery(text) ? std::string() : "unknown delivery system " + text;
          },
          "DELIVERY"))
      ->type_name(std::string(DeliveryChoices()));
  command
      .add_option_function<std::uint32_t>(
          "--receiver", [options](std::uint32_t number) { options->receiver = number; },
          "the receiver of a dual board: 1, or 2 for its second receiver")
      ->check(CLI::IsMember({1u, 2u}))
      ->type_name("1|2");
  command
      .add_option_function<std::uint32_t>(
          "--bandwidth", [options](std::uint32_t mhz) { options->bandwidth_mhz = mhz; },
          "the channel bandwidth in MHz (default: the channel's; 8 for a DVB frequency)")
      ->check(CLI::IsMember({6u, 7u, 8u}))
      ->type_name("6|7|8");
  command
      .add_option_function<std::string>(
          "--symbol-rate",
          [options](const std::string& text) { options->symbol_rate = ParseSymbolRate(text); },
          "the DVB-C symbol rate, 1M to 7.2M symbols per second (6900k, 6.875M; default: "
          "6.9M, then 6.875M)")
      ->check(CLI::Validator(
          [](std::string& text) {
            return ParseSymbolRate(text) ? std::string()
                                         : "symbol rate " + text + " is not 1M to 7.2M";
          },
          "RATE"))
      ->type_name("RATE");
}

}  // namespace tvb::cli
