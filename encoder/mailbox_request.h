// One command to the encoder firmware through its mailbox: the command code, the argument
// words going in, and on completion the firmware's result and its output words, which replace
// the arguments from index 0.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace tvb {

struct MailboxRequest {
  static constexpr std::uint8_t kMaxArguments = 16;

  MailboxRequest() = default;
  // `inputs` beyond the 16th are dropped.
  MailboxRequest(std::uint32_t command_code, std::initializer_list<std::uint32_t> inputs,
                 std::uint8_t outputs = 0)
      : command(command_code), output_count(outputs > kMaxArguments ? kMaxArguments : outputs) {
    for (std::uint32_t value : inputs) {
      if (input_count == kMaxArguments) break;
      arguments[input_count++] = value;
    }
  }

  std::uint32_t command = 0;
  std::uint8_t input_count = 0;
  std::uint8_t output_count = 0;
  std::array<std::uint32_t, kMaxArguments> arguments{};
  std::uint32_t result = 0;
};

}  // namespace tvb
