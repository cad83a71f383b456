// The `tvbridge` command line: parses the arguments, runs the chosen command and turns every
// failure into one line on the error stream and a non-zero exit code. Runs in-process, so that
// tests drive it as a user would.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace tvb::cli {

class Tool {
 public:
  static constexpr int kSuccess = 0;
  static constexpr int kFailure = 1;  // the command failed
  static constexpr int kUsage = 2;    // the command line is wrong

  // `args` without the program name. Data goes to `out` (or the --output file), help to `out`,
  // errors and status to `err`.
  static int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err);
};

}  // namespace tvb::cli
