// The options of the commands that take the board's analog picture (capture, encode): the
// input the crossbar routes and, on the virtual board, a Y4M file its analog inputs show.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/failure.h"
#include "cli/session.h"

namespace tvb::cli {

class AnalogInputOptions {
 public:
  // --input and --signal; `input` and `signal` receive their values.
  static void Add(CLI::App& command, std::string* input, std::string* signal);
  // Has the virtual board's analog inputs show `signal`; nothing when it is empty.
  static std::optional<Failure> ShowSignal(Session& session, const std::string& signal);
};

}  // namespace tvb::cli
