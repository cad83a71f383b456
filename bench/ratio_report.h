// A benchmark main that prints, after the usual table, every benchmark's time as a ratio to
// the reference benchmark named with it, so results compare across machines and runs.
#pragma once

#include <string>
#include <vector>

namespace tvb::bench {

struct Ratio {
  std::string measured;   // benchmark name
  std::string reference;  // benchmark name of the reference, run in the same process
};

// Runs the registered benchmarks (command-line flags as Google Benchmark takes them) and
// prints "measured / reference = x" for each pair. Returns the process exit code.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace tvb::bench
