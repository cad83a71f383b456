// The tvbridge command: the virtual boards run in virtual time, so every wait is instant.
#include <iostream>
#include <string>
#include <vector>

#include "cli/tool.h"
#include "platform/kernel/clock.h"

int main(int argc, char** argv) {
  tvb::Clock::SetMode(tvb::Clock::Mode::kVirtual);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tvb::cli::Tool::Run(args, std::cout, std::cerr);
}
